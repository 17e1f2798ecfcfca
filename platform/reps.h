// Reps: the framework's scene graph of representation objects.
//
// Every rep has a graphic attribute set, 28 bits of inheritance flags, an
// optional graphic material and an optional bounding element. Containers
// (bags, levels, primitive and face lists) keep one reference to each object
// they hold and release it when they are destroyed; a rep may be held by
// several bags. Reps are created with one reference owned by the creator.
#pragma once

#include "platform/api.h"

#include <vector>

#include "platform/attributes.h"
#include "platform/matrix.h"
#include "platform/primitives.h"
#include "platform/system.h"

class ZelGraphicMaterial;

// Bounding sphere of a rep.
class ZEL_PLATFORM_API Zel3DBoundingSphere {
 public:
  Zel3DBoundingSphere(const ZelMathPointf& centre, float radius, int flags)
      : centre_(centre), radius_(radius), flags_(flags) {}
  const ZelMathPointf& GetCentre() const { return centre_; }
  float GetRadius() const { return radius_; }
  int GetFlags() const { return flags_; }

 private:
  ZelMathPointf centre_;
  float radius_;
  int flags_;
};

class ZEL_PLATFORM_API ZelRep : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  // Inheritance flag bits that make a rep impose its colour on its subtree.
  static constexpr unsigned kInheritColor = 0x004;
  static constexpr unsigned kInheritColorAll = 0x400;

  ZelRep();
  ~ZelRep() override;

  ZelGraphicAttributeSet& GetGraphicAttributeSet() { return attributes_; }
  const ZelGraphicAttributeSet& GetGraphicAttributeSet() const { return attributes_; }
  void SetGraphicAttributeSet(const ZelGraphicAttributeSet& set) { attributes_ = set; }

  // The 28-bit inheritance flag field (higher bits are dropped).
  unsigned GetInheritanceFlags() const { return inheritance_; }
  void SetInheritanceFlags(unsigned flags) { inheritance_ = flags & 0x0fffffffu; }

  // Keeps a reference to the material (null removes it).
  void SetGraphicMaterial(ZelGraphicMaterial* material);
  ZelGraphicMaterial* GetGraphicMaterial() const { return material_; }

  // Takes ownership of the sphere (replacing the previous one).
  void SetBoundingElement(Zel3DBoundingSphere* sphere);
  const Zel3DBoundingSphere* GetBoundingElement() const { return bounding_; }

  // An optional name (the DEF name of the node it was made from, or a host's
  // own): copied; null or "" removes it. GetName gives null when there is none.
  void SetName(const char* name);
  const char* GetName() const { return name_; }
  // An optional name of the material that colours the rep (the DEF name of
  // its Material node), kept as SetName keeps the rep's own.
  void SetMaterialName(const char* name);
  const char* GetMaterialName() const { return materialName_; }
  // An optional ambient colour (a Material's ambientColor): the part of the
  // scene's ambient light the rep reflects. GetAmbientColor gives 1 and the
  // colour when the rep has one, 0 (the colour untouched) otherwise.
  void SetAmbientColor(const ZelRGBA& colour) {
    ambient_ = colour;
    hasAmbient_ = true;
  }
  int GetAmbientColor(ZelRGBA* colour) const {
    if (!hasAmbient_) return 0;
    if (colour) *colour = ambient_;
    return 1;
  }

 private:
  ZelGraphicAttributeSet attributes_;
  unsigned inheritance_ = 0;
  ZelGraphicMaterial* material_ = nullptr;
  Zel3DBoundingSphere* bounding_ = nullptr;
  char* name_ = nullptr;
  char* materialName_ = nullptr;
  ZelRGBA ambient_;
  bool hasAmbient_ = false;
};

// A grouping rep: an optional matrix that places its children, and an ordered
// list of children (a child entry may be null).
class ZEL_PLATFORM_API Zel3DBagRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DBagRep();
  ~Zel3DBagRep() override;
  void SetMatrix(const Zel4x4Matrix& matrix);
  void SetMatrix(const Zel4x4Matrix* matrix);  // null removes it
  // Null when the bag has no matrix (identity placement).
  const Zel4x4Matrix* GetMatrix() const { return hasMatrix_ ? &matrix_ : nullptr; }

  // Keeps a reference to the child (null is stored as a null entry).
  void AddChild(ZelRep* child);
  int GetNumberOfChildren() const { return static_cast<int>(children_.size()); }
  ZelRep* GetChild(int i) const;
  // Drops child entry i (its reference is released); nothing when out of
  // range.
  void RemoveChild(int i);

 private:
  Zel4x4Matrix matrix_;
  int hasMatrix_ = 0;
  std::vector<ZelRep*> children_;
};

// A product-structure bag whose children are attached lazily: reps added with
// AddPendingChild become children when PrepareChildren runs (idempotent).
class ZEL_PLATFORM_API ZelPmxRep : public Zel3DBagRep {
  ZEL_DECLARE_META()
 public:
  ZelPmxRep();
  ~ZelPmxRep() override;
  void AddPendingChild(ZelRep* child);
  // Moves the pending reps to the child list; the list is complete afterwards.
  void PrepareChildren();

 private:
  std::vector<ZelRep*> pending_;
};

// A level-of-detail rep: levels from the most detailed, each with its sag.
class ZEL_PLATFORM_API Zel3DLodRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DLodRep();
  ~Zel3DLodRep() override;
  // Keeps a reference to the level rep.
  void AddLevel(ZelRep* level, float sag);
  int GetNumberOfLevels() const { return static_cast<int>(levels_.size()); }
  ZelRep* GetLevel(int i) const;
  float GetLevelSag(int i) const;
  // The point whose distance to the viewer picks the level (an LOD node's
  // center), in the coordinates the rep is in: those of the bags above it,
  // where its levels are placed. GetCentre gives 1 and the point when one
  // was set, 0 (the point untouched) otherwise.
  void SetCentre(const ZelMathPointf& centre) {
    centre_ = centre;
    hasCentre_ = true;
  }
  int GetCentre(ZelMathPointf* centre) const {
    if (!hasCentre_) return 0;
    if (centre) *centre = centre_;
    return 1;
  }

 private:
  std::vector<ZelRep*> levels_;
  std::vector<float> sags_;
  ZelMathPointf centre_;
  bool hasCentre_ = false;
};

// Shared vertex and normal arrays of a surface rep's faces, and optionally
// one shared array of triangles (three float offsets into the vertex array
// each) that faces take ranges of.
class ZEL_PLATFORM_API ZelVizVertexBuffer : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  // Copies `vertexCount` vertices and `normalCount` normals (three floats each).
  ZelVizVertexBuffer(const float* vertices, int vertexCount, const float* normals, int normalCount);
  // Takes the arrays over without copying.
  ZelVizVertexBuffer(std::vector<float>&& vertices, std::vector<float>&& normals);
  ZelVizVertexBuffer(std::vector<float>&& vertices, std::vector<float>&& normals,
                     std::vector<int>&& triangles);
  ~ZelVizVertexBuffer() override;
  const float* GetVertices() const { return vertices_.data(); }
  int GetVertexCount() const { return static_cast<int>(vertices_.size() / 3); }
  const float* GetNormals() const { return normals_.empty() ? nullptr : normals_.data(); }
  int GetNormalCount() const { return static_cast<int>(normals_.size() / 3); }
  // The shared triangles (null when none) and their number.
  const int* GetTriangles() const { return triangles_.empty() ? nullptr : triangles_.data(); }
  int GetTriangleCount() const { return static_cast<int>(triangles_.size() / 3); }

  // Optional per-vertex colours: one RGBA per vertex of the vertex array, taken
  // over without copying. A list whose size is not the vertex count is refused
  // (the buffer keeps none). The faces' own colours stay what they are; a
  // writer that knows per-vertex colours prefers these.
  void SetColors(std::vector<ZelRGBA>&& colors);
  // Null when the buffer has no per-vertex colours.
  const ZelRGBA* GetColors() const { return colors_.empty() ? nullptr : colors_.data(); }

 private:
  std::vector<float> vertices_, normals_;
  std::vector<int> triangles_;
  std::vector<ZelRGBA> colors_;
};

// Base of the reps that hold typed element lists (edges, wires, points...).
// Element types used by the export: 0, 1, 2 and 8.
class ZEL_PLATFORM_API ZelGeomRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  static constexpr int kElementTypes = 9;
  ZelGeomRep();
  ~ZelGeomRep() override;
  ZelGeomRep(const ZelGeomRep&) = delete;
  ZelGeomRep& operator=(const ZelGeomRep&) = delete;
  // Keeps a reference; a type outside 0..8 is ignored.
  void AddGeomElt(int type, ZelGraphicPrimitive* element);
  int GeomNumberOfElt(int type) const;
  ZelGraphicPrimitive* GeomElt(int type, int i) const;

 private:
  // Made with the first element: most surfaces have none.
  struct Elements {
    std::vector<ZelGraphicPrimitive*> lists[kElementTypes];
  };
  Elements* elements_ = nullptr;
};

// A surface: faces with one attribute set each, edges, typed elements and an
// optional shared vertex buffer.
class ZEL_PLATFORM_API ZelSurfacicRep : public ZelGeomRep {
  ZEL_DECLARE_META()
 public:
  ZelSurfacicRep();
  ~ZelSurfacicRep() override;

  // Keeps a reference to the face; `attributes` is copied (null: no set).
  void AddGeomFace(ZelGraphicPrimitive* face, const ZelGraphicAttributeSet* attributes);
  // Room for `count` faces in all, so that adding them allocates once.
  void ReserveGeomFaces(int count);
  int GeomNumberOfFaces() const { return static_cast<int>(faces_.size()); }
  ZelGraphicPrimitive* GeomFace(int i) const;
  // The face's attribute set, or null.
  ZelGraphicAttributeSet* GeomFaceAttribut(int i);
  const ZelGraphicAttributeSet* GeomFaceAttribut(int i) const;

  void AddGeomEdge(ZelGraphicPrimitive* edge);
  int GeomNumberOfEdges() const { return static_cast<int>(edges_.size()); }
  ZelGraphicPrimitive* GeomEdge(int i) const;

  // Keeps a reference (null removes it).
  void SetVertexBuffer(ZelVizVertexBuffer* buffer);
  ZelVizVertexBuffer* GetVertexBuffer() const { return buffer_; }

  void SetEditMode(int mode) { editMode_ = mode; }
  int GetEditMode() const { return editMode_; }
  void SetGeomSag(float sag) { sag_ = sag; }
  float GetGeomSag() const { return sag_; }

 protected:
  // When on, a face added without an attribute set reports the rep's own set
  // from GeomFaceAttribut (the simple solids colour all their faces so).
  void SetFacesFollowRepAttributes(int on) { facesFollowRep_ = on; }

 private:
  struct Face {
    ZelGraphicPrimitive* primitive;
    ZelGraphicAttributeSet attributes;
    int hasAttributes;
  };
  std::vector<Face> faces_;
  std::vector<ZelGraphicPrimitive*> edges_;
  ZelVizVertexBuffer* buffer_ = nullptr;
  int editMode_ = 0;
  float sag_ = 0;
  int facesFollowRep_ = 0;
};

// A sphere tessellated into `parallels` bands (and twice as many meridians),
// with normals, held as faces.
class ZEL_PLATFORM_API Zel3DSimpleSphereRep : public ZelSurfacicRep {
  ZEL_DECLARE_META()
 public:
  Zel3DSimpleSphereRep(ZelMathPointf centre, float radius, int parallels);
  ~Zel3DSimpleSphereRep() override;
  const ZelMathPointf& GetCentre() const { return centre_; }
  float GetRadius() const { return radius_; }
  int GetParameter() const { return parameter_; }

 private:
  ZelMathPointf centre_;
  float radius_;
  int parameter_;
};

// A closed cone (side and base disc) tessellated with `sides` sides.
class ZEL_PLATFORM_API Zel3DSimpleConeRep : public ZelSurfacicRep {
  ZEL_DECLARE_META()
 public:
  Zel3DSimpleConeRep(ZelMathPointf baseCentre, ZelMathPointf apex, float baseRadius, int sides);
  ~Zel3DSimpleConeRep() override;
  const ZelMathPointf& GetBaseCentre() const { return base_; }
  const ZelMathPointf& GetApex() const { return apex_; }
  float GetRadius() const { return radius_; }
  int GetParameter() const { return parameter_; }

 private:
  ZelMathPointf base_, apex_;
  float radius_;
  int parameter_;
};

// A wire body: elements of type 0 (edges) and 8 (isolated points).
class ZEL_PLATFORM_API ZelMonoWireRep : public ZelGeomRep {
  ZEL_DECLARE_META()
 public:
  ZelMonoWireRep();
  ~ZelMonoWireRep() override;
};

// Reps holding an ordered list of primitives.
class ZEL_PLATFORM_API Zel3DCurveRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DCurveRep();
  ~Zel3DCurveRep() override;
  void AddPrimitive(ZelGraphicPrimitive* primitive);  // keeps a reference
  int GetNumberOfPrimitives() const { return static_cast<int>(primitives_.size()); }
  ZelGraphicPrimitive* GetPrimitive(int i) const;

 private:
  std::vector<ZelGraphicPrimitive*> primitives_;
};

class ZEL_PLATFORM_API Zel3DCurvedPipeRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DCurvedPipeRep();
  ~Zel3DCurvedPipeRep() override;
  void AddPrimitive(ZelGraphicPrimitive* primitive);
  int GetNumberOfPrimitives() const { return static_cast<int>(primitives_.size()); }
  ZelGraphicPrimitive* GetPrimitive(int i) const;

 private:
  std::vector<ZelGraphicPrimitive*> primitives_;
};

// A cylinder rep: cylinder primitives and their radii.
class ZEL_PLATFORM_API Zel3DCylinderRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DCylinderRep();
  // One cylinder primitive from the bottom centre to the top centre with
  // `radius`; `attributes` (may be null) is copied into the rep's own set.
  Zel3DCylinderRep(const ZelMathPointf& bottom, const ZelMathPointf& top, float radius,
                   const ZelGraphicAttributeSet* attributes);
  ~Zel3DCylinderRep() override;
  void AddPrimitive(ZelGraphicPrimitive* primitive, float radius);
  int GetNumberOfPrimitives() const { return static_cast<int>(primitives_.size()); }
  ZelGraphicPrimitive* GetPrimitive(int i) const;
  const float* GetRadii() const { return radii_.empty() ? nullptr : radii_.data(); }
  float GetRadius(int i) const;

 private:
  std::vector<ZelGraphicPrimitive*> primitives_;
  std::vector<float> radii_;
};

// A custom rep: primitives, each with its own attribute set.
class ZEL_PLATFORM_API Zel3DCustomRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DCustomRep();
  ~Zel3DCustomRep() override;
  void AddPrimitive(ZelGraphicPrimitive* primitive, const ZelGraphicAttributeSet& attributes);
  int GetNumberOfPrimitives() const { return static_cast<int>(primitives_.size()); }
  ZelGraphicPrimitive* GetPrimitive(int i) const;
  const ZelGraphicAttributeSet* GetPrimitiveAttribut(int i) const;

 private:
  std::vector<ZelGraphicPrimitive*> primitives_;
  std::vector<ZelGraphicAttributeSet> attributes_;
};

// One line segment (a Zel3DLineGP of two points).
class ZEL_PLATFORM_API Zel3DLineRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DLineRep(const ZelMathPointf& a, const ZelMathPointf& b);
  // Takes a reference to an existing line primitive.
  explicit Zel3DLineRep(Zel3DLineGP* line);
  ~Zel3DLineRep() override;
  ZelGraphicPrimitive* GetPrimitive() const { return primitive_; }

 private:
  ZelGraphicPrimitive* primitive_;
};

// One point (a Zel3DMarkerGP of one point) drawn with a symbol type.
class ZEL_PLATFORM_API Zel3DPointRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  Zel3DPointRep(const ZelMathPointf& point, int symbolType);
  ~Zel3DPointRep() override;
  ZelGraphicPrimitive* GetPrimitive() const { return primitive_; }

 private:
  ZelGraphicPrimitive* primitive_;
};
