// Wire, marker and cylinder output of the VRML writer: Coordinate3 with an
// IndexedLineSet or a PointSet, and a MatrixTransform with a Cylinder.
#include <cmath>
#include <cstddef>

#include "export/options.h"

namespace {

// Stands in for a point that cannot be used, so the point count and the indices after it stay
// unchanged.
const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

int IsFinite3(const float* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

// Writes nothing for a null array or a count below 1; the line maker passes exactly that for an
// empty line. An unknown lineType still writes the points, with an empty index list.
void ZelVrmlOptions::Make3DLineGP(const float* points, int pointCount, int lineType) {
  if (!file || !points || pointCount <= 0) return;
  PutLiteral("Coordinate3 {\n\tpoint\t[\n");
  // The index is widened before it is multiplied, so a large count does not overflow int where
  // ptrdiff_t is wider.
  for (int i = 0; i < pointCount; ++i) PutPoint(points + 3 * static_cast<std::ptrdiff_t>(i));
  PutLiteral("\t\t]}\nIndexedLineSet {\n\tcoordIndex\t[");
  switch (lineType) {
    case 0:
      // Separate segments, each ended by -1: 4 points give 0,1,-1,2,3,-1. With an odd count the
      // last point is written but no segment uses it.
      for (int i = 0; i < pointCount - 1; i += 2) {
        PutInt(i);
        PutLiteral(",");
        PutInt(i + 1);
        PutLiteral(",-1,");
      }
      break;
    case 1:
      for (int i = 0; i < pointCount; ++i) {
        PutInt(i);
        PutLiteral(",");
      }
      PutLiteral("-1,");
      break;
    case 2:
      for (int i = 0; i < pointCount; ++i) {
        PutInt(i);
        PutLiteral(",");
      }
      // Repeating index 0 closes the loop: 3 points give 0,1,2,0,-1.
      PutLiteral("0,-1,");
      break;
    default:
      break;
  }
  PutLiteral("]\n}\n");
}

void ZelVrmlOptions::Make3DPolyLineGP(const float* points, int pointCount) {
  if (!file || !points || pointCount <= 0) return;
  PutLiteral("Coordinate3 {\n\tpoint\t[\n");
  for (int i = 0; i < pointCount; ++i) PutPoint(points + 3 * static_cast<std::ptrdiff_t>(i));
  PutLiteral("\t\t]}\nIndexedLineSet {\n\tcoordIndex\t[");
  for (int i = 0; i < pointCount; ++i) {
    PutInt(i);
    PutLiteral(",");
  }
  PutLiteral("-1]\n}\n");
}

void ZelVrmlOptions::Make3DEdgeGP(const float* points, const int* offsets, int count) {
  if (!file || !points || !offsets || count <= 0) return;
  PutLiteral("Coordinate3 {\n\tpoint\t[\n");
  for (int i = 0; i < count; ++i) {
    if (offsets[i] < 0) {
      // No point lies before the array: such an entry is written at the origin.
      PutPoint(kOrigin);
    } else {
      // Offsets count floats, not points: offset 6 is the third point.
      PutPoint(points + offsets[i]);
    }
  }
  PutLiteral("\t\t]}\nIndexedLineSet {\n\tcoordIndex\t[");
  // The points were copied out in edge order, so the indices simply run from 0 to count - 1.
  for (int i = 0; i < count; ++i) {
    PutInt(i);
    PutLiteral(",");
  }
  PutLiteral("-1]\n}\n");
}

void ZelVrmlOptions::Make3DMarkerGP(const float* points, int pointCount) {
  if (!file || !points || pointCount <= 0) return;
  PutLiteral("Coordinate3 {\n\tpoint\t[\n");
  for (int i = 0; i < pointCount; ++i) {
    const float* p = points + 3 * static_cast<std::ptrdiff_t>(i);
    PutPoint(IsFinite3(p) ? p : kOrigin);
  }
  PutLiteral("\t\t]}\nPointSet {\n\tstartIndex 0\n\tnumPoints ");
  PutInt(pointCount);
  PutLiteral("\n}\n");
}

void ZelVrmlOptions::Make3DCylinderGP(float* firstAxis, float* secondAxis, float* thirdAxis,
                                      float height, float radius, float* origin) {
  if (!file || !origin || !firstAxis || !secondAxis || !thirdAxis) return;
  ZelMathVectorf A(firstAxis), B(secondAxis), C(thirdAxis);
  const ZelMathVectorf O(origin);
  const float s = Zel4x4Matrix(B, A, C, O).GetSignedScale();
  A.Normalize();
  B.Normalize();
  C.Normalize();
  const ZelMathVectorf* rows[3] = {&B, &A, &C};
  // Swapping the outer rows reverses the handedness of the matrix and leaves the cylinder's axis,
  // the middle (y) row, in place.
  if (static_cast<float>(orientationSign) * s < 0) {
    rows[0] = &C;
    rows[2] = &B;
  }
  PutLiteral("\tMatrixTransform  {\n\tmatrix \t");
  // The rows are written after normalizing, so radius and height alone set the size.
  for (int i = 0; i < 3; ++i) {
    PutLiteral("\t\t\t");
    PutG(rows[i]->x);
    PutLiteral(" ");
    PutG(rows[i]->y);
    PutLiteral(" ");
    PutG(rows[i]->z);
    PutLiteral(" 0\n");
  }
  // The fourth row holds the translation, as VRML multiplies row vectors.
  PutLiteral("\t\t\t");
  PutG(O.x);
  PutLiteral(" ");
  PutG(O.y);
  PutLiteral(" ");
  PutG(O.z);
  PutLiteral(" 1\n");
  PutLiteral("\t}\n\tCylinder {\n\t\tradius ");
  PutG(radius);
  PutLiteral("\n\t\theight ");
  PutG(height);
  PutLiteral("\n\t}\n");
}
