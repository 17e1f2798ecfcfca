// The shared walk of the writers: node tree, meshes, materials and textures.
#include "formats/scene_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/material.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"
#include "platform/viewer.h"

namespace zel_formats {
namespace {

constexpr int kCylinderSides = 32;
constexpr int kElementTypes[] = {0, 1, 2, 8};
constexpr int kLineSegments = 0, kLineStrip = 1, kLineLoop = 2;
constexpr int kConstruction2DLine = 2;
// Colour-map entry of edges and wire elements, as in a VRML save.
constexpr unsigned kEdgeColourIndex = 249;
// Inheritance bits by which a rep imposes its colour on its subtree; a
// mono-wire rep imposes it when its flags are exactly kInheritColor.
constexpr unsigned kImposeBits = ZelRep::kInheritColor | ZelRep::kInheritColorAll;
// Attribute type value of a closed solid: its faces are seen from outside.
constexpr unsigned kClosedSolidType = 3;
// Alpha of an indexed colour with the transparency flag.
constexpr unsigned char kFlaggedAlpha = 128;
// Axes count as at right angles when the cosine between them is below this.
constexpr double kRightAngleTolerance = 1e-5;
// A cylinder triangle is a cap when its normal is this close to the axis.
constexpr double kCapCosine = 0.999;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

bool Imposes(const ZelRep& rep) {
  if (rep.IsAKindOf(ZelMonoWireRep::MetaObject()))
    return rep.GetInheritanceFlags() == ZelRep::kInheritColor;
  return (rep.GetInheritanceFlags() & kImposeBits) != 0;
}

bool UsableImage(const ZelTexturePixelImage* image) {
  if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) return false;
  if (image->GetFormat() < ZelPixelGrey || image->GetFormat() > ZelPixelRGBA) return false;
  // The format value plus one is the number of bytes per pixel: a 2 x 2 image of format 3 has to
  // hold exactly 16 bytes. The factors are widened first so that the product is not computed in
  // int.
  const size_t bytes = static_cast<size_t>(image->GetWidth()) *
                       static_cast<size_t>(image->GetHeight()) *
                       static_cast<size_t>(image->GetFormat() + 1);
  return image->GetPixels().size() == bytes;
}

// An order-dependent 64-bit hash whose multiplication wraps modulo 2^64. Equal hashes do not prove
// equal pixels; TextureFor compares the bytes themselves.
uint64_t HashBytes(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A vector of zero or non-finite length stays as it is, so callers cannot count on a unit result.
void Normalize3(double v[3]) {
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0 && std::isfinite(n)) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// A unit normal from three floats, or (0, 0, 1) when they give no direction.
void UnitNormal(const float* in, float* out) {
  double v[3] = {in[0], in[1], in[2]};
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(n > 1e-30) || !std::isfinite(n)) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(v[k] / n);
}

}  // namespace

bool Placement::IsIdentity() const {
  // The comparisons are exact. That works for decomposed matrices because DecomposePlacement snaps
  // near-1 scales to 1 and QuaternionFromAxes sets w to exactly 1 when the vector part is 0.
  return translation[0] == 0 && translation[1] == 0 && translation[2] == 0 && rotation[0] == 0 &&
         rotation[1] == 0 && rotation[2] == 0 && rotation[3] == 1 && scale[0] == 1 &&
         scale[1] == 1 && scale[2] == 1;
}

void QuaternionFromAxes(const double x[3], const double y[3], const double z[3], float q[4]) {
  // R has the axes as columns: R[row][col].
  const double r00 = x[0], r10 = x[1], r20 = x[2];
  const double r01 = y[0], r11 = y[1], r21 = y[2];
  const double r02 = z[0], r12 = z[1], r22 = z[2];
  double qx, qy, qz, qw;
  // The trace picks the formula. Each branch takes the root of a quantity that is clearly positive
  // in its case, so the division is not by a value near 0. A half turn about z has the diagonal
  // -1, -1, 1 and trace -1: the last branch gives s = 4, qz = 1 and the rest 0.
  const double trace = r00 + r11 + r22;
  if (trace > 0) {
    double s = 0.5 / std::sqrt(trace + 1.0);
    qw = 0.25 / s;
    qx = (r21 - r12) * s;
    qy = (r02 - r20) * s;
    qz = (r10 - r01) * s;
  } else if (r00 > r11 && r00 > r22) {
    double s = 2.0 * std::sqrt(1.0 + r00 - r11 - r22);
    qw = (r21 - r12) / s;
    qx = 0.25 * s;
    qy = (r01 + r10) / s;
    qz = (r02 + r20) / s;
  } else if (r11 > r22) {
    double s = 2.0 * std::sqrt(1.0 + r11 - r00 - r22);
    qw = (r02 - r20) / s;
    qx = (r01 + r10) / s;
    qy = 0.25 * s;
    qz = (r12 + r21) / s;
  } else {
    double s = 2.0 * std::sqrt(1.0 + r22 - r00 - r11);
    qw = (r10 - r01) / s;
    qx = (r02 + r20) / s;
    qy = (r12 + r21) / s;
    qz = 0.25 * s;
  }
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (!(n > 0) || !std::isfinite(n)) {
    q[0] = q[1] = q[2] = 0;
    q[3] = 1;
    return;
  }
  // One sign for equal rotations: w >= 0.
  if (qw < 0) n = -n;
  q[0] = static_cast<float>(qx / n);
  q[1] = static_cast<float>(qy / n);
  q[2] = static_cast<float>(qz / n);
  q[3] = static_cast<float>(qw / n);
  // Rounding to float can leave w a little off 1 when there is no rotation; the exact value is
  // what IsIdentity looks for.
  if (q[0] == 0 && q[1] == 0 && q[2] == 0) q[3] = 1;
}

bool DecomposePlacement(const Zel4x4Matrix& m, Placement* placement) {
  // Rows 0 to 2 of the matrix are the images of the axes and row 3 is the translation. A false
  // result (non-finite entry, axis of no length, axes not at right angles) leaves *placement
  // untouched, and Build then applies the matrix to the geometry. Rows (2, 0, 0), (0, 2, 0), (0,
  // 0, 2) give scale 2 on each axis and no rotation.
  double axes[3][3];
  double length[3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      axes[r][c] = m.Get(r, c);
      if (!std::isfinite(axes[r][c])) return false;
    }
    length[r] =
        std::sqrt(axes[r][0] * axes[r][0] + axes[r][1] * axes[r][1] + axes[r][2] * axes[r][2]);
    if (!(length[r] > 1e-30) || !std::isfinite(length[r])) return false;
  }
  for (int c = 0; c < 3; ++c)
    if (!std::isfinite(m.Get(3, c))) return false;
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      double dot = axes[a][0] * axes[b][0] + axes[a][1] * axes[b][1] + axes[a][2] * axes[b][2];
      if (std::fabs(dot) > kRightAngleTolerance * length[a] * length[b]) return false;
    }
  const double det = axes[0][0] * (axes[1][1] * axes[2][2] - axes[1][2] * axes[2][1]) -
                     axes[0][1] * (axes[1][0] * axes[2][2] - axes[1][2] * axes[2][0]) +
                     axes[0][2] * (axes[1][0] * axes[2][1] - axes[1][1] * axes[2][0]);
  // A mirror takes a negative scale on every axis, which leaves a rotation.
  const double sign = det < 0 ? -1.0 : 1.0;
  // For a mirror in x the rows (-1, 0, 0), (0, 1, 0), (0, 0, 1) have determinant -1. The unit rows
  // become (1, 0, 0), (0, -1, 0), (0, 0, -1), a half turn about x, and the scales are -1, -1, -1,
  // which together give the mirror back.
  double unit[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) unit[r][c] = sign * axes[r][c] / length[r];
  Placement p;
  for (int c = 0; c < 3; ++c) p.translation[c] = m.Get(3, c);
  for (int r = 0; r < 3; ++r) p.scale[r] = static_cast<float>(sign * length[r]);
  // Scales within a float's rounding of 1 are 1.
  for (float& s : p.scale)
    if (std::fabs(s - 1.0f) < 4e-7f) s = 1.0f;
  QuaternionFromAxes(unit[0], unit[1], unit[2], p.rotation);
  *placement = p;
  return true;
}

// A strict ordering for use as a map key. Imposed colour words and the matrix count only when
// their flag is set. The order follows rep addresses, which can change from run to run, so Build
// uses these maps for lookup and counting and takes its output order from the leaves.
bool SceneMeshes::MeshKey::operator<(const MeshKey& o) const {
  if (rep != o.rep) return std::less<const ZelRep*>()(rep, o.rep);
  if (imposed != o.imposed) return imposed < o.imposed;
  if (imposed && imposedFirst != o.imposedFirst) return imposedFirst < o.imposedFirst;
  if (imposed && imposedSecond != o.imposedSecond) return imposedSecond < o.imposedSecond;
  if (baked != o.baked) return baked < o.baked;
  if (baked) return std::memcmp(bake, o.bake, sizeof(bake)) < 0;
  return false;
}

SceneMeshes::SceneMeshes(const ZelColorMap* colourMap, float unitFactor)
    : colourMap_(colourMap), unitFactor_(unitFactor) {
  if (!colourMap_) {
    ownMap_ = new ZelColorMap;
    colourMap_ = ownMap_;
  }
}

SceneMeshes::~SceneMeshes() {
  // Only the map made by the constructor is released; a colour map passed in stays the caller's.
  if (ownMap_) ownMap_->Release();
}

bool SceneMeshes::Build(ZelRep** reps, int count) {
  // Build works in two passes. The first walks the reps with an explicit stack, makes a node per
  // bag and records the drawable reps as leaves with their mesh keys. The second decides, once the
  // number of uses of each key is known, which leaves of a bag are merged into one mesh and which
  // get nodes of their own. False means that the node limit was reached or memory ran out, and
  // nodes_ may then be partly filled.
  try {
    nodes_.clear();
    nodes_.emplace_back();
    // This reference holds only until nodes_ grows; the walk below therefore addresses nodes by
    // index.
    Node& root = nodes_[0];
    const float f = unitFactor_;
    root.matrix = Zel4x4Matrix(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0),
                               ZelMathVectorf(0, 0, f), ZelMathVectorf(0, 0, 0));
    if (f != 1.0f) {
      root.hasPlacement = true;
      for (float& s : root.placement.scale) s = f;
    }
    // A rep still to be visited with the state it inherits. Items are copied, so what one child
    // changes does not reach its siblings. bake means something only when baked is true,
    // imposedSet only when imposed is.
    struct Item {
      ZelRep* rep;
      int parent;
      bool imposed;
      ZelGraphicAttributeSet imposedSet;
      bool baked;
      Zel4x4Matrix bake;
    };
    std::vector<Item> todo;
    struct Leaf {
      int parent;
      MeshKey key;
    };
    std::vector<Leaf> leaves;
    std::map<MeshKey, int> uses;
    // Pushed from last to first because the stack hands back the newest item first; reps 0, 1, 2
    // are thus visited in that order. A null array counts as empty.
    for (int i = (reps ? count : 0) - 1; i >= 0; --i) {
      if (!reps[i]) continue;
      if (reps[i]->IsAKindOf(ZelPmxRep::MetaObject()))
        static_cast<ZelPmxRep*>(reps[i])->PrepareChildren();
      todo.push_back(Item{reps[i], 0, false, ZelGraphicAttributeSet(), false, Zel4x4Matrix()});
    }
    while (!todo.empty()) {
      Item item = todo.back();
      todo.pop_back();
      ZelRep* rep = item.rep;
      // A no-show rep ends the walk here, so its whole subtree is left out.
      if (!rep || rep->GetGraphicAttributeSet().IsNoShow()) continue;
      // The outermost imposing rep wins: once a colour is imposed, deeper reps cannot replace it.
      if (!item.imposed && Imposes(*rep)) {
        item.imposed = true;
        item.imposedSet = rep->GetGraphicAttributeSet();
      }
      if (rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
        Zel3DLodRep* lod = static_cast<Zel3DLodRep*>(rep);
        // The first level takes the place of the level-of-detail rep under the same parent, with
        // the colour state inherited so far. Without a first level nothing is shown.
        if (lod->GetNumberOfLevels() > 0 && lod->GetLevel(0)) {
          item.rep = lod->GetLevel(0);
          todo.push_back(item);
        }
        continue;
      }
      if (rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
        if (nodes_.size() >= kMaxNodes) return false;
        const int index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        nodes_[static_cast<size_t>(item.parent)].children.push_back(index);
        if (rep->IsAKindOf(ZelPmxRep::MetaObject()))
          static_cast<ZelPmxRep*>(rep)->PrepareChildren();
        Zel3DBagRep* bag = static_cast<Zel3DBagRep*>(rep);
        Item child = item;
        child.parent = index;
        // Three cases: below a skewed placement the matrix joins the bake; a matrix that splits
        // into translation, rotation and scale goes on the node; otherwise a bake starts here.
        // From then on the nodes further down carry no placement, since their geometry holds it
        // already.
        if (const Zel4x4Matrix* m = bag->GetMatrix()) {
          Placement placement;
          if (item.baked) {
            // The bag's matrix first, then the skewed placement above it.
            child.bake = *m * item.bake;
          } else if (DecomposePlacement(*m, &placement)) {
            Node& node = nodes_[static_cast<size_t>(index)];
            node.hasPlacement = !placement.IsIdentity();
            node.placement = placement;
            node.matrix = *m;
          } else {
            child.baked = true;
            child.bake = *m;
          }
        }
        for (int i = bag->GetNumberOfChildren() - 1; i >= 0; --i) {
          if (!bag->GetChild(i)) continue;
          child.rep = bag->GetChild(i);
          todo.push_back(child);
        }
        continue;
      }
      MeshKey key;
      key.rep = rep;
      key.imposed = item.imposed;
      key.imposedFirst = item.imposed ? item.imposedSet.firstWord : 0;
      key.imposedSecond = item.imposed ? item.imposedSet.secondWord : 0;
      // An accumulated matrix that comes out as identity is dropped from the key, so such a use
      // shares its mesh with the unbaked uses of the rep. Unused key fields are zeroed to give
      // equal keys equal contents.
      key.baked = item.baked && !item.bake.IsIdentity();
      std::memset(key.bake, 0, sizeof(key.bake));
      if (key.baked) std::memcpy(key.bake, item.bake.GetValues(), sizeof(key.bake));
      leaves.push_back(Leaf{item.parent, key});
      ++uses[key];
    }
    // The reps of a bag make one mesh on its node when every use of them is
    // in bags of the same content (a bag shown once, or a bag shared whole);
    // a rep that bags of different content share gets a node of its own in
    // each, all holding one mesh.
    std::vector<std::vector<MeshKey>> contents(nodes_.size());
    for (const Leaf& leaf : leaves) contents[static_cast<size_t>(leaf.parent)].push_back(leaf.key);
    std::map<std::vector<MeshKey>, int> bagsWithContent;
    for (const auto& content : contents)
      if (!content.empty()) ++bagsWithContent[content];
    std::map<std::vector<MeshKey>, int> mergedMeshes;
    // Fixed before the loop because the loop appends nodes, which hold a mesh already and have no
    // entry in contents.
    const size_t bagNodes = contents.size();
    for (size_t node = 0; node < bagNodes; ++node) {
      const std::vector<MeshKey>& content = contents[node];
      if (content.empty()) continue;
      const int bags = bagsWithContent[content];
      std::map<MeshKey, int> inContent;
      for (const MeshKey& key : content) ++inContent[key];
      std::vector<MeshKey> merged;
      for (const MeshKey& key : content) {
        // Two bags holding [A, B] and a third holding [A] give uses[A] = 3 and uses[B] = 2. For
        // [A, B], bags is 2 and each key occurs once, so B (2 == 2) is merged and A (3 != 2) gets
        // a node of its own. For [A], 3 != 1 also gives A its own node, and all three of those
        // nodes refer to one mesh.
        if (uses[key] == bags * inContent[key]) {
          merged.push_back(key);
          continue;
        }
        if (nodes_.size() >= kMaxNodes) return false;
        const int index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        nodes_[node].children.push_back(index);
        nodes_[static_cast<size_t>(index)].mesh = MeshFor(key);
      }
      if (merged.empty()) continue;
      // Nodes with the same merged list refer to one mesh, so a bag shown many times adds its
      // geometry once.
      auto found = mergedMeshes.find(merged);
      if (found == mergedMeshes.end()) {
        found = mergedMeshes.emplace(merged, static_cast<int>(meshes_.size())).first;
        meshes_.push_back(merged);
      }
      nodes_[node].mesh = found->second;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int SceneMeshes::MeshFor(const MeshKey& key) {
  // Makes a mesh of a single key on first request and returns the same index afterwards.
  auto found = meshIndex_.find(key);
  if (found != meshIndex_.end()) return found->second;
  const int index = static_cast<int>(meshes_.size());
  meshes_.emplace_back(1, key);
  meshIndex_.emplace(key, index);
  return index;
}

ZelRGBA SceneMeshes::ResolveColour(const ZelGraphicAttributeSet& set) const {
  ZelRGBA c;
  // An explicit colour is taken as it is with its alpha. An indexed one goes through the colour
  // map and gets its alpha from the transparency flag alone.
  if (set.GetColorIndex() == ZelGraphicAttributeSet::kRGBAColorIndex) {
    c.r = static_cast<unsigned char>(set.GetRed());
    c.g = static_cast<unsigned char>(set.GetGreen());
    c.b = static_cast<unsigned char>(set.GetBlue());
    c.a = static_cast<unsigned char>(set.GetAlpha());
    return c;
  }
  float r = 0, g = 0, b = 0;
  if (colourMap_) colourMap_->GetColor(set.GetColorIndex(), &r, &g, &b);
  auto byte = [](float v) {
    // A NaN fails v > 0 and becomes 0. In between the value is rounded: 0.5 gives 127.5 and so
    // 128.
    if (!(v > 0)) return static_cast<unsigned char>(0);
    if (v >= 1) return static_cast<unsigned char>(255);
    return static_cast<unsigned char>(std::lround(v * 255.0f));
  };
  c.r = byte(r);
  c.g = byte(g);
  c.b = byte(b);
  c.a = set.IsTransparent() ? kFlaggedAlpha : 255;
  return c;
}

int SceneMeshes::MaterialFor(const ZelGraphicAttributeSet& set, bool doubleSided, bool unlit,
                             int texture) {
  Material m;
  m.colour = ResolveColour(set);
  m.doubleSided = doubleSided;
  m.unlit = unlit;
  m.texture = texture;
  // The material packed into 64 bits: four colour bytes on top, double-sided in bit 31, unlit in
  // bit 30, and texture + 1 below, so that no texture (-1) is 0. Opaque red, double-sided, lit and
  // untextured is 0xFF0000FF80000000.
  const uint64_t key = (uint64_t(m.colour.r) << 56) | (uint64_t(m.colour.g) << 48) |
                       (uint64_t(m.colour.b) << 40) | (uint64_t(m.colour.a) << 32) |
                       (uint64_t(doubleSided) << 31) | (uint64_t(unlit) << 30) |
                       (uint64_t(texture + 1) & 0x3fffffffu);
  auto found = materialIndex_.find(key);
  if (found != materialIndex_.end()) return found->second;
  const int index = static_cast<int>(materials_.size());
  materials_.push_back(m);
  materialIndex_.emplace(key, index);
  return index;
}

int SceneMeshes::TextureFor(const ZelGraphicMaterial& material) {
  // Returns an index into textures_, or -1 for a material without a usable image. The image is
  // found first, then the pair of image and wrap modes, so one image with two wrappings gives two
  // textures and is stored once.
  const ZelTexturePixelImage* image = material.GetTextureImage();
  if (!UsableImage(image)) return -1;
  int imageIndex = -1;
  // The pointer lookup saves hashing the pixels again. images_ keeps plain pointers, so the images
  // must outlive this object's use of them.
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
      images_.push_back(image);
      imageByContent_.emplace(hash, imageIndex);
    }
    imageByObject_.emplace(image, imageIndex);
  }
  Texture t;
  t.image = imageIndex;
  t.wrapS = material.GetTextureWrapping(0) ? 1 : 0;
  t.wrapT = material.GetTextureWrapping(1) ? 1 : 0;
  // Image number above two wrap bits: image 3 wrapped in s only is 3 * 4 + 2 = 14.
  const uint64_t key = (uint64_t(imageIndex) << 2) | (uint64_t(t.wrapS) << 1) | uint64_t(t.wrapT);
  auto found = textureIndex_.find(key);
  if (found != textureIndex_.end()) return found->second;
  const int index = static_cast<int>(textures_.size());
  textures_.push_back(t);
  textureIndex_.emplace(key, index);
  return index;
}

// ---------------------------------------------------------------------------
// Mesh generation

class SceneMeshes::Generator {
 public:
  // Turns one mesh key into primitives. `used` counts the entries of `out` in use and is shared by
  // the generators of one mesh, which is how several reps end up in the same primitives. The key
  // is held by reference and must outlive the generator.
  Generator(SceneMeshes& scene, const MeshKey& key, std::vector<MeshPrimitive>& out, size_t& used)
      : scene_(scene), key_(key), out_(out), used_(used) {
    if (key.baked) {
      bake_ = Zel4x4Matrix(key.bake);
      flip_ = bake_.IsMirroring() != 0;
    }
  }

  void Run() {
    const ZelRep* rep = key_.rep;
    // Not part of the else chain below: a rep that is both a surface and a geometry rep gives its
    // faces and edges first and its elements after them.
    if (rep->IsAKindOf(ZelSurfacicRep::MetaObject())) {
      Surface(static_cast<const ZelSurfacicRep*>(rep));
    }
    if (rep->IsAKindOf(ZelGeomRep::MetaObject())) {
      const ZelGeomRep* g = static_cast<const ZelGeomRep*>(rep);
      const ZelGraphicAttributeSet edges = EdgeSet();
      for (int type : kElementTypes)
        for (int i = 0; i < g->GeomNumberOfElt(type); ++i)
          Primitive(g->GeomElt(type, i), 0, edges, rep->GetGraphicAttributeSet());
    } else if (rep->IsAKindOf(Zel3DCurveRep::MetaObject())) {
      const Zel3DCurveRep* c = static_cast<const Zel3DCurveRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), 0, RepSet(), RepSet());
    } else if (rep->IsAKindOf(Zel3DCurvedPipeRep::MetaObject())) {
      const Zel3DCurvedPipeRep* c = static_cast<const Zel3DCurvedPipeRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), 0, RepSet(), RepSet());
    } else if (rep->IsAKindOf(Zel3DCylinderRep::MetaObject())) {
      const Zel3DCylinderRep* c = static_cast<const Zel3DCylinderRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i)
        Primitive(c->GetPrimitive(i), c->GetRadius(i), RepSet(), RepSet());
    } else if (rep->IsAKindOf(Zel3DCustomRep::MetaObject())) {
      const Zel3DCustomRep* c = static_cast<const Zel3DCustomRep*>(rep);
      for (int i = 0; i < c->GetNumberOfPrimitives(); ++i) {
        // A primitive without an attribute set of its own takes the rep's. The set is passed twice
        // because an imposed colour replaces the colour, while the face type is still read from
        // the set before that.
        const ZelGraphicAttributeSet* own = c->GetPrimitiveAttribut(i);
        ZelGraphicAttributeSet set = own ? *own : rep->GetGraphicAttributeSet();
        Primitive(c->GetPrimitive(i), 0, Colour(set), set);
      }
    } else if (rep->IsAKindOf(Zel3DLineRep::MetaObject())) {
      Primitive(static_cast<const Zel3DLineRep*>(rep)->GetPrimitive(), 0, RepSet(), RepSet());
    } else if (rep->IsAKindOf(Zel3DPointRep::MetaObject())) {
      Primitive(static_cast<const Zel3DPointRep*>(rep)->GetPrimitive(), 0, RepSet(), RepSet());
    }
  }

 private:
  // The colour that applies to an element whose own colour is `own`.
  ZelGraphicAttributeSet Colour(const ZelGraphicAttributeSet& own) const {
    if (key_.imposed) return ZelGraphicAttributeSet(key_.imposedFirst, key_.imposedSecond);
    return own;
  }
  ZelGraphicAttributeSet RepSet() const { return Colour(key_.rep->GetGraphicAttributeSet()); }
  ZelGraphicAttributeSet EdgeSet() const {
    // Edges get the fixed edge colour, not the rep's, unless a colour is imposed.
    ZelGraphicAttributeSet edges;
    edges.SetColorIndex(kEdgeColourIndex);
    edges.SetTransparent(0);
    return Colour(edges);
  }

  // The primitive of one mode and material, created on first use.
  MeshPrimitive& Target(int mode, int material) {
    // Entries from used_ on may be left over from an earlier mesh and are cleared before reuse.
    // The returned reference is good until the next call, since emplace_back may move the vector's
    // elements.
    for (size_t i = 0; i < used_; ++i)
      if (out_[i].mode == mode && out_[i].material == material) return out_[i];
    if (used_ == out_.size()) out_.emplace_back();
    MeshPrimitive& p = out_[used_++];
    p.Clear();
    p.mode = mode;
    p.material = material;
    return p;
  }

  void Place(const float* in, float* out) const {
    // Cleaned before the product so that a NaN does not spread to the other coordinates, and after
    // it because large values can overflow.
    ZelMathPointf p(Finite(in[0]), Finite(in[1]), Finite(in[2]));
    if (key_.baked) bake_.multiply(p);
    out[0] = Finite(p.x);
    out[1] = Finite(p.y);
    out[2] = Finite(p.z);
  }

  void PushPosition(MeshPrimitive& p, const float* xyz) {
    float q[3];
    if (key_.baked) {
      Place(xyz, q);
    } else {
      q[0] = Finite(xyz[0]);
      q[1] = Finite(xyz[1]);
      q[2] = Finite(xyz[2]);
    }
    p.positions.push_back(q[0]);
    p.positions.push_back(q[1]);
    p.positions.push_back(q[2]);
  }

  void PushNormal(MeshPrimitive& p, const float* n) {
    float m[3] = {n[0], n[1], n[2]};
    if (key_.baked) bake_.multiplyNormals(m, 1);
    // Normals from the builder are unit already (and finite): kept as they are.
    const float squared = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    // A normal such as (0, 0, 2) has squared length 4 and is scaled to (0, 0, 1). The negated test
    // sends NaN the same way, where UnitNormal turns it into (0, 0, 1).
    if (!(std::fabs(squared - 1.0f) < 1e-6f)) {
      float u[3];
      UnitNormal(m, u);
      std::memcpy(m, u, sizeof(m));
    }
    p.normals.push_back(m[0]);
    p.normals.push_back(m[1]);
    p.normals.push_back(m[2]);
  }

  // --- faces -------------------------------------------------------------

  struct TexMap {
    bool on = false;
    int axisS = 0, axisT = 1;
    float origin[3] = {0, 0, 0};
    float size = 0;
  };

  // The default texture mapping of a rep: the largest extent of its box
  // gives s from 0 to 1, the second largest t at the same scale.
  TexMap DefaultMapping(const ZelSurfacicRep* s) const {
    TexMap map;
    map.on = true;
    // Starting with lo above hi marks an axis with no finite value yet; below, such an axis gets
    // extent 0 and origin 0.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto add = [&](const float* v, int floats) {
      for (int i = 0; v && i + 2 < floats; i += 3)
        for (int k = 0; k < 3; ++k)
          if (std::isfinite(v[i + k])) {
            lo[k] = std::min(lo[k], double(v[i + k]));
            hi[k] = std::max(hi[k], double(v[i + k]));
          }
    };
    if (const ZelVizVertexBuffer* b = s->GetVertexBuffer())
      add(b->GetVertices(), 3 * b->GetVertexCount());
    for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* f = s->GeomFace(i);
      if (!f || !f->IsAKindOf(Zel3DFaceGP::MetaObject())) continue;
      const Zel3DFaceGP* face = static_cast<const Zel3DFaceGP*>(f);
      if (face->GetVertexBuffer()) continue;
      int flags, vc, nc, tc, sc, fc;
      const float *v, *n;
      const int *t, *st, *sv, *fa, *fv;
      face->Get(flags, v, vc, n, nc, t, tc, st, sc, sv, fa, fc, fv);
      add(v, vc);
    }
    double size[3];
    for (int k = 0; k < 3; ++k) {
      size[k] = hi[k] >= lo[k] ? hi[k] - lo[k] : 0;
      map.origin[k] = hi[k] >= lo[k] ? static_cast<float>(lo[k]) : 0.0f;
    }
    // For a box of 4 x 1 x 2 the order is x, z, y: s is (x - xmin) / 4 and t is (z - zmin) / 4,
    // which runs from 0 to 0.5. The stable sort keeps equal extents in x, y, z order.
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int b) { return size[a] > size[b]; });
    map.axisS = order[0];
    map.axisT = order[1];
    map.size = static_cast<float>(size[order[0]]);
    return map;
  }

  void PushTexcoord(MeshPrimitive& p, const float* xyz, const float* own) {
    // The face's own coordinates win over the default mapping. xyz is the position before any
    // bake, the same space as the box in map_; with a box of no extent both values stay 0.
    float u = 0, v = 0;
    if (own) {
      u = Finite(own[0]);
      v = Finite(own[1]);
    } else if (map_.size > 0) {
      u = (Finite(xyz[map_.axisS]) - map_.origin[map_.axisS]) / map_.size;
      v = (Finite(xyz[map_.axisT]) - map_.origin[map_.axisT]) / map_.size;
    }
    // VRML's t grows upwards from the image's bottom row; glTF's v downwards
    // from its top row.
    p.texcoords.push_back(Finite(u));
    p.texcoords.push_back(Finite(1.0f - v));
  }

  // Vertex numbers given to the entries of one vertex array in the current
  // primitive: valid where `stamp` equals `current`. Stamps only grow, so a
  // new Begin forgets every earlier number without clearing.
  struct Remap {
    struct Slot {
      uint32_t stamp = 0, index = 0;
    };
    std::vector<Slot> slots;
    uint32_t current = 0;
    size_t Size() const { return slots.size(); }
    void Begin(size_t entries) {
      if (slots.size() < entries) slots.resize(entries);
      ++current;
    }
  };

  static constexpr int kNoNormals = 0, kPerVertex = 1, kOneNormal = 2;

  uint32_t Vertex(MeshPrimitive& p, Remap& remap, const float* vertices, const float* normals,
                  int normalMode, const float* ownTexcoords, int offset) {
    // Offsets count floats, three per vertex: offset 6 is vertex 2. With directBase_ set, the
    // buffer's vertices are in the primitive already and only the number is worked out.
    const size_t i = static_cast<size_t>(offset / 3);
    if (directBase_ >= 0) return static_cast<uint32_t>(directBase_ + static_cast<long long>(i));
    Remap::Slot& slot = remap.slots[i];
    // A vertex seen since the last Begin is reused, so triangles sharing it share its entry in the
    // output.
    if (slot.stamp == remap.current) return slot.index;
    const uint32_t index = static_cast<uint32_t>(p.VertexCount());
    PushPosition(p, vertices + offset);
    if (normalMode == kPerVertex) {
      PushNormal(p, normals + offset);
    } else if (normalMode == kOneNormal) {
      PushNormal(p, normals);
    } else {
      // A zero normal is the starting sum that ComputeNormals adds to; computed_ remembers which
      // vertices need it.
      p.normals.insert(p.normals.end(), {0.0f, 0.0f, 0.0f});
      computed_.push_back(index);
    }
    if (textured_)
      PushTexcoord(p, vertices + offset, ownTexcoords ? ownTexcoords + 2 * i : nullptr);
    slot.stamp = remap.current;
    slot.index = index;
    return index;
  }

  // Room for `more` elements, growing geometrically (faces come one by one).
  template <class T>
  static void Grow(std::vector<T>& v, size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
  }

  // The triangles of one face; `shared` when its vertex array is the rep's
  // buffer, whose vertex numbers were begun for this primitive already.
  void Face(const Zel3DBoundingGP* face, MeshPrimitive& p, bool shared) {
    int flags = 0, vertexCount = 0, normalCount = 0, triangleCount = 0, stripCount = 0,
        fanCount = 0;
    const float *vertices = nullptr, *normals = nullptr;
    const int *triangles = nullptr, *strips = nullptr, *stripCounts = nullptr, *fans = nullptr,
              *fanCounts = nullptr;
    face->Get(flags, vertices, vertexCount, normals, normalCount, triangles, triangleCount, strips,
              stripCount, stripCounts, fans, fanCount, fanCounts);
    if (vertices && vertexCount >= 3) {
      const int entries = vertexCount / 3;
      int normalMode = kNoNormals;
      // Counts are in floats. With 4 vertices (vertexCount 12), 12 normal floats or more mean one
      // normal per vertex, 3 to 11 mean that the first normal serves the whole face, and fewer
      // leave the normals to ComputeNormals.
      if (normals && normalCount >= 3 * entries)
        normalMode = kPerVertex;
      else if (normals && normalCount >= 3)
        normalMode = kOneNormal;
      const float* ownTexcoords = nullptr;
      if (textured_ && face->IsAKindOf(Zel3DFaceGP::MetaObject())) {
        const std::vector<float>& tc = static_cast<const Zel3DFaceGP*>(face)->GetTextureCoords();
        // Too few coordinates for the vertices count as none, and the default mapping takes over.
        if (!tc.empty() && tc.size() >= 2 * static_cast<size_t>(entries)) ownTexcoords = tc.data();
      }
      Remap& remap = shared ? sharedRemap_ : localRemap_;
      // A face with its own vertex array numbers its vertices afresh, so equal offsets in two
      // faces stay two vertices. A shared face keeps the numbers of the faces before it.
      if (!shared || remap.Size() < static_cast<size_t>(entries)) {
        // A shared face never grows the buffer; anything else starts afresh.
        remap.Begin(static_cast<size_t>(entries));
      }
      Grow(p.positions, 3 * static_cast<size_t>(entries));
      Grow(p.normals, 3 * static_cast<size_t>(entries));
      Grow(p.indices, 3 * static_cast<size_t>(std::max(0, triangleCount)));
      const size_t firstIndex = p.indices.size();
      const uint32_t firstVertex = static_cast<uint32_t>(p.VertexCount());
      computed_.clear();
      auto triangle = [&](int a, int b, int c) {
        // A triangle is dropped whole when one of its offsets is negative, past the last vertex or
        // not a multiple of 3; with vertexCount 12 the valid offsets are 0, 3, 6 and 9. The check
        // comes before Vertex, so a dropped triangle adds no vertices.
        for (int o : {a, b, c})
          if (o < 0 || o > vertexCount - 3 || o % 3 != 0) return;
        uint32_t ia = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, a);
        uint32_t ib = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, b);
        uint32_t ic = Vertex(p, remap, vertices, normals, normalMode, ownTexcoords, c);
        // A mirroring bake reverses the sense of the triangle; swapping two corners restores it.
        if (flip_) std::swap(ib, ic);
        p.indices.push_back(ia);
        p.indices.push_back(ib);
        p.indices.push_back(ic);
      };
      ZelForEachTriangle(triangles, triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                         fanCounts, triangle);
      if (!computed_.empty()) ComputeNormals(p, firstIndex, firstVertex);
    }
    // Clear gets the arrays that Get gave for a curved pipe, so it has to stay behind the last
    // read of them. It also runs when the vertex check above failed.
    if (face->IsAKindOf(Zel3DCurvedPipeGP::MetaObject()))
      Zel3DBoundingGP::Clear(flags, vertices, vertexCount, normals, normalCount, triangles,
                             triangleCount, strips, stripCount, stripCounts, fans, fanCount,
                             fanCounts);
  }

  // Normals of the vertices that had none: the sum of the normals of their
  // triangles (area-weighted), made unit.
  // Only the vertices from `firstVertex` on (those of this face) take part.
  void ComputeNormals(MeshPrimitive& p, size_t firstIndex, uint32_t firstVertex) {
    // The cross product is as long as twice the triangle's area, so adding it unscaled weights by
    // area: (0, 0, 0), (2, 0, 0), (0, 2, 0) gives (0, 0, 4). Positions are already baked and
    // indices already flipped, so the sums need no further transformation.
    for (size_t t = firstIndex; t + 2 < p.indices.size(); t += 3) {
      const float* a = &p.positions[3 * size_t(p.indices[t])];
      const float* b = &p.positions[3 * size_t(p.indices[t + 1])];
      const float* c = &p.positions[3 * size_t(p.indices[t + 2])];
      double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                     u[0] * v[1] - u[1] * v[0]};
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t vertex = p.indices[t + k];
        if (vertex < firstVertex) continue;
        for (size_t j = 0; j < 3; ++j)
          p.normals[3 * size_t(vertex) + j] += static_cast<float>(n[j]);
      }
    }
    for (uint32_t i : computed_) {
      float* n = &p.normals[3 * size_t(i)];
      float u[3];
      UnitNormal(n, u);
      std::memcpy(n, u, sizeof(u));
    }
    computed_.clear();
  }

  void Surface(const ZelSurfacicRep* s) {
    // Sets up the texture state, sorts the visible faces by material, emits them straight from the
    // shared buffer or material by material, then the other primitives and the edges. textured_
    // and map_ must be set before the first Face call, since Vertex reads them.
    const ZelGraphicMaterial* gm = s->GetGraphicMaterial();
    int texture = gm ? scene_.TextureFor(*gm) : -1;
    textured_ = texture >= 0;
    if (textured_) map_ = DefaultMapping(s);
    const ZelVizVertexBuffer* buffer = s->GetVertexBuffer();
    // Faces by material, in order of first use; faces over the rep's shared
    // buffer keep their shared vertices within one material.
    struct Entry {
      int material;
      int face;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(std::max(0, s->GeomNumberOfFaces())));
    std::vector<int> materialOrder;
    for (int i = 0; i < s->GeomNumberOfFaces(); ++i) {
      const ZelGraphicPrimitive* f = s->GeomFace(i);
      if (!f) continue;
      const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(i);
      if (own && own->IsNoShow()) continue;
      const ZelGraphicAttributeSet base = own ? *own : s->GetGraphicAttributeSet();
      // -1 marks a primitive that is not a face; it waits for the last pass over entries.
      int material = -1;
      if (f->IsAKindOf(Zel3DBoundingGP::MetaObject())) material = FaceMaterial(base, texture);
      entries.push_back(Entry{material, i});
      if (material >= 0 &&
          std::find(materialOrder.begin(), materialOrder.end(), material) == materialOrder.end())
        materialOrder.push_back(material);
    }
    auto sharesBuffer = [&](const ZelGraphicPrimitive* f) {
      return buffer && f->IsAKindOf(Zel3DFaceGP::MetaObject()) &&
             static_cast<const Zel3DFaceGP*>(f)->GetVertexBuffer() == buffer;
    };
    // One colour over the rep's buffer (the common case): the buffer's
    // vertices are the primitive's, in their order, without renumbering.
    bool whole = buffer && materialOrder.size() == 1 && buffer->GetVertexCount() > 0 &&
                 buffer->GetNormalCount() == buffer->GetVertexCount();
    // One face with vertices of its own is enough to rule out the direct path, because its offsets
    // would be taken for offsets into the buffer.
    for (const Entry& e : entries)
      if (whole && e.material >= 0 && !sharesBuffer(s->GeomFace(e.face))) whole = false;
    if (whole) {
      MeshPrimitive& p = Target(kModeTriangles, materialOrder[0]);
      const size_t n = static_cast<size_t>(buffer->GetVertexCount());
      // Non-negative during this block, it makes Vertex return base plus buffer index: with 100
      // vertices already in the primitive, buffer vertex 5 is 105.
      directBase_ = static_cast<long long>(p.VertexCount());
      Grow(p.positions, 3 * n);
      Grow(p.normals, 3 * n);
      if (textured_) Grow(p.texcoords, 2 * n);
      const float* v = buffer->GetVertices();
      const float* normals = buffer->GetNormals();
      for (size_t i = 0; i < n; ++i) {
        PushPosition(p, v + 3 * i);
        PushNormal(p, normals + 3 * i);
        if (textured_) PushTexcoord(p, v + 3 * i, nullptr);
      }
      for (const Entry& e : entries)
        if (e.material >= 0)
          Face(static_cast<const Zel3DBoundingGP*>(s->GeomFace(e.face)), p, true);
      // Back to -1, or later faces with their own arrays would be numbered as buffer vertices. The
      // emptied materialOrder makes the loop below skip the faces just written.
      directBase_ = -1;
      materialOrder.clear();
    }
    for (int material : materialOrder) {
      MeshPrimitive& p = Target(kModeTriangles, material);
      bool sharedOpen = false;
      for (const Entry& e : entries) {
        if (e.material != material) continue;
        const ZelGraphicPrimitive* f = s->GeomFace(e.face);
        const bool shared = sharesBuffer(f);
        if (shared && !sharedOpen) {
          // Begun once per material: vertex numbers belong to one primitive, so those given for
          // the previous material would point to wrong vertices here.
          sharedRemap_.Begin(static_cast<size_t>(buffer->GetVertexCount()));
          sharedOpen = true;
        }
        Face(static_cast<const Zel3DBoundingGP*>(f), p, shared);
      }
    }
    // Primitives that are not faces (lines among faces, say) follow.
    for (const Entry& e : entries)
      if (e.material < 0) {
        const ZelGraphicAttributeSet* own = s->GeomFaceAttribut(e.face);
        ZelGraphicAttributeSet base = own ? *own : s->GetGraphicAttributeSet();
        Primitive(s->GeomFace(e.face), 0, Colour(base), base);
      }
    textured_ = false;
    const ZelGraphicAttributeSet edges = EdgeSet();
    for (int i = 0; i < s->GeomNumberOfEdges(); ++i)
      Primitive(s->GeomEdge(i), 0, edges, s->GetGraphicAttributeSet());
  }

  int FaceMaterial(const ZelGraphicAttributeSet& own, int texture) {
    const ZelGraphicAttributeSet colour = Colour(own);
    // The sidedness comes from the set before any imposed colour: imposing changes the colour and
    // not whether the face counts as part of a closed solid.
    const bool doubleSided = own.GetType() != kClosedSolidType;
    return scene_.MaterialFor(colour, doubleSided, false, texture);
  }

  // --- other primitives -------------------------------------------------

  void Segment(MeshPrimitive& p, const float* a, const float* b) {
    // Line primitives get no indices here: two consecutive positions are one segment.
    PushPosition(p, a);
    PushPosition(p, b);
  }

  void Polyline(MeshPrimitive& p, const float* points, int count, bool closed) {
    // n points give n - 1 segments, and a closed line one more: 4 points give 4. A loop of 2
    // points is not closed, since that would draw its segment twice.
    for (int i = 0; points && i + 1 < count; ++i) Segment(p, points + 3 * i, points + 3 * i + 3);
    if (closed && points && count > 2) Segment(p, points + 3 * (count - 1), points);
  }

  void Polyline2D(MeshPrimitive& p, const float* xy, int count) {
    for (int i = 0; xy && i + 1 < count; ++i) {
      float a[3] = {xy[2 * i], xy[2 * i + 1], 0};
      float b[3] = {xy[2 * i + 2], xy[2 * i + 3], 0};
      Segment(p, a, b);
    }
  }

  void Cylinder(const Zel3DCylinderGP& c, float radius, const ZelGraphicAttributeSet& colour,
                const ZelGraphicAttributeSet& own) {
    std::vector<float>& t = scratch_;
    ZelTessellateCylinder(c, radius, kCylinderSides, t);
    // Nine floats make a triangle. With fewer there is nothing to draw, and the return comes
    // before Target so that no empty primitive is made.
    if (t.size() < 9) return;
    float first[3], second[3], third[3], origin[3], height = 0;
    c.Get(first, second, third, height, origin);
    double axis[3] = {first[0], first[1], first[2]};
    Normalize3(axis);
    MeshPrimitive& p = Target(
        kModeTriangles, scene_.MaterialFor(colour, own.GetType() != kClosedSolidType, false, -1));
    for (size_t i = 0; i + 8 < t.size(); i += 9) {
      const float* v[3] = {&t[i], &t[i + 3], &t[i + 6]};
      double u1[3], u2[3], n[3];
      for (int k = 0; k < 3; ++k) {
        u1[k] = double(v[1][k]) - v[0][k];
        u2[k] = double(v[2][k]) - v[0][k];
      }
      n[0] = u1[1] * u2[2] - u1[2] * u2[1];
      n[1] = u1[2] * u2[0] - u1[0] * u2[2];
      n[2] = u1[0] * u2[1] - u1[1] * u2[0];
      Normalize3(n);
      // The absolute value accepts both ends, whose normals point opposite ways along the axis.
      const bool cap = std::fabs(n[0] * axis[0] + n[1] * axis[1] + n[2] * axis[2]) > kCapCosine;
      // Each triangle brings three vertices of its own, as rim points need a different normal on
      // the cap and on the side.
      const uint32_t base = static_cast<uint32_t>(p.VertexCount());
      for (int k = 0; k < 3; ++k) {
        PushPosition(p, v[k]);
        float normal[3];
        if (cap) {
          for (int j = 0; j < 3; ++j) normal[j] = static_cast<float>(n[j]);
        } else {
          // Radial: the vertex less its projection on the axis.
          double d[3] = {double(v[k][0]) - origin[0], double(v[k][1]) - origin[1],
                         double(v[k][2]) - origin[2]};
          // With the axis along z and the origin at 0, the vertex (3, 4, 10) has along = 10 and
          // normal (3, 4, 0), which PushNormal scales to (0.6, 0.8, 0).
          double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
          for (int j = 0; j < 3; ++j) normal[j] = static_cast<float>(d[j] - along * axis[j]);
        }
        PushNormal(p, normal);
      }
      if (flip_)
        p.indices.insert(p.indices.end(), {base, base + 2, base + 1});
      else
        p.indices.insert(p.indices.end(), {base, base + 1, base + 2});
    }
  }

  // One primitive of any class; `colour` is the colour that applies to it,
  // `own` the attribute set it comes with (for the face type).
  void Primitive(const ZelGraphicPrimitive* prim, float radius,
                 const ZelGraphicAttributeSet& colour, const ZelGraphicAttributeSet& own) {
    if (!prim) return;
    // The order of the tests matters where one class derives from another: the internal smooth
    // edge is tested before Zel3DEdgeGP, so it is left out even if it also counts as an edge. A
    // class that matches no test gives nothing.
    if (prim->IsAKindOf(Zel3DBoundingGP::MetaObject())) {
      MeshPrimitive& p = Target(
          kModeTriangles, scene_.MaterialFor(colour, own.GetType() != kClosedSolidType, false, -1));
      Face(static_cast<const Zel3DBoundingGP*>(prim), p, false);
    } else if (prim->IsAKindOf(Zel3DInternalSmoothEdgeGP::MetaObject())) {
      // not shown
    } else if (prim->IsAKindOf(Zel3DEdgeGP::MetaObject())) {
      ZelGraphicPrimitive *a = nullptr, *b = nullptr;
      const float* points = nullptr;
      const int* offsets = nullptr;
      int count = 0;
      static_cast<const Zel3DEdgeGP*>(prim)->Get(a, b, points, offsets, count);
      MeshPrimitive& p = Target(kModeLines, scene_.MaterialFor(colour, false, true, -1));
      // Offsets index floats in points and are joined in sequence: 0, 6, 3 draws vertex 0 to 2 and
      // vertex 2 to 1.
      for (int i = 0; points && offsets && i + 1 < count; ++i)
        Segment(p, points + offsets[i], points + offsets[i + 1]);
    } else if (prim->IsAKindOf(Zel3DLineGP::MetaObject())) {
      const Zel3DLineGP* l = static_cast<const Zel3DLineGP*>(prim);
      const float* pts = l->GetPoints();
      const int n = l->GetPointCount();
      MeshPrimitive& p = Target(kModeLines, scene_.MaterialFor(colour, false, true, -1));
      if (l->GetLineType() == kLineSegments) {
        // Points are taken in pairs, and an odd one at the end is dropped.
        for (int i = 0; pts && i + 1 < n; i += 2) Segment(p, pts + 3 * i, pts + 3 * i + 3);
      } else if (l->GetLineType() == kLineStrip || l->GetLineType() == kLineLoop) {
        Polyline(p, pts, n, l->GetLineType() == kLineLoop);
      }
    } else if (prim->IsAKindOf(Zel3DPolylineGP::MetaObject())) {
      const Zel3DPolylineGP* l = static_cast<const Zel3DPolylineGP*>(prim);
      MeshPrimitive& p = Target(kModeLines, scene_.MaterialFor(colour, false, true, -1));
      Polyline(p, l->GetPoints(), l->GetPointCount(), false);
    } else if (prim->IsAKindOf(Zel3DMarkerGP::MetaObject())) {
      const Zel3DMarkerGP* m = static_cast<const Zel3DMarkerGP*>(prim);
      MeshPrimitive& p = Target(kModePoints, scene_.MaterialFor(colour, false, true, -1));
      for (int i = 0; m->GetPoints() && i < m->GetPointCount(); ++i)
        PushPosition(p, m->GetPoints() + 3 * i);
    } else if (prim->IsAKindOf(Zel3DCylinderGP::MetaObject())) {
      Cylinder(*static_cast<const Zel3DCylinderGP*>(prim), radius, colour, own);
    } else if (prim->IsAKindOf(Zel2DLineGP::MetaObject())) {
      const Zel2DLineGP* l = static_cast<const Zel2DLineGP*>(prim);
      if (l->GetType() == kConstruction2DLine) return;
      MeshPrimitive& p = Target(kModeLines, scene_.MaterialFor(colour, false, true, -1));
      Polyline2D(p, l->GetPoints(), l->GetPointCount());
    } else if (prim->IsAKindOf(Zel2DGeometricTextGP::MetaObject())) {
      std::vector<float> xy;
      std::vector<int> counts;
      ZelTextStrokes(*static_cast<const Zel2DGeometricTextGP*>(prim), xy, counts);
      if (counts.empty()) return;
      MeshPrimitive& p = Target(kModeLines, scene_.MaterialFor(colour, false, true, -1));
      size_t at = 0;
      // The strokes lie one after the other in xy, two floats per point: counts 3 and 2 put the
      // second stroke at float 6. Strokes are not joined to each other.
      for (int n : counts) {
        Polyline2D(p, xy.data() + at, n);
        at += 2 * static_cast<size_t>(n);
      }
    }
  }

  SceneMeshes& scene_;
  const MeshKey& key_;
  std::vector<MeshPrimitive>& out_;
  size_t& used_;
  Zel4x4Matrix bake_;
  bool flip_ = false;
  bool textured_ = false;
  TexMap map_;
  // sharedRemap_ numbers the vertices of the rep's buffer across faces, localRemap_ those of one
  // face with its own array.
  Remap sharedRemap_, localRemap_;
  // While the whole shared buffer is the primitive's: its first vertex.
  long long directBase_ = -1;
  std::vector<uint32_t> computed_;
  std::vector<float> scratch_;
};

void SceneMeshes::GenerateMesh(int mesh, std::vector<MeshPrimitive>& out) {
  // Materials and textures are registered in the scene as the generators run, so their numbers
  // follow the order in which meshes are generated. An index out of range gives an empty result.
  size_t used = 0;
  if (mesh >= 0 && mesh < MeshCount()) {
    for (const MeshKey& key : meshes_[static_cast<size_t>(mesh)]) {
      Generator generator(*this, key, out, used);
      generator.Run();
    }
  }
  // Drop what stayed empty; keep the filled primitives in first-use order.
  size_t kept = 0;
  for (size_t i = 0; i < used; ++i) {
    MeshPrimitive& p = out[i];
    // Triangles need indices as well: a primitive may hold vertices while all its triangles were
    // dropped.
    const bool empty = p.positions.empty() || (p.mode == kModeTriangles && p.indices.empty());
    if (empty) continue;
    if (kept != i) std::swap(out[kept], p);
    ++kept;
  }
  for (size_t i = kept; i < out.size(); ++i) out[i].Clear();
  out.resize(kept);
}

}  // namespace zel_formats
