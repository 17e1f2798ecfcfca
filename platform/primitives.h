// Graphic primitives: the geometric pieces that reps hold.
//
// Arrays are plain float arrays of x, y, z triples; counts named "float count"
// are numbers of floats, other counts are numbers of entries. Offsets into a
// vertex array are float offsets (multiples of 3). Every primitive copies the
// arrays it is constructed from, except a face built over a shared vertex
// buffer (see Zel3DFaceGP), and is reference counted.
#pragma once

#include "platform/api.h"

#include <vector>

#include "platform/attributes.h"
#include "platform/system.h"
#include "platform/vecmath.h"

class ZelVizVertexBuffer;
class ZelFont;

class ZEL_PLATFORM_API ZelGraphicPrimitive : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelGraphicPrimitive();
  ~ZelGraphicPrimitive() override;
};

// Base of the primitives whose geometry is a set of triangles given as loose
// triangles, strips and fans over a vertex and a normal array.
class ZEL_PLATFORM_API Zel3DBoundingGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  // Fills the thirteen outputs: flags (unused by callers), the vertex array and
  // its float count, the normal array and its float count, the loose triangles
  // (three float offsets each) and their number, the strips (all offsets one
  // after the other), their number and the vertex count of each, the fans in
  // the same form. Arrays stay valid until the primitive changes or, for
  // computed geometry, until Clear.
  virtual void Get(int& flags, const float*& vertices, int& vertexFloatCount, const float*& normals,
                   int& normalFloatCount, const int*& triangles, int& triangleCount,
                   const int*& strips, int& stripCount, const int*& stripVertexCounts,
                   const int*& fans, int& fanCount, const int*& fanVertexCounts) const = 0;
  // Releases the arrays that a computing Get (curved pipes) allocated and
  // empties the outputs; pass them as Get filled them. Arrays of stored
  // geometry (faces) are never released here, so that a caller may Clear
  // after every Get; each computed array is released once.
  static void Clear(int& flags, const float*& vertices, int& vertexFloatCount,
                    const float*& normals, int& normalFloatCount, const int*& triangles,
                    int& triangleCount, const int*& strips, int& stripCount,
                    const int*& stripVertexCounts, const int*& fans, int& fanCount,
                    const int*& fanVertexCounts);
};

// The triangles of index lists as a Zel3DBoundingGP's Get gives them: the
// loose triangles, then the strips (every second triangle of a strip with
// its last two corners swapped, which keeps one winding), then the fans.
// `visit(a, b, c)` receives the float offsets of the three corners; the
// caller checks them against its vertex array.
template <class Visit>
void ZelForEachTriangle(const int* triangles, int triangleCount, const int* strips, int stripCount,
                        const int* stripVertexCounts, const int* fans, int fanCount,
                        const int* fanVertexCounts, Visit&& visit) {
  for (int t = 0; triangles && t < triangleCount; ++t)
    visit(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
  const int* s = strips;
  for (int k = 0; s && stripVertexCounts && k < stripCount; ++k) {
    const int n = stripVertexCounts[k] > 0 ? stripVertexCounts[k] : 0;
    for (int i = 2; i < n; ++i) {
      if (i % 2 == 0)
        visit(s[i - 2], s[i - 1], s[i]);
      else
        visit(s[i - 2], s[i], s[i - 1]);
    }
    s += n;
  }
  const int* f = fans;
  for (int k = 0; f && fanVertexCounts && k < fanCount; ++k) {
    const int n = fanVertexCounts[k] > 0 ? fanVertexCounts[k] : 0;
    for (int i = 2; i < n; ++i) visit(f[0], f[i - 1], f[i]);
    f += n;
  }
}

// A face: stored triangles, strips and fans.
class ZEL_PLATFORM_API Zel3DFaceGP : public Zel3DBoundingGP {
  ZEL_DECLARE_META()
 public:
  // Copies every array. textureCoords (2 floats per vertex) may be null.
  // `kind` and `flags` are the framework's face constants (stored, unused here).
  Zel3DFaceGP(const float* vertices, int vertexFloatCount, const float* normals,
              int normalFloatCount, const int* triangles, int triangleCount, const int* strips,
              int stripCount, const int* stripVertexCounts, const int* fans, int fanCount,
              const int* fanVertexCounts, const float* textureCoords, int kind, int flags);
  // A face whose offsets index the arrays of a shared vertex buffer, which the
  // face keeps referenced; only the index arrays are copied.
  Zel3DFaceGP(ZelVizVertexBuffer* buffer, const int* triangles, int triangleCount,
              const int* strips, int stripCount, const int* stripVertexCounts, const int* fans,
              int fanCount, const int* fanVertexCounts);
  // The same with loose triangles only (three offsets each), taking the
  // array over without copying.
  Zel3DFaceGP(ZelVizVertexBuffer* buffer, std::vector<int>&& triangles);
  // A face made of the buffer's own triangles from `firstTriangle` on,
  // `triangleCount` of them (clipped to what the buffer holds): nothing is
  // copied, so the faces of one surface share one index array.
  Zel3DFaceGP(ZelVizVertexBuffer* buffer, int firstTriangle, int triangleCount);
  ~Zel3DFaceGP() override;
  Zel3DFaceGP(const Zel3DFaceGP&) = delete;
  Zel3DFaceGP& operator=(const Zel3DFaceGP&) = delete;

  void Get(int& flags, const float*& vertices, int& vertexFloatCount, const float*& normals,
           int& normalFloatCount, const int*& triangles, int& triangleCount, const int*& strips,
           int& stripCount, const int*& stripVertexCounts, const int*& fans, int& fanCount,
           const int*& fanVertexCounts) const override;
  // Null unless the face was built over a shared vertex buffer.
  ZelVizVertexBuffer* GetVertexBuffer() const { return buffer_; }
  const std::vector<float>& GetTextureCoords() const;

 protected:
  // Arrays the face holds itself; a face over a buffer's triangles has none.
  struct Arrays {
    std::vector<float> vertices, normals, textureCoords;
    std::vector<int> triangles, strips, stripCounts, fans, fanCounts;
  };
  // Arrays of this face, made when first needed; null when memory ran out.
  Arrays* OwnArrays();
  Arrays* arrays_ = nullptr;
  ZelVizVertexBuffer* buffer_ = nullptr;
  // Without arrays: the range of the buffer's triangles.
  int firstTriangle_ = 0, triangleCount_ = 0;
  int kind_ = 0, flags_ = 0;
};

// A planar face: one normal for the whole face.
class ZEL_PLATFORM_API Zel3DPlanarFaceGP : public Zel3DFaceGP {
  ZEL_DECLARE_META()
 public:
  // `normal` is three floats; the face's normal array holds that one normal.
  Zel3DPlanarFaceGP(const float* vertices, int vertexFloatCount, const float* normal,
                    const int* triangles, int triangleCount, const int* strips, int stripCount,
                    const int* stripVertexCounts, const int* fans, int fanCount,
                    const int* fanVertexCounts, const float* textureCoords, int kind, int flags);
  ~Zel3DPlanarFaceGP() override;
};

// A tube of circular section around a polyline; its triangles are computed on
// request by Get and returned with Zel3DBoundingGP::Clear.
class ZEL_PLATFORM_API Zel3DCurvedPipeGP : public Zel3DBoundingGP {
  ZEL_DECLARE_META()
 public:
  // At least 2 points; sides >= 3 (smaller values are raised to 3).
  Zel3DCurvedPipeGP(const float* points, int pointCount, float radius, int sides);
  ~Zel3DCurvedPipeGP() override;
  // One strip per segment of the axis, with per-vertex normals; newly
  // allocated arrays that the caller returns with Clear.
  void Get(int& flags, const float*& vertices, int& vertexFloatCount, const float*& normals,
           int& normalFloatCount, const int*& triangles, int& triangleCount, const int*& strips,
           int& stripCount, const int*& stripVertexCounts, const int*& fans, int& fanCount,
           const int*& fanVertexCounts) const override;
  const std::vector<float>& GetAxisPoints() const { return axis_; }
  float GetRadius() const { return radius_; }
  int GetSides() const { return sides_; }

 private:
  std::vector<float> axis_;
  float radius_;
  int sides_;
};

// An edge: a chain of points taken from a point array by float offsets,
// between two adjacent primitives (faces), which may be null.
class ZEL_PLATFORM_API Zel3DEdgeGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  // Copies the points (pointFloatCount floats) and the offsets (count of them);
  // every offset must lie within the points (offset + 2 < pointFloatCount),
  // offsets outside are dropped. The adjacent primitives are referenced.
  Zel3DEdgeGP(const float* points, int pointFloatCount, const int* offsets, int count,
              ZelGraphicPrimitive* firstAdjacent, ZelGraphicPrimitive* secondAdjacent);
  ~Zel3DEdgeGP() override;
  void Get(ZelGraphicPrimitive*& firstAdjacent, ZelGraphicPrimitive*& secondAdjacent,
           const float*& points, const int*& offsets, int& count) const;

 private:
  std::vector<float> points_;
  std::vector<int> offsets_;
  ZelGraphicPrimitive* adjacent_[2] = {nullptr, nullptr};
};

// An edge between two faces of a smooth surface (not shown, not written).
class ZEL_PLATFORM_API Zel3DInternalSmoothEdgeGP : public Zel3DEdgeGP {
  ZEL_DECLARE_META()
 public:
  using Zel3DEdgeGP::Zel3DEdgeGP;
  ~Zel3DInternalSmoothEdgeGP() override;
};

// A line: separate segments (type 0), one open strip (type 1) or a closed
// loop (type 2) through its points.
class ZEL_PLATFORM_API Zel3DLineGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  // The empty state: no points.
  Zel3DLineGP();
  Zel3DLineGP(const float* points, int pointCount, int lineType);
  // Takes the x, y, z floats over (a trailing partial point is dropped).
  Zel3DLineGP(std::vector<float>&& points, int lineType);
  // One segment from a to b (type 0).
  Zel3DLineGP(const ZelMathPointf& a, const ZelMathPointf& b);
  ~Zel3DLineGP() override;
  // Null in the empty state.
  const float* GetPoints() const { return points_.empty() ? nullptr : points_.data(); }
  int GetPointCount() const { return static_cast<int>(points_.size() / 3); }
  int GetLineType() const { return lineType_; }
  // Optional per-point colours (one RGBA per point, taken over); a list whose
  // size is not the point count is refused. Null when there are none.
  void SetColors(std::vector<ZelRGBA>&& colors);
  const ZelRGBA* GetColors() const { return colors_.empty() ? nullptr : colors_.data(); }

 private:
  std::vector<float> points_;
  std::vector<ZelRGBA> colors_;
  int lineType_ = 0;
};

// An open polyline through its points.
class ZEL_PLATFORM_API Zel3DPolylineGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  Zel3DPolylineGP(const float* points, int pointCount);
  ~Zel3DPolylineGP() override;
  const float* GetPoints() const { return points_.empty() ? nullptr : points_.data(); }
  int GetPointCount() const { return static_cast<int>(points_.size() / 3); }

 private:
  std::vector<float> points_;
};

// Markers: one symbol drawn at each of its points.
class ZEL_PLATFORM_API Zel3DMarkerGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  Zel3DMarkerGP(const float* points, int pointCount, int symbolType);
  // Takes the x, y, z floats over (a trailing partial point is dropped).
  Zel3DMarkerGP(std::vector<float>&& points, int symbolType);
  Zel3DMarkerGP(const ZelMathPointf& point, int symbolType);
  ~Zel3DMarkerGP() override;
  const float* GetPoints() const { return points_.empty() ? nullptr : points_.data(); }
  int GetPointCount() const { return static_cast<int>(points_.size() / 3); }
  int GetSymbolType() const { return symbolType_; }
  // Optional per-point colours, as for Zel3DLineGP.
  void SetColors(std::vector<ZelRGBA>&& colors);
  const ZelRGBA* GetColors() const { return colors_.empty() ? nullptr : colors_.data(); }

 private:
  std::vector<float> points_;
  std::vector<ZelRGBA> colors_;
  int symbolType_;
};

// A cylinder: three axes (the first is the cylinder's own axis, from the
// bottom centre towards the top), its full height and its centre (origin).
class ZEL_PLATFORM_API Zel3DCylinderGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  // first, second, third and origin are three floats each. The second and
  // third axes complete the first to a right-handed frame (second, first,
  // third) with positive orientation.
  Zel3DCylinderGP(const float* first, const float* second, const float* third, float height,
                  const float* origin);
  ~Zel3DCylinderGP() override;
  // Copies the three axes, the height and the origin into the caller's arrays.
  void Get(float first[3], float second[3], float third[3], float& height, float origin[3]) const;

 private:
  float axes_[3][3];
  float height_;
  float origin_[3];
};

// A 2D polyline in the z = 0 plane: x, y pairs. Type 0 and 1 are open lines,
// type 2 is a construction line that is never written.
class ZEL_PLATFORM_API Zel2DLineGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  Zel2DLineGP(const float* xy, int pointCount, int type);
  ~Zel2DLineGP() override;
  const float* GetPoints() const { return xy_.empty() ? nullptr : xy_.data(); }
  int GetPointCount() const { return static_cast<int>(xy_.size() / 2); }
  int GetType() const { return type_; }

 private:
  std::vector<float> xy_;
  int type_;
};

// A 2D text drawn with a font's outlines in the z = 0 plane.
class ZEL_PLATFORM_API Zel2DGeometricTextGP : public ZelGraphicPrimitive {
  ZEL_DECLARE_META()
 public:
  // The font is referenced (may be null: nothing can be drawn then).
  Zel2DGeometricTextGP(const ZelUnicodeString& text, float height, ZelFont* font);
  ~Zel2DGeometricTextGP() override;
  // The one query of the primitive: its string, its height and its font.
  void GetText(const ZelUnicodeString*& text, float& height, ZelFont*& font) const;

 private:
  ZelUnicodeString text_;
  float height_;
  ZelFont* font_;
};
