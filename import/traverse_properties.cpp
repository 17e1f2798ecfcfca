// Conversion of the property nodes: each records itself on its stack of the
// traversal state, where the shapes that follow find it. Nothing is sent to
// the builder; lights are also noted for the load's facts.
#include <new>

#include "import/camera_capture.h"
#include "import/state.h"
#include "parser/nodes.h"

namespace {

// Gives the property nodes one common way onto the state: each traverse passes its own node and a
// stack index, and the node is wrapped in a QvElement and added there. A null state ends the call
// before anything is allocated. The allocation is nothrow, so lack of memory yields a null
// element, not an exception.
void pushEntry(QvState* state, int stackIndex, QvNode* node, int kind = QvElement::Unknown) {
  if (!state) return;
  state->addElement(stackIndex, new (std::nothrow) QvElement(node, kind));
}

}  // namespace

void QvCoordinate3::traverse(QvState* state) { pushEntry(state, QvState::Coordinate3Index, this); }
void QvMaterial::traverse(QvState* state) { pushEntry(state, QvState::MaterialIndex, this); }
void QvMaterialBinding::traverse(QvState* state) {
  pushEntry(state, QvState::MaterialBindingIndex, this);
}
void QvNormal::traverse(QvState* state) { pushEntry(state, QvState::NormalIndex, this); }
void QvNormalBinding::traverse(QvState* state) {
  pushEntry(state, QvState::NormalBindingIndex, this);
}
void QvShapeHints::traverse(QvState* state) { pushEntry(state, QvState::ShapeHintsIndex, this); }
void QvFontStyle::traverse(QvState* state) { pushEntry(state, QvState::FontStyleIndex, this); }
void QvTextureCoordinate2::traverse(QvState* state) {
  pushEntry(state, QvState::TextureCoordinate2Index, this);
}
void QvTexture2::traverse(QvState* state) { pushEntry(state, QvState::Texture2Index, this); }
void QvTexture2Transform::traverse(QvState* state) {
  pushEntry(state, QvState::Texture2TransformationIndex, this);
}
void QvDirectionalLight::traverse(QvState* state) {
  pushEntry(state, QvState::LightIndex, this, QvElement::DirectionalLight);
  zelvrml::import::NoteLight(*this);
}
void QvPointLight::traverse(QvState* state) {
  pushEntry(state, QvState::LightIndex, this, QvElement::PointLight);
  zelvrml::import::NoteLight(*this);
}
void QvSpotLight::traverse(QvState* state) {
  pushEntry(state, QvState::LightIndex, this, QvElement::SpotLight);
  zelvrml::import::NoteLight(*this);
}
