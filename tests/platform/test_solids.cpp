// Tessellated solids, cylinders, curved pipes and text as a viewer sees
// them: closed, facing outwards, in place.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/font.h"
#include "tests/platform/support_geometry.h"

namespace {

// Turns representations into plain triangles or segments with Collect and checks their geometry
// rather than their internal arrays. Solids are tested for triangle count, outward facing and
// closure; the pipe is also read directly as strips, and text as stroke outlines. Objects are
// reference counted: a test releases its own reference once a container has taken the object, and
// releases the container after the last read.
constexpr float kTolerance = 1e-4f;

// Every triangle faces away from `centre` (a convex solid around it) and the
// surface is closed: the area normals add up to zero.
void ExpectOutwardAndClosed(const std::vector<Triangle3>& triangles, const ZelMathPointf& centre) {
  // Sum of the area vectors. A missing triangle would leave its own area vector behind as the
  // remainder.
  ZelMathVectorf total;
  for (const Triangle3& t : triangles) {
    ZelMathVectorf n = t.AreaNormal();
    total += n;
    ZelMathVectorf out = ZelMathPointf((t.a.x + t.b.x + t.c.x) / 3, (t.a.y + t.b.y + t.c.y) / 3,
                                       (t.a.z + t.b.z + t.c.z) / 3) -
                         centre;
    // A triangle of almost no area has no dependable direction and its dot product would be near
    // 0, so only its contribution to the sum is kept.
    if (n.Norm() > 1e-6f) {
      EXPECT_GT(n.Dot(out), 0) << "inward triangle";
    }
  }
  EXPECT_NEAR(total.Norm(), 0, 1e-3f) << "not closed";
}

TEST(Tessellation, SphereConeAndCylinderAreClosedAndOutward) {
  ZelMathPointf c(1, 2, 3);
  Zel3DSimpleSphereRep* sphere = new Zel3DSimpleSphereRep(c, 2, 32);
  CollectingSink got = Collect(sphere);
  // Two caps of 64 triangles plus 30 bands of 64 quads, two triangles each: 128 + 3840 = 3968.
  EXPECT_EQ(got.triangles.size(), size_t(2 * 64 + 30 * 2 * 64));
  ExpectOutwardAndClosed(got.triangles, c);
  for (const Triangle3& t : got.triangles) EXPECT_NEAR((t.a - c).Norm(), 2, kTolerance);
  sphere->GetGraphicAttributeSet().SetColorRGBA(255, 0, 0, 255);
  // Stops the test here on null, since the next line dereferences the result.
  ASSERT_NE(sphere->GeomFaceAttribut(0), nullptr);
  EXPECT_EQ(sphere->GeomFaceAttribut(0)->GetRed(), 255u) << "faces follow the rep's colour";
  sphere->Release();

  Zel3DSimpleConeRep* cone =
      new Zel3DSimpleConeRep(ZelMathPointf(0, -1, 0), ZelMathPointf(0, 1, 0), 1, 16);
  got = Collect(cone);
  EXPECT_EQ(got.triangles.size(), 16u + 16);
  // Any point strictly inside the cone serves as the reference; this one lies on the axis between
  // the two end points.
  ExpectOutwardAndClosed(got.triangles, ZelMathPointf(0, -0.5f, 0));
  cone->Release();

  Zel3DCylinderRep* cylinder =
      new Zel3DCylinderRep(ZelMathPointf(1, 0, 0), ZelMathPointf(-1, 0, 0), 0.5f, nullptr);
  ASSERT_EQ(cylinder->GetNumberOfPrimitives(), 1);
  EXPECT_EQ(cylinder->GetRadius(0), 0.5f);
  float a[3], b[3], cc[3], origin[3], height;
  static_cast<Zel3DCylinderGP*>(cylinder->GetPrimitive(0))->Get(a, b, cc, height, origin);
  EXPECT_NEAR(a[0], -1, kTolerance) << "axis from bottom to top";
  EXPECT_NEAR(height, 2, kTolerance);
  EXPECT_NEAR(origin[0], 0, kTolerance);
  // The rows are second, first, third axis. Exchanging two rows flips the determinant's sign, so
  // first, second, third would give -1.
  Zel4x4Matrix frame{ZelMathVectorf(b), ZelMathVectorf(a), ZelMathVectorf(cc),
                     ZelMathVectorf(origin)};
  EXPECT_NEAR(frame.GetSignedScale(), 1, kTolerance) << "(second, first, third) is right-handed";
  got = Collect(cylinder);
  EXPECT_EQ(got.triangles.size(), 4u * 32);
  ExpectOutwardAndClosed(got.triangles, ZelMathPointf(0, 0, 0));
  cylinder->Release();
}

TEST(Tessellation, CurvedPipeComputesStripsReturnedWithClear) {
  // Four points make three segments; the middle one runs from (0,0,2) to itself and must yield no
  // strip, which leaves two.
  const float axis[] = {0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 3, 2};  // one zero-length segment
  Zel3DCurvedPipeGP pipe(axis, 4, 0.25f, 8);
  int flags, vc, nc, tc, sc, fc;
  const float *v, *n;
  const int *t, *st, *sv, *fa, *fv;
  pipe.Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
  ASSERT_EQ(sc, 2);
  // Eight sides need nine vertex pairs, the last closing the ring: 9 * 2 = 18.
  EXPECT_EQ(sv[0], 18);
  EXPECT_EQ(vc, nc);
  // Hands back the arrays that Get delivered and nulls the pointer, so the strip data has to be
  // read before this call.
  Zel3DBoundingGP::Clear(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
  EXPECT_EQ(v, nullptr);

  Zel3DCurvedPipeRep* rep = new Zel3DCurvedPipeRep;
  // Uses only the first two points, a straight pipe along z. One strip of 18 vertices gives 18 - 2
  // = 16 triangles, so the ends are open.
  Zel3DCurvedPipeGP* straight = new Zel3DCurvedPipeGP(axis, 2, 0.25f, 8);
  rep->AddPrimitive(straight);
  straight->Release();
  CollectingSink got = Collect(rep);
  EXPECT_EQ(got.triangles.size(), 16u);
  for (const Triangle3& tri : got.triangles) {
    // The pipe's axis is the z axis, so dropping z from the triangle's centre leaves the outward
    // direction.
    ZelMathVectorf radial((tri.a.x + tri.b.x + tri.c.x) / 3, (tri.a.y + tri.b.y + tri.c.y) / 3, 0);
    EXPECT_GT(tri.AreaNormal().Dot(radial), 0) << "pipe faces outwards";
  }
  rep->Release();
}

TEST(Tessellation, StrokeFontDrawsText) {
  ZelStrokeFont* font = new ZelStrokeFont;
  ZelTextAttributes attributes;
  Zel2DBoundingBox box;
  ZelFontOutline outline;
  ASSERT_EQ(font->GetOutline(2, 0, "Hi 7", 6, attributes, box, outline), 1);
  // H: three strokes, I: three, 7: one.
  EXPECT_EQ(outline.contourCount, 7);
  EXPECT_NEAR(box.ymax, 6, kTolerance);
  EXPECT_NEAR(box.xmin, 0, kTolerance);
  EXPECT_EQ(font->GetOutline(1, 0, "Hi", 6, attributes, box, outline), 0) << "only strokes";
  EXPECT_EQ(font->GetOutline(2, 0, "", 6, attributes, box, outline), 0);
  EXPECT_EQ(font->GetOutline(2, 0, "\xff\xfe", 6, attributes, box, outline), 1)
      << "unknown bytes: boxes";

  Zel3DCustomRep* rep = new Zel3DCustomRep;
  Zel2DGeometricTextGP* text = new Zel2DGeometricTextGP("L", 6, font);
  // Collect below still draws with the font, so the text's own reference must keep it alive.
  font->Release();  // the text keeps it
  rep->AddPrimitive(text, ZelGraphicAttributeSet());
  text->Release();
  EXPECT_EQ(Collect(rep).segments.size(), 2u) << "L is one stroke of two segments";
  rep->Release();
}

}  // namespace
