// The walk shared by the glTF, OBJ and STL writers: reps into a tree of nodes
// that carry placements and meshes, and each mesh into primitives (triangles
// with normals and texture coordinates, line segments, points) in the mesh's
// own coordinates, with materials collected on the way.
//
//   zelvrml::formats::SceneMeshes scene(colourMap, unitFactor);
//   if (!scene.Build(reps, count)) fail();
//   std::vector<zelvrml::formats::MeshPrimitive> primitives;
//   for (int m = 0; m < scene.MeshCount(); ++m) scene.GenerateMesh(m, primitives);
//
// The tree follows the bags: every bag is a node. The reps of a bag that are
// shown only there make one mesh on the bag's node; a rep shown in several
// places (under the same imposed colour and placement) is one mesh on a
// child node of each bag that shows it. Bag placements whose axes stay at right angles are node
// placements (glTF's translation, rotation and scale can express them); a
// skewed one is applied to the geometry of its whole subtree instead (the
// mesh is then specific to that placement, and its triangles are turned
// around when that placement mirrors). The walk uses an explicit stack, so
// any depth is safe; the number of nodes is bounded.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/matrix.h"

class ZelRep;
class ZelColorMap;
class ZelGraphicMaterial;
class ZelTexturePixelImage;

namespace zelvrml::formats {

enum PrimitiveMode { kModePoints = 0, kModeLines = 1, kModeTriangles = 4 };

// A texture: an image (index into Images(), images of equal pixels are one)
// and the wrap modes (1 repeat, 0 clamp).
struct Texture {
  int image = 0;
  int wrapS = 1, wrapT = 1;
};

// One material per distinct appearance: colour bytes, two-sidedness, lit
// (faces) or unlit (lines, points), texture (-1 none), the name of the
// material it comes from (empty when none). A material with per-vertex
// colours is white (with the alpha of its faces): the primitives that use it
// carry the colours.
struct Material {
  ZelRGBA colour;
  bool doubleSided = false;
  bool unlit = false;
  int texture = -1;
  bool vertexColours = false;
  std::string name;
  // The rep's ambient colour, when it has one (lit surfaces only).
  bool hasAmbient = false;
  ZelRGBA ambient;
};

// Geometry of one primitive. Triangles: positions, normals (unit length),
// optional texture coordinates (glTF convention: v = 0 at the image's top
// row) and indices, three per triangle in counterclockwise order. Lines:
// positions in pairs, no indices. Points: positions only.
// Primitives of a material with per-vertex colours carry one RGBA (four
// bytes) per vertex in `colours`; others leave it empty.
struct MeshPrimitive {
  int mode = kModeTriangles;
  int material = -1;
  std::vector<float> positions, normals, texcoords;
  std::vector<uint32_t> indices;
  std::vector<unsigned char> colours;
  void Clear() {
    positions.clear();
    normals.clear();
    texcoords.clear();
    indices.clear();
    colours.clear();
  }
  size_t VertexCount() const { return positions.size() / 3; }
};

// A placement with axes at right angles, as translation, rotation
// (quaternion x, y, z, w) and scale (negative on every axis for a mirror).
struct Placement {
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  bool IsIdentity() const;
};

struct Node {
  std::string name;  // the rep's own name (empty when none)
  std::vector<int> children;
  bool hasPlacement = false;
  Placement placement;
  Zel4x4Matrix matrix;  // the same placement as a matrix (identity when none)
  int mesh = -1;
};

// Splits a matrix whose axes are at right angles into a placement; false
// for a skewed (or degenerate, or non-finite) matrix.
bool DecomposePlacement(const Zel4x4Matrix& m, Placement* placement);
// A rotation matrix's quaternion (x, y, z, w) from its three column axes.
void QuaternionFromAxes(const double x[3], const double y[3], const double z[3], float q[4]);

class SceneMeshes {
 public:
  // Nodes beyond this many make the save fail instead of exhausting memory
  // on scenes that share bags many times over (a million places of a part
  // take two million: a bag for the place and the part's own).
  static constexpr size_t kMaxNodes = 4u * 1024u * 1024u;

  // `colourMap` resolves indexed colours (null: a default map);
  // `unitFactor` is the root's scale.
  SceneMeshes(const ZelColorMap* colourMap, float unitFactor);

  // Options, set before Build. A Z-up scene is turned to Y-up on the root
  // (a quarter turn about x). With `foldRootScale`, a single top-level bag
  // whose matrix is a uniform scale gives that scale to the root instead,
  // so that a load's unit scale and the save's cancel (glTF).
  void SetUpAxisZ(bool on) { upAxisZ_ = on; }
  // Materials keep the reps' ambient colours (and differ by them) only for a
  // writer that writes them (OBJ's Ka); others leave them out.
  void SetAmbientColours(bool on) { ambientColours_ = on; }
  void SetFoldRootScale(bool on) { foldRootScale_ = on; }
  ~SceneMeshes();
  SceneMeshes(const SceneMeshes&) = delete;
  SceneMeshes& operator=(const SceneMeshes&) = delete;

  // Builds the tree below one root node (index 0) that carries the unit
  // scale. False when the scene is beyond kMaxNodes or memory runs out
  // (OutOfMemory() then tells which).
  bool Build(ZelRep** reps, int count);
  bool OutOfMemory() const { return outOfMemory_; }
  // The failure message of a Build that returned false.
  std::string BuildError() const;

  const std::vector<Node>& Nodes() const { return nodes_; }
  // Calls visit(node, world) for every node that carries a mesh, in the
  // tree's order, with the node's world matrix (root scale included).
  template <class Visit>
  void ForEachMeshInstance(Visit visit) const;
  int MeshCount() const { return static_cast<int>(meshes_.size()); }
  // Fills `out` with the primitives of mesh `mesh` (empty ones left out),
  // in the mesh's coordinates; materials and textures met are added to the
  // tables below. The vectors of `out` are reused between calls.
  void GenerateMesh(int mesh, std::vector<MeshPrimitive>& out);

  // The name of a mesh: the first name among the reps it is made of (empty
  // when none has one).
  std::string MeshName(int mesh) const;
  // Triangles, segments and points of one mesh (from its generation).
  struct Counts {
    uint64_t triangles = 0, segments = 0, points = 0;
  };
  // The counts of every mesh, and of every mesh times the places it is shown
  // (what a world-space format writes). Generates each mesh once.
  void CountMeshes(std::vector<Counts>* perMesh, Counts* expanded);

  const std::vector<Material>& Materials() const { return materials_; }
  const std::vector<Texture>& Textures() const { return textures_; }
  const std::vector<const ZelTexturePixelImage*>& Images() const { return images_; }
  float UnitFactor() const { return unitFactor_; }
  // The reps' world coordinates to the output's: the unit scale and the
  // turn of a Z-up scene (the root's matrix before a top bag's scale is
  // folded into it).
  Zel4x4Matrix WorldToOutput() const;

 private:
  struct MeshKey {
    const ZelRep* rep;
    bool imposed;
    uint32_t imposedFirst, imposedSecond;
    bool baked;
    float bake[16];
    bool operator<(const MeshKey& o) const;
  };
  class Generator;
  class TreeVisitor;

  // The scale of the single top-level bag that the root takes over (0: none).
  float TopScale(ZelRep** reps, int count) const;
  // The root node, carrying the unit scale (times `topScale` when above 0)
  // and the turn of a Z-up scene.
  void StartRoot(float topScale);
  // Meshes for the leaves the walk found, on their bags' nodes or on
  // nodes of their own; false beyond kMaxNodes.
  bool PlaceMeshes(const TreeVisitor& tree);

  int MeshFor(const MeshKey& key);
  int MaterialFor(const ZelGraphicAttributeSet& set, bool doubleSided, bool unlit, int texture,
                  const char* name = nullptr, bool vertexColours = false,
                  const ZelRGBA* ambient = nullptr);
  int TextureFor(const ZelGraphicMaterial& material);
  ZelRGBA ResolveColour(const ZelGraphicAttributeSet& set) const;

  const ZelColorMap* colourMap_;
  ZelColorMap* ownMap_ = nullptr;
  float unitFactor_;
  std::vector<Node> nodes_;
  std::vector<std::vector<MeshKey>> meshes_;  // the parts of each mesh
  std::map<MeshKey, int> meshIndex_;
  std::vector<Material> materials_;
  std::map<std::tuple<uint64_t, uint32_t, std::string>, int> materialIndex_;
  bool upAxisZ_ = false;
  bool ambientColours_ = false;
  bool outOfMemory_ = false;
  bool foldRootScale_ = false;
  std::vector<Texture> textures_;
  std::map<uint64_t, int> textureIndex_;  // image and wrap modes
  std::vector<const ZelTexturePixelImage*> images_;
  std::map<const ZelTexturePixelImage*, int> imageByObject_;
  std::multimap<uint64_t, int> imageByContent_;
  friend class Generator;
  friend class TreeVisitor;
};

template <class Visit>
void SceneMeshes::ForEachMeshInstance(Visit visit) const {
  if (nodes_.empty()) return;
  struct Item {
    int node;
    Zel4x4Matrix world;
  };
  std::vector<Item> todo;
  todo.push_back(Item{0, nodes_[0].matrix});
  while (!todo.empty()) {
    Item item = todo.back();
    todo.pop_back();
    const Node& n = nodes_[static_cast<size_t>(item.node)];
    if (n.mesh >= 0) visit(item.node, item.world);
    for (size_t i = n.children.size(); i-- > 0;) {
      const Node& child = nodes_[static_cast<size_t>(n.children[i])];
      todo.push_back(
          Item{n.children[i], child.hasPlacement ? child.matrix * item.world : item.world});
    }
  }
}

}  // namespace zelvrml::formats
