// Conversion of the transform nodes: each changes, in place, the builder's
// current matrix M for the geometry that follows in the enclosing bag, and
// records itself on the "Transformation" stack for TransformSeparator.
// Products apply their left operand first: N x M moves a point by N, then by
// what was current before, so each node acts in the frame set up before it.
#include <new>

#include "import/state.h"
#include "parser/nodes.h"
#include "platform/mapping.h"

namespace {

// Fetches the builder, records the node and returns the current matrix;
// null when there is nothing to change (no builder: not even the entry).
Zel4x4Matrix* beginTransform(QvState* state, QvNode* node, int kind) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return nullptr;
  Zel4x4Matrix* current = mapping->GetCurrentMatrix();
  if (state) {
    state->addElement(QvState::TransformationIndex, new (std::nothrow) QvElement(node, kind));
  }
  return current;
}

// The rotation vector handed to the matrix: (-angle) times the unit axis,
// which the matrix turns into VRML's right-hand rotation by angle.
ZelMathVectorf rotationVector(const QvSFRotation& rotation) {
  const ZelMathDirectionf axis(rotation.axis[0], rotation.axis[1], rotation.axis[2]);
  return (-rotation.angle) * axis;
}

Zel4x4Matrix rotationMatrix(const ZelMathVectorf& w) {
  return Zel4x4Matrix(w, ZelMathPointf(0.0f, 0.0f, 0.0f));
}

void preTranslate(Zel4x4Matrix& m, const float* t) {
  m = Zel4x4Matrix(ZelMathVectorf(t[0], t[1], t[2])) * m;
}

// Scales the axis images, leaving the origin image: Scale(s) x M.
void preScale(Zel4x4Matrix& m, const float* s) {
  ZelMathVectorf x, y, z;
  ZelMathPointf o;
  m.GetComponents(x, y, z, o);
  m.SetComponents(s[0] * x, s[1] * y, s[2] * z, o);
}

}  // namespace

void QvTranslation::traverse(QvState* state) {
  Zel4x4Matrix* m = beginTransform(state, this, QvElement::Translation);
  if (!m) return;
  preTranslate(*m, translation.value);
}

void QvRotation::traverse(QvState* state) {
  Zel4x4Matrix* m = beginTransform(state, this, QvElement::Rotation);
  if (!m) return;
  *m = rotationMatrix(rotationVector(rotation)) * *m;
}

void QvScale::traverse(QvState* state) {
  Zel4x4Matrix* m = beginTransform(state, this, QvElement::Scale);
  if (!m) return;
  preScale(*m, scaleFactor.value);
}

// The rows of the file's matrix, divided by m[3][3], give the axis and origin
// images; the last column is not used. m[3][3] == 0 leaves the identity.
void QvMatrixTransform::traverse(QvState* state) {
  Zel4x4Matrix* m = beginTransform(state, this, QvElement::MatrixTransform);
  if (!m) return;
  const float(*v)[4] = matrix.value;
  Zel4x4Matrix n;
  const float w = v[3][3];
  if (w != 0.0f) {
    n.SetComponents(ZelMathVectorf(v[0][0] / w, v[0][1] / w, v[0][2] / w),
                    ZelMathVectorf(v[1][0] / w, v[1][1] / w, v[1][2] / w),
                    ZelMathVectorf(v[2][0] / w, v[2][1] / w, v[2][2] / w),
                    ZelMathPointf(v[3][0] / w, v[3][1] / w, v[3][2] / w));
  }
  *m = n * *m;
}

// A point p of the following geometry is moved by -center, the inverse scale
// orientation, the scale, the scale orientation, the rotation, +center and
// the translation, in that order: built here from the last step backwards.
void QvTransform::traverse(QvState* state) {
  Zel4x4Matrix* m = beginTransform(state, this, QvElement::Transform);
  if (!m) return;
  preTranslate(*m, translation.value);
  preTranslate(*m, center.value);
  *m = rotationMatrix(rotationVector(rotation)) * *m;
  const ZelMathVectorf orientation = rotationVector(scaleOrientation);
  *m = rotationMatrix(orientation) * *m;
  preScale(*m, scaleFactor.value);
  *m = rotationMatrix(-orientation) * *m;
  const float negatedCenter[3] = {-center.value[0], -center.value[1], -center.value[2]};
  preTranslate(*m, negatedCenter);
}
