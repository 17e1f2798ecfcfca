// The shared walk of the writers: node tree, meshes, materials and textures.
#include "formats/scene_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/material.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "formats/scene_mesh_internal.h"
#include "platform/viewer.h"

namespace zelvrml::formats {
namespace {

using namespace scene_detail;

// Turns a list of reps into a tree of nodes with meshes attached, and keeps tables in which equal
// materials, textures and images are found again instead of being added twice. Build sets up the
// root, walks the reps with a visitor that makes one node per bag and records each other rep as a
// leaf, then decides from the leaves which reps share a mesh. Meshes are only lists of keys here;
// their geometry is made later by GenerateMesh, which calls back into MaterialFor and TextureFor.
// The tree therefore comes from Build, while the material, texture and image tables fill as meshes
// are generated.
bool UsableImage(const ZelTexturePixelImage* image) {
  if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) return false;
  if (image->GetFormat() < ZelPixelGrey || image->GetFormat() > ZelPixelRGBA) return false;
  // Each factor is widened first, so that the product of large dimensions cannot overflow an int.
  // The format value plus one is the number of bytes per pixel: a 4 by 2 image of format value 2
  // must hold 24 bytes.
  const size_t bytes = static_cast<size_t>(image->GetWidth()) *
                       static_cast<size_t>(image->GetHeight()) *
                       static_cast<size_t>(image->GetFormat() + 1);
  return image->GetPixels().size() == bytes;
}

// Mixes in one byte at a time by xor and a multiplication that wraps at 64 bits. Different pixels
// can share a hash, so TextureFor uses it only to narrow the search before comparing in full.
uint64_t HashBytes(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace

// A strict order for the maps keyed by mesh part. The imposed words count only when a colour is
// imposed; checking one side is enough, because the flags are equal by then.
bool SceneMeshes::MeshKey::operator<(const MeshKey& o) const {
  if (rep != o.rep) return std::less<const ZelRep*>()(rep, o.rep);
  if (imposed != o.imposed) return imposed < o.imposed;
  if (imposed && imposedFirst != o.imposedFirst) return imposedFirst < o.imposedFirst;
  if (imposed && imposedSecond != o.imposedSecond) return imposedSecond < o.imposedSecond;
  if (baked != o.baked) return baked < o.baked;
  // Compares bytes, not numbers, which gives a consistent order even for a NaN; the price is that
  // 0 and -0 make different keys.
  if (baked) return std::memcmp(bake, o.bake, sizeof(bake)) < 0;
  return false;
}

SceneMeshes::SceneMeshes(const ZelColorMap* colourMap, float unitFactor)
    : colourMap_(colourMap), unitFactor_(unitFactor) {
  // A caller's map is used without taking a reference, so it has to outlive this object; a default
  // map is also remembered in ownMap_, which is how the destructor knows to release it.
  if (!colourMap_) {
    ownMap_ = new ZelColorMap;
    colourMap_ = ownMap_;
  }
}

SceneMeshes::~SceneMeshes() {
  if (ownMap_) ownMap_->Release();
}

// The walk of the reps into bag nodes and leaves: every bag a node under
// the node of the bag it is in, every other rep a leaf of its bag's node
// with the placement that stays to be baked into its geometry.
class SceneMeshes::TreeVisitor : public ZelRepVisitor {
 public:
  struct Leaf {
    int parent;
    MeshKey key;
  };
  // What the children of one bag get: their node and the skewed placement
  // above them (applied to their geometry).
  struct BagPlace {
    int node;
    int bake;  // into bakes_, -1 for none
  };

  TreeVisitor(SceneMeshes& scene, bool foldTopScale) : scene_(scene), fold_(foldTopScale) {
    places_.push_back(BagPlace{0, -1});
  }

  bool OnBag(const Zel3DBagRep& bag, const ZelRepPlace& at, long long* childTag) override {
    std::vector<Node>& nodes = scene_.nodes_;
    if (nodes.size() >= kMaxNodes) {
      failed_ = true;
      return false;
    }
    // A copy of the parent's entry: its node is still the parent here, and becomes the new one
    // once the child is linked. Indices are used throughout because nodes and places_ may move
    // when they grow.
    BagPlace child = places_[static_cast<size_t>(at.tag)];
    const int index = static_cast<int>(nodes.size());
    nodes.emplace_back();
    nodes[static_cast<size_t>(child.node)].children.push_back(index);
    child.node = index;
    if (bag.GetName()) nodes[static_cast<size_t>(index)].name = bag.GetName();
    const Zel4x4Matrix* m = bag.GetMatrix();
    // TopScale has already given this scale to the root, so keeping it here too would apply it
    // twice.
    if (m && fold_ && at.depth == 0) {
      // The top bag's uniform scale goes to the root (see SetFoldRootScale).
      m = nullptr;
      fold_ = false;
    }
    if (m) {
      Placement placement;
      // Once a skew lies above, every matrix below it is baked as well, because geometry must be
      // placed before the skew is applied. With a translated bag A over a skewed B over a rotated
      // C, A's node keeps its placement, the nodes of B and C have none, and a leaf of C is baked
      // with C times B.
      if (child.bake >= 0) {
        // The bag's matrix first, then the skewed placement above it.
        bakes_.push_back(*m * bakes_[static_cast<size_t>(child.bake)]);
        child.bake = static_cast<int>(bakes_.size()) - 1;
      } else if (DecomposePlacement(*m, &placement)) {
        Node& node = nodes[static_cast<size_t>(index)];
        node.hasPlacement = !placement.IsIdentity();
        node.placement = placement;
        node.matrix = *m;
      } else {
        bakes_.push_back(*m);
        child.bake = static_cast<int>(bakes_.size()) - 1;
      }
    }
    *childTag = static_cast<long long>(places_.size());
    places_.push_back(child);
    return true;
  }

  void OnLeaf(const ZelRep& rep, const ZelRepPlace& at) override {
    const BagPlace& place = places_[static_cast<size_t>(at.tag)];
    MeshKey key;
    key.rep = &rep;
    key.imposed = at.imposed != nullptr;
    key.imposedFirst = at.imposed ? at.imposed->firstWord : 0;
    key.imposedSecond = at.imposed ? at.imposed->secondWord : 0;
    const Zel4x4Matrix* bake = place.bake >= 0 ? &bakes_[static_cast<size_t>(place.bake)] : nullptr;
    // A bake that comes out as the identity is dropped, so that the rep can share a mesh with its
    // unskewed uses.
    key.baked = bake && !bake->IsIdentity();
    std::memset(key.bake, 0, sizeof(key.bake));
    if (key.baked) std::memcpy(key.bake, bake->GetValues(), sizeof(key.bake));
    leaves.push_back(Leaf{place.node, key});
    ++uses[key];
  }

  bool KeepGoing() override { return !failed_; }
  bool Failed() const { return failed_; }

  std::vector<Leaf> leaves;
  std::map<MeshKey, int> uses;  // places where each leaf is shown

 private:
  SceneMeshes& scene_;
  std::vector<BagPlace> places_;
  std::vector<Zel4x4Matrix> bakes_;  // skewed placements, each once
  bool fold_;
  bool failed_ = false;
};

namespace {

// The uniform scale of a matrix that is nothing else (no rotation, no
// translation), or 0.
float UniformScale(const Zel4x4Matrix& m) {
  const float s = m.Get(0, 0);
  if (!(s > 0) || !std::isfinite(s)) return 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The comparison is exact: 0.001 on the first three diagonal entries with 1 in the corner
      // gives 0.001, but the slightest translation or difference between the axes gives 0.
      const float expected = r == c ? (r == 3 ? 1.0f : s) : 0.0f;
      if (m.Get(r, c) != expected) return 0;
    }
  return s;
}

}  // namespace

// Gives 0 whenever the root must not take over a scale, which includes a hidden bag and a bag
// without a matrix. Build passes the same decision to the visitor, so that the scale is taken off
// the bag exactly when the root has it.
float SceneMeshes::TopScale(ZelRep** reps, int count) const {
  if (!foldRootScale_ || !reps || count != 1 || !reps[0]) return 0;
  if (!reps[0]->IsAKindOf(Zel3DBagRep::MetaObject())) return 0;
  if (reps[0]->GetGraphicAttributeSet().IsNoShow()) return 0;
  const Zel4x4Matrix* m = static_cast<const Zel3DBagRep*>(reps[0])->GetMatrix();
  return m ? UniformScale(*m) : 0;
}

// The four vectors are the images of the x, y and z axes and the translation. With a factor of 2
// and Z up, (1, 2, 3) goes to (2, 6, -4).
Zel4x4Matrix SceneMeshes::WorldToOutput() const {
  const float f = unitFactor_;
  if (upAxisZ_)
    return Zel4x4Matrix(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, 0, -f), ZelMathVectorf(0, f, 0),
                        ZelMathVectorf(0, 0, 0));
  return Zel4x4Matrix(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0), ZelMathVectorf(0, 0, f),
                      ZelMathVectorf(0, 0, 0));
}

void SceneMeshes::StartRoot(float topScale) {
  nodes_.clear();
  nodes_.emplace_back();
  Node& root = nodes_[0];
  float f = unitFactor_;
  if (topScale > 0) {
    f = static_cast<float>(double(f) * topScale);
    // Within a float's rounding of 1: the two scales cancel.
    if (std::fabs(f - 1.0f) < 4e-7f) f = 1.0f;
  }
  if (upAxisZ_) {
    // Z-up to Y-up: (x, y, z) becomes (x, z, -y).
    root.matrix = Zel4x4Matrix(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, 0, -f),
                               ZelMathVectorf(0, f, 0), ZelMathVectorf(0, 0, 0));
    root.hasPlacement = true;
    // Half the square root of two: with -half on x and half on w the quaternion is a turn of -90
    // degrees about x, the same turn as in the matrix above, which takes y to -z.
    const float half = 0.70710678f;
    root.placement.rotation[0] = -half;
    root.placement.rotation[3] = half;
  } else {
    root.matrix = Zel4x4Matrix(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0),
                               ZelMathVectorf(0, 0, f), ZelMathVectorf(0, 0, 0));
  }
  if (f != 1.0f) {
    root.hasPlacement = true;
    for (float& s : root.placement.scale) s = f;
  }
}

bool SceneMeshes::PlaceMeshes(const TreeVisitor& tree) {
  // The reps of a bag make one mesh on its node when every use of them is
  // in bags of the same content (a bag shown once, or a bag shared whole);
  // a rep that bags of different content share gets a node of its own in
  // each, all holding one mesh.
  std::vector<std::vector<MeshKey>> contents(nodes_.size());
  for (const TreeVisitor::Leaf& leaf : tree.leaves)
    contents[static_cast<size_t>(leaf.parent)].push_back(leaf.key);
  // Counts the bags whose leaves are the same keys in the same order; the same reps in another
  // order are a different content.
  std::map<std::vector<MeshKey>, int> bagsWithContent;
  for (const auto& content : contents)
    if (!content.empty()) ++bagsWithContent[content];
  std::map<std::vector<MeshKey>, int> mergedMeshes;
  // Fixed before the loop, which appends child nodes that have no entry in contents.
  const size_t bagNodes = contents.size();
  for (size_t node = 0; node < bagNodes; ++node) {
    const std::vector<MeshKey>& content = contents[node];
    if (content.empty()) continue;
    const int bags = bagsWithContent[content];
    std::map<MeshKey, int> inContent;
    for (const MeshKey& key : content) ++inContent[key];
    std::vector<MeshKey> merged;
    for (const MeshKey& key : content) {
      // True when no use lies outside bags of this content. If two bags show A twice and nothing
      // else does, A's 4 uses equal 2 bags times 2 and it is merged; a third bag showing A and B
      // raises the uses to 5, so A gets child nodes in all three while B is merged.
      if (tree.uses.at(key) == bags * inContent[key]) {
        merged.push_back(key);
        continue;
      }
      if (nodes_.size() >= kMaxNodes) return false;
      const int index = static_cast<int>(nodes_.size());
      nodes_.emplace_back();
      nodes_[node].children.push_back(index);
      nodes_[static_cast<size_t>(index)].mesh = MeshFor(key);
      if (key.rep->GetName()) nodes_[static_cast<size_t>(index)].name = key.rep->GetName();
    }
    if (merged.empty()) continue;
    auto found = mergedMeshes.find(merged);
    if (found == mergedMeshes.end()) {
      found = mergedMeshes.emplace(merged, static_cast<int>(meshes_.size())).first;
      meshes_.push_back(merged);
    }
    nodes_[node].mesh = found->second;
  }
  return true;
}

bool SceneMeshes::Build(ZelRep** reps, int count) {
  try {
    const float topScale = TopScale(reps, count);
    StartRoot(topScale);
    TreeVisitor tree(*this, topScale > 0);
    ZelRepWalkOptions options;
    options.prepareChildren = true;
    ZelWalkReps(reps, count, tree, options);
    if (tree.Failed()) return false;
    return PlaceMeshes(tree);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return false;
  }
}

std::string SceneMeshes::BuildError() const {
  if (outOfMemory_) return "out of memory";
  return "the scene has more than " + std::to_string(kMaxNodes) +
         " nodes, the most a save makes (shared parts count once per place)";
}

int SceneMeshes::MeshFor(const MeshKey& key) {
  auto found = meshIndex_.find(key);
  if (found != meshIndex_.end()) return found->second;
  const int index = static_cast<int>(meshes_.size());
  meshes_.emplace_back(1, key);
  meshIndex_.emplace(key, index);
  return index;
}

std::string SceneMeshes::MeshName(int mesh) const {
  if (mesh < 0 || mesh >= MeshCount()) return std::string();
  for (const MeshKey& key : meshes_[static_cast<size_t>(mesh)])
    if (key.rep->GetName()) return key.rep->GetName();
  return std::string();
}

// Generating the meshes also fills the material and texture tables. The expanded totals come from
// adding a mesh's counts once per node that shows it, without generating it again.
void SceneMeshes::CountMeshes(std::vector<Counts>* perMesh, Counts* expanded) {
  perMesh->assign(static_cast<size_t>(MeshCount()), Counts());
  std::vector<MeshPrimitive> primitives;
  for (int m = 0; m < MeshCount(); ++m) {
    GenerateMesh(m, primitives);
    Counts& c = (*perMesh)[static_cast<size_t>(m)];
    for (const MeshPrimitive& p : primitives) {
      if (p.mode == kModeLines)
        c.segments += p.VertexCount() / 2;
      else if (p.mode == kModePoints)
        c.points += p.VertexCount();
      else
        c.triangles += p.indices.size() / 3;
    }
  }
  *expanded = Counts();
  auto add = [](uint64_t& total, uint64_t more) {
    total = total > UINT64_MAX - more ? UINT64_MAX : total + more;
  };
  ForEachMeshInstance([&](int node, const Zel4x4Matrix&) {
    const Counts& c = (*perMesh)[static_cast<size_t>(nodes_[static_cast<size_t>(node)].mesh)];
    add(expanded->triangles, c.triangles);
    add(expanded->segments, c.segments);
    add(expanded->points, c.points);
  });
}

ZelRGBA SceneMeshes::ResolveColour(const ZelGraphicAttributeSet& set) const {
  return ZelResolveRGBA(set, colourMap_);
}

int SceneMeshes::MaterialFor(const ZelGraphicAttributeSet& set, bool doubleSided, bool unlit,
                             int texture, const char* name, bool vertexColours,
                             const ZelRGBA* ambient) {
  Material m;
  m.colour = ResolveColour(set);
  if (vertexColours) m.colour.r = m.colour.g = m.colour.b = 255;
  m.doubleSided = doubleSided;
  m.unlit = unlit;
  m.texture = texture;
  m.vertexColours = vertexColours;
  if (name) m.name = name;
  if (ambient && !unlit && ambientColours_) {
    m.hasAmbient = true;
    m.ambient = *ambient;
    m.ambient.a = 255;
  }
  // Bit 24 marks that there is an ambient colour, which keeps a black one apart from none at all.
  const uint32_t ambientBits = m.hasAmbient
                                   ? (1u << 24) | (uint32_t(m.ambient.r) << 16) |
                                         (uint32_t(m.ambient.g) << 8) | uint32_t(m.ambient.b)
                                   : 0u;
  // Colour bytes fill the upper half, the three flags bits 31 to 29, and the texture the rest,
  // shifted by one so that -1 becomes 0 and texture 4 becomes 5. A new property of Material must
  // enter the key, or different materials would be taken for one.
  const uint64_t bits = (uint64_t(m.colour.r) << 56) | (uint64_t(m.colour.g) << 48) |
                        (uint64_t(m.colour.b) << 40) | (uint64_t(m.colour.a) << 32) |
                        (uint64_t(doubleSided) << 31) | (uint64_t(unlit) << 30) |
                        (uint64_t(vertexColours) << 29) | (uint64_t(texture + 1) & 0x1fffffffu);
  const std::tuple<uint64_t, uint32_t, std::string> key(bits, ambientBits, m.name);
  auto found = materialIndex_.find(key);
  if (found != materialIndex_.end()) return found->second;
  const int index = static_cast<int>(materials_.size());
  materials_.push_back(m);
  materialIndex_.emplace(key, index);
  return index;
}

int SceneMeshes::TextureFor(const ZelGraphicMaterial& material) {
  const ZelTexturePixelImage* image = material.GetTextureImage();
  if (!UsableImage(image)) return -1;
  int imageIndex = -1;
  auto byObject = imageByObject_.find(image);
  if (byObject != imageByObject_.end()) {
    imageIndex = byObject->second;
  } else {
    // Each use of a texture in a file decodes it again: equal pixels are one
    // image in the output.
    const std::vector<unsigned char>& pixels = image->GetPixels();
    uint64_t hash = HashBytes(pixels.data(), pixels.size()) ^ (uint64_t(image->GetWidth()) << 32) ^
                    uint64_t(image->GetFormat());
    auto range = imageByContent_.equal_range(hash);
    for (auto it = range.first; it != range.second && imageIndex < 0; ++it) {
      const ZelTexturePixelImage* other = images_[static_cast<size_t>(it->second)];
      if (other->GetWidth() == image->GetWidth() && other->GetHeight() == image->GetHeight() &&
          other->GetFormat() == image->GetFormat() && other->GetPixels() == pixels)
        imageIndex = it->second;
    }
    if (imageIndex < 0) {
      imageIndex = static_cast<int>(images_.size());
      // Only the pointer is kept, so the image must stay alive as long as the table is used.
      images_.push_back(image);
      imageByContent_.emplace(hash, imageIndex);
    }
    imageByObject_.emplace(image, imageIndex);
  }
  Texture t;
  t.image = imageIndex;
  t.wrapS = material.GetTextureWrapping(0) ? 1 : 0;
  t.wrapT = material.GetTextureWrapping(1) ? 1 : 0;
  const uint64_t key = (uint64_t(imageIndex) << 2) | (uint64_t(t.wrapS) << 1) | uint64_t(t.wrapT);
  auto found = textureIndex_.find(key);
  if (found != textureIndex_.end()) return found->second;
  const int index = static_cast<int>(textures_.size());
  textures_.push_back(t);
  textureIndex_.emplace(key, index);
  return index;
}

}  // namespace zelvrml::formats
