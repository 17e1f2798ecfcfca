// Parse-only test programs convert nothing: every node class's traversal is
// empty here (the import defines the real ones).
#include "parser/node.h"
#include "parser/nodes.h"

// Each body gives the linker a definition for a member that its class declares, so a test program
// can use the node classes without pulling in the code behind the real traversal. Linking this
// together with the real definitions would define the same functions twice, so a program takes one
// set or the other. The state parameter stays unnamed because no body reads it, and a null state
// is therefore harmless here. A group's body is empty as well, so a call on it ends there and does
// not go on to its children.
void QvGroup::traverse(QvState*) {}
void QvUnknownNode::traverse(QvState*) {}
void QvAsciiText::traverse(QvState*) {}
void QvCone::traverse(QvState*) {}
void QvCoordinate3::traverse(QvState*) {}
void QvCube::traverse(QvState*) {}
void QvCylinder::traverse(QvState*) {}
void QvDirectionalLight::traverse(QvState*) {}
void QvFontStyle::traverse(QvState*) {}
void QvIndexedFaceSet::traverse(QvState*) {}
void QvIndexedLineSet::traverse(QvState*) {}
void QvInfo::traverse(QvState*) {}
void QvLOD::traverse(QvState*) {}
void QvMaterial::traverse(QvState*) {}
void QvMaterialBinding::traverse(QvState*) {}
void QvMatrixTransform::traverse(QvState*) {}
void QvNormal::traverse(QvState*) {}
void QvNormalBinding::traverse(QvState*) {}
void QvOrthographicCamera::traverse(QvState*) {}
void QvPerspectiveCamera::traverse(QvState*) {}
void QvPointLight::traverse(QvState*) {}
void QvPointSet::traverse(QvState*) {}
void QvRotation::traverse(QvState*) {}
void QvScale::traverse(QvState*) {}
void QvSeparator::traverse(QvState*) {}
void QvShapeHints::traverse(QvState*) {}
void QvSphere::traverse(QvState*) {}
void QvSpotLight::traverse(QvState*) {}
void QvSwitch::traverse(QvState*) {}
void QvTexture2::traverse(QvState*) {}
void QvTexture2Transform::traverse(QvState*) {}
void QvTextureCoordinate2::traverse(QvState*) {}
void QvTransform::traverse(QvState*) {}
void QvTransformSeparator::traverse(QvState*) {}
void QvTranslation::traverse(QvState*) {}
void QvWWWAnchor::traverse(QvState*) {}
void QvWWWInline::traverse(QvState*) {}
void QvZelAssembly::traverse(QvState*) {}

// The lenient profile's node types.
#include "parser/nodes_inventor.h"
#include "parser/nodes_vrml97.h"

// These definitions follow the second pair of includes because a member can be defined only after
// its class has been declared. Classes with similar names are separate: the empty body of
// QvSeparator does not serve QvInventorSeparator, nor does QvIndexedFaceSet's serve
// QvVRMLIndexedFaceSet. A node class that gains its own traverse declaration needs a matching line
// here, otherwise a parse-only program that refers to it fails to link.
void QvFaceSet::traverse(QvState*) {}
void QvIndexedTriangleStripSet::traverse(QvState*) {}
void QvTriangleStripSet::traverse(QvState*) {}
void QvQuadMesh::traverse(QvState*) {}
void QvVertexProperty::traverse(QvState*) {}
void QvRotationXYZ::traverse(QvState*) {}
void QvBaseColor::traverse(QvState*) {}
void QvUnits::traverse(QvState*) {}
void QvDrawStyle::traverse(QvState*) {}
void QvComplexity::traverse(QvState*) {}
void QvText2::traverse(QvState*) {}
void QvText3::traverse(QvState*) {}
void QvFile::traverse(QvState*) {}
void QvCallback::traverse(QvState*) {}
void QvLabel::traverse(QvState*) {}
void QvPickStyle::traverse(QvState*) {}
void QvLightModel::traverse(QvState*) {}
void QvInventorSeparator::traverse(QvState*) {}
void QvInventorIndexedFaceSet::traverse(QvState*) {}
void QvInventorIndexedLineSet::traverse(QvState*) {}
void QvInventorPointSet::traverse(QvState*) {}
void QvVRMLGroup::traverse(QvState*) {}
void QvVRMLTransform::traverse(QvState*) {}
void QvVRMLSwitch::traverse(QvState*) {}
void QvVRMLShape::traverse(QvState*) {}
void QvVRMLAppearance::traverse(QvState*) {}
void QvVRMLMaterial::traverse(QvState*) {}
void QvVRMLIndexedFaceSet::traverse(QvState*) {}
void QvVRMLIndexedLineSet::traverse(QvState*) {}
void QvVRMLPointSet::traverse(QvState*) {}
void QvVRMLBox::traverse(QvState*) {}
void QvVRMLCone::traverse(QvState*) {}
void QvVRMLCylinder::traverse(QvState*) {}
void QvVRMLSphere::traverse(QvState*) {}
void QvVRMLElevationGrid::traverse(QvState*) {}
void QvVRMLExtrusion::traverse(QvState*) {}
void QvVRMLCoordinate::traverse(QvState*) {}
void QvVRMLNormal::traverse(QvState*) {}
void QvVRMLColor::traverse(QvState*) {}
void QvVRMLTextureCoordinate::traverse(QvState*) {}
void QvVRMLImageTexture::traverse(QvState*) {}
