// ZelVisMapping: the facet mapping builder that the VRML import drives.
//
// It keeps a stack of bags (the root at the bottom), each with its current
// matrix: the transform, within that bag, for geometry added now. A bag pushed
// after some transforms is placed by them (the new bag carries the current
// matrix) and starts with the identity inside; PopBag restores the bag and
// matrix in effect before the matching push.
//
// Facet lists: StartFacetList, SetPointList/SetNormalList, AddPolygon per
// polygon, EndFacetList. Polygons are triangulated (concave ones included),
// placed by the current matrix, and given normals: given normals are
// transformed and renormalised; missing ones are computed, smoothed across
// adjacent faces whose angle is below the crease angle in effect when the list
// was started and sharp otherwise. Clockwise lists are turned to the winding
// of counterclockwise ones. A polygon with an index outside its list (or a
// negative one) is skipped; one with fewer than 3 usable vertices adds nothing.
// The work keeps in step with the list's size: a point shared by many polygons
// (a fan's centre, polygons stacked on the same points) is smoothed by groups
// of equal face normals, and where even those are too many for a bounded
// amount of work, each group keeps its own normal.
//
// Ownership: reps returned by PushBag/PushLoDBag belong to their parent bag
// (no reference for the caller). EndFacetList returns a new rep with one
// reference owned by the caller. AddChildToCurrentBag adds a reference.
#pragma once

#include "platform/api.h"

#include <vector>

#include "platform/attributes.h"
#include "platform/matrix.h"
#include "platform/reps.h"
#include "platform/settings.h"

namespace zelvrml::builder {
struct FacetList;
class FacetBuilder;
class BuildPool;
}  // namespace zelvrml::builder

// How the polygons of a facet list turn, seen from the side their normals
// point to: unknown, counterclockwise or clockwise. Clockwise lists are
// turned over by the builder.
enum ZelVertexOrder {
  ZEL_VERTEX_ORDER_UNKNOWN = 0,
  ZEL_VERTEX_ORDER_COUNTERCLOCKWISE = 1,
  ZEL_VERTEX_ORDER_CLOCKWISE = 2,
};

// The type value that EndFacetList gives the faces' attribute sets: an open
// surface, or a closed solid.
enum ZelFacetObjectType {
  ZEL_FACET_OBJECT_SURFACE = 2,
  ZEL_FACET_OBJECT_SOLID = 3,
};

class ZEL_PLATFORM_API ZelVisMapping {
 public:
  ZelVisMapping();
  // Leaves the reps alive; unregisters itself when it is the current builder.
  virtual ~ZelVisMapping();
  ZelVisMapping(const ZelVisMapping&) = delete;
  ZelVisMapping& operator=(const ZelVisMapping&) = delete;

  void SetFlagLevelOfDetail(int on) { levelOfDetail_ = on; }
  int GetFlagLevelOfDetail() const { return levelOfDetail_; }

  // The process-wide current builder (null when none).
  static void SetCurrentMapping(ZelVisMapping* mapping);
  static ZelVisMapping* GetCurrentMapping();

  // The angle (radians) for facet lists started after it.
  void SetCreaseAngle(float radians) { creaseAngle_ = radians; }
  float GetCreaseAngle() const { return creaseAngle_; }

  // The root becomes the bottom of the bag stack and the current bag; its
  // current matrix is the identity. Resets any earlier stack.
  void SetBagRepRoot(Zel3DBagRep* root);
  // A new bag, added to the current bag (placed by the current matrix), made
  // current and returned; null without a root.
  Zel3DBagRep* PushBag();
  // The same for a level-of-detail rep. Its levels are made by SetLoDSag.
  Zel3DLodRep* PushLoDBag();
  // Inside a level-of-detail bag: starts a new level with this sag; what is
  // added until the next call goes into that level. Outside one: ignored.
  void SetLoDSag(float sag);
  // The previous bag (and its matrix) becomes current again; the root is
  // never popped.
  void PopBag();
  // Adds the rep to the current bag (or the current level). A bag or level-of-
  // detail rep added while the current matrix is not the identity is wrapped
  // in a new bag carrying that matrix, so that it shows under the transform in
  // effect where it is added.
  void AddChildToCurrentBag(ZelRep* rep);
  // The current matrix of the current bag, modifiable in place; null without
  // a root.
  Zel4x4Matrix* GetCurrentMatrix();
  Zel3DBagRep* GetCurrentBag() const;

  // vertexOrder: a ZelVertexOrder value (others count as unknown). Discards
  // a list started and never ended.
  void StartFacetList(int vertexOrder);
  // count entries of x, y, z; the arrays must stay valid until EndFacetList.
  void SetPointList(int count, const float* xyz, int flags);
  void SetNormalList(int count, const float* xyz, int flags);
  // One polygon: its colour, its vertex count, its coordinate indices and one
  // normal index per vertex (-1: none given). The index arrays are read now.
  void AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                  const int* normalIndices, int flags);
  // A new surface rep (points placed by the current matrix, in no bag) whose
  // faces carry attribute sets with colour index 255, the polygon's RGBA word,
  // the transparency flag (alpha below 128) and `facetObjectType` (a
  // ZelFacetObjectType) as type value; null when the list holds no triangle. The rep holds one
  // vertex buffer (a vertex per distinct point and normal, and colour with SetColorList) and one
  // face of loose triangles over it per run of consecutive polygons of the same colour; the rep's
  // own attribute set is the first face's.
  ZelSurfacicRep* EndFacetList(int facetObjectType);

  // Per-vertex colours for the list being collected (after StartFacetList):
  // `count` RGBA entries, valid until EndFacetList. Polygons added with colour
  // indices then give the rep's vertex buffer one colour per vertex (a vertex
  // per distinct point, normal and colour); `colour` stays the face colour.
  // A colour index outside the list counts as none (the face colour).
  void SetColorList(int count, const ZelRGBA* colors);

  // Waits until every facet list ended so far is built into its rep (lists
  // may be built on worker threads); a load calls it before it returns, and
  // the destructor does too.
  //
  // With ZelGetVrmlImportThreads() above 1 (read when the first list ends),
  // EndFacetList returns the list's rep at once, with its attribute set and
  // still without faces, vertex buffer or bounding sphere; these come in
  // when the list has been built, at the latest in FinishPendingLists. The
  // rep is filled on the caller's thread, so that the caller may set its
  // material, names and edit mode and add it to bags meanwhile. A list of
  // many corners is built before EndFacetList returns, its steps shared by
  // the threads. The reps are the same as with one thread.
  void FinishPendingLists();
  void AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                  const int* normalIndices, const int* colorIndices, int flags);

 private:
  struct Level {
    ZelRep* rep;          // Zel3DBagRep or Zel3DLodRep
    Zel3DBagRep* target;  // where children go (the LOD's current level)
    Zel4x4Matrix matrix;
    Zel4x4Matrix placement;  // a LOD's placement, given to each of its levels
  };
  // The bag that children of the top level go into; for a level-of-detail rep
  // without a level yet, a first level (sag 0) is made.
  Zel3DBagRep* CurrentTarget();
  void StartLevel(Level& level, float sag);
  std::vector<Level> stack_;
  int levelOfDetail_ = 0;
  float creaseAngle_ = 0.5f;

  // The facet list being collected, and the builder that ends it; both made
  // on first use and kept from list to list.
  zelvrml::builder::FacetList* list_ = nullptr;
  zelvrml::builder::FacetBuilder* builder_ = nullptr;
  zelvrml::builder::FacetBuilder* Builder();
  // Builds lists on worker threads when more than one thread is asked for
  // (threads_ is 0 until the first list ends).
  int threads_ = 0;
  zelvrml::builder::BuildPool* pool_ = nullptr;
};
