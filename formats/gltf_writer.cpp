// ZelSaveGltf: glTF 2.0, binary (.glb) or JSON (.gltf) with an embedded or
// separate buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/format_common.h"
#include "formats/output.h"
#include "formats/save_formats.h"
#include "formats/scene_mesh.h"
#include "platform/material.h"
#include "platform/settings.h"
#include "platform/units.h"
#include "platform/viewer.h"

using nlohmann::json;

namespace zelvrml::formats {
namespace {

// Stored low byte first by PutLe32, so 0x46546c67 comes out as the bytes 67 6c 54 46, the text
// glTF.
constexpr uint32_t kGlbMagic = 0x46546c67u;  // "glTF"
constexpr uint32_t kGlbVersion = 2;
constexpr uint32_t kChunkJson = 0x4e4f534au;  // "JSON"
constexpr uint32_t kChunkBin = 0x004e4942u;   // "BIN\0"
constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kLinear = 9729, kLinearMipmapLinear = 9987;
constexpr int kRepeat = 10497, kClampToEdge = 33071;
// Largest index that an unsigned short accessor may hold: 65535 is the
// primitive restart value.
constexpr uint32_t kMaxShortIndex = 65534;
constexpr const char kUnlitExtension[] = "KHR_materials_unlit";
// Marks the place in the JSON text where the base64 data goes; WriteGltf finds it by search and
// cuts the text there. It has to be free of characters that JSON escapes, or the search would miss
// it.
constexpr const char kBufferPlaceholder[] = "zel-buffer-data-uri-placeholder";
// Nearest plane of the camera, as a part of its focus distance.
constexpr double kNearPerFocus = 1e-3;
constexpr double kDefaultNear = 0.01;
// Farthest plane of an orthographic camera, in metres.
constexpr double kOrthoFar = 1e4;
constexpr double kPi = 3.14159265358979323846;

struct Range {
  float lo[3], hi[3];
};

// Componentwise bounds of tightly packed tuples of at most three values. A NaN compares false and
// leaves the bounds as they are; an empty array gives the start values, with lo above hi.
Range MinMax(const std::vector<float>& v, int components) {
  Range r;
  for (int k = 0; k < components; ++k) {
    r.lo[k] = std::numeric_limits<float>::max();
    // The start for a maximum is the lowest float, -max(); min() is the smallest positive normal
    // one and would hide bounds below zero.
    r.hi[k] = -std::numeric_limits<float>::max();
  }
  for (size_t i = 0; i + size_t(components) <= v.size(); i += size_t(components))
    for (int k = 0; k < components; ++k) {
      r.lo[k] = std::min(r.lo[k], v[i + size_t(k)]);
      r.hi[k] = std::max(r.hi[k], v[i + size_t(k)]);
    }
  return r;
}

json Floats(const float* v, int n) {
  json a = json::array();
  // Widening to double is exact, so the JSON number reads back as the very float in the buffer:
  // 0.1f is written 0.10000000149011612. Rounded bounds could exclude a vertex.
  for (int i = 0; i < n; ++i) a.push_back(static_cast<double>(v[i]));
  return a;
}

// Receives the buffer's bytes: counted while the document is made, written
// in a second pass over the same meshes (so that no copy of the buffer is
// ever held).
class DataSink {
 public:
  virtual ~DataSink() = default;
  virtual bool Append(const void* data, size_t bytes) = 0;
  size_t Size() const { return size_; }
  bool Align4() {
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    // Adds zeros up to the next multiple of 4: a size of 6 gets 2, and a size of 8 gets none,
    // which is what the outer % 4 is for.
    return Append(zeros, (4 - size_ % 4) % 4);
  }

 protected:
  size_t size_ = 0;
};

class CountingSink : public DataSink {
 public:
  bool Append(const void*, size_t bytes) override {
    size_ += bytes;
    return true;
  }
};

class FileSink : public DataSink {
 public:
  explicit FileSink(OutputFile& out) : out_(out) {}
  bool Append(const void* data, size_t bytes) override {
    size_ += bytes;
    return bytes == 0 || out_.Write(data, bytes);
  }

 private:
  OutputFile& out_;
};

// The bytes as base64 text, handed to the file in pieces.
class Base64Sink : public DataSink {
 public:
  explicit Base64Sink(OutputFile& out) : out_(out) {}
  bool Append(const void* data, size_t bytes) override {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Counts raw bytes, not base64 characters: Align4 and the final comparison with the buffer's
    // size work on the decoded data.
    size_ += bytes;
    // Complete the group left over from the last call.
    while (filled_ > 0 && filled_ < 3 && bytes > 0) {
      group_[filled_++] = *p++;
      --bytes;
    }
    if (filled_ == 3) {
      Encode(group_);
      filled_ = 0;
    }
    for (; bytes >= 3; p += 3, bytes -= 3) {
      Encode(p);
      if (used_ + 4 > sizeof(text_) && !Flush()) return false;
    }
    // One or two bytes that make no full group wait in group_ for the next call, so padding signs
    // appear only at the end of the text.
    while (bytes > 0) {
      group_[filled_++] = *p++;
      --bytes;
    }
    return used_ + 4 > sizeof(text_) ? Flush() : true;
  }
  // Has to follow the last Append: it encodes the leftover group and hands over the text still
  // held in text_. One leftover byte, such as 4D, gives "TQ==", two give a single '=', and none
  // gives no padding.
  bool Finish() {
    if (filled_ > 0) {
      const unsigned char last[3] = {group_[0],
                                     static_cast<unsigned char>(filled_ > 1 ? group_[1] : 0), 0};
      Encode(last);
      text_[used_ - 1] = '=';
      if (filled_ == 1) text_[used_ - 2] = '=';
      filled_ = 0;
    }
    return Flush();
  }

 private:
  void Encode(const unsigned char* g) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Three bytes form 24 bits, cut into four 6-bit indices: 4D 61 6E gives 19, 22, 5, 46, which
    // is "TWFu".
    const unsigned v = (unsigned(g[0]) << 16) | (unsigned(g[1]) << 8) | unsigned(g[2]);
    text_[used_++] = kAlphabet[(v >> 18) & 63];
    text_[used_++] = kAlphabet[(v >> 12) & 63];
    text_[used_++] = kAlphabet[(v >> 6) & 63];
    text_[used_++] = kAlphabet[v & 63];
  }
  bool Flush() {
    const bool ok = out_.Write(text_, used_);
    used_ = 0;
    return ok;
  }
  OutputFile& out_;
  char text_[64 * 1024];
  size_t used_ = 0;
  unsigned char group_[3] = {0, 0, 0};
  int filled_ = 0;
};

// Makes the document and the buffer in two passes over the same scene. Build runs first, with a
// CountingSink, and records offsets, sizes and duplicates; WriteData then repeats the same
// sequence of BufferView calls into a real sink. Both go through Primitive, where describing_
// tells the passes apart. The scene must outlive the builder and give the same meshes each time.
class GltfBuilder {
 public:
  explicit GltfBuilder(SceneMeshes& scene) : scene_(scene) {}

  // Keeps the pointer, not a copy, so the array has to live until Build is done. Null or a
  // negative count means no cameras.
  void SetCameras(const ZelSaveCamera* cameras, int count) {
    cameras_ = cameras;
    cameraCount_ = cameras ? std::max(0, count) : 0;
  }
  // Triangles, segments and points of the meshes written (each once).
  const ExpandedCounts& Written() const { return written_; }

  // Size of the buffer that the document describes.
  size_t BufferSize() const { return bufferSize_; }

  // Makes the JSON document (the buffer's entry without its uri) from a
  // first pass over the meshes, counting the buffer's bytes.
  bool Build(ZelViewer* viewer, json* out) {
    // Build is meant to run once per builder: the accessor, view and image lists are moved into
    // the document, and written_ only grows.
    CountingSink counting;
    sink_ = &counting;
    describing_ = true;
    json doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", "ZelVisVRML"}};
    std::vector<MeshPrimitive> primitives, earlier;
    // Index of each scene mesh among the written ones, -1 for a mesh without primitives. If meshes
    // 0 and 2 are equal and 1 is empty, this ends as 0, -1, 0 and duplicate_[2] is set.
    std::vector<int> meshRemap(static_cast<size_t>(scene_.MeshCount()), -1);
    duplicate_.assign(static_cast<size_t>(scene_.MeshCount()), false);
    // Meshes of equal content (the same vertices, indices and materials)
    // are written once: by their content's hash, then compared in full.
    std::multimap<uint64_t, int> byContent;
    json meshes = json::array();
    for (int m = 0; m < scene_.MeshCount(); ++m) {
      scene_.GenerateMesh(m, primitives);
      if (primitives.empty()) continue;
      const uint64_t hash = ContentHash(primitives);
      int same = -1;
      auto range = byContent.equal_range(hash);
      for (auto it = range.first; it != range.second && same < 0; ++it) {
        // The earlier mesh is made again instead of being kept, so the builder holds at most two
        // meshes at a time. The full comparison settles equal hashes of different content.
        scene_.GenerateMesh(it->second, earlier);
        if (SameContent(primitives, earlier)) same = it->second;
      }
      if (same >= 0) {
        meshRemap[static_cast<size_t>(m)] = meshRemap[static_cast<size_t>(same)];
        duplicate_[static_cast<size_t>(m)] = true;
        continue;
      }
      byContent.emplace(hash, m);
      json prims = json::array();
      for (const MeshPrimitive& p : primitives) {
        prims.push_back(Primitive(p));
        Count(p);
      }
      meshRemap[static_cast<size_t>(m)] = static_cast<int>(meshes.size());
      json mesh = {{"primitives", std::move(prims)}};
      const std::string name = scene_.MeshName(m);
      if (!name.empty()) mesh["name"] = name;
      meshes.push_back(std::move(mesh));
    }
    // The images lie behind the meshes in the buffer, so the size can be read only after this
    // call.
    std::vector<int> imageRemap = Images();
    bufferSize_ = counting.Size();
    sink_ = nullptr;

    // Nodes in the scene's order; the camera's node comes last.
    json nodes = json::array();
    for (const Node& n : scene_.Nodes()) {
      json node = json::object();
      if (!n.name.empty()) node["name"] = n.name;
      if (!n.children.empty()) node["children"] = n.children;
      // A node whose mesh came out empty keeps its place and merely gets no mesh, so that the
      // child indices of other nodes stay valid.
      if (n.mesh >= 0 && meshRemap[static_cast<size_t>(n.mesh)] >= 0)
        node["mesh"] = meshRemap[static_cast<size_t>(n.mesh)];
      if (n.hasPlacement) AddPlacement(n.placement, node);
      nodes.push_back(std::move(node));
    }
    // The scene starts at node 0. Camera nodes are added as further roots, outside its transform:
    // with 5 scene nodes and 2 cameras this ends as 0, 5, 6.
    json sceneNodes = json::array({0});
    json cameras = json::array();
    for (int c = 0; c < cameraCount_; ++c) {
      json camera;
      json node = CameraNode(cameras_[c], &camera);
      node["camera"] = cameras.size();
      sceneNodes.push_back(nodes.size());
      nodes.push_back(std::move(node));
      cameras.push_back(std::move(camera));
    }
    // The viewer's viewpoint is used only when SetCameras gave no camera.
    if (viewer && cameraCount_ == 0) {
      json camera;
      json node = CameraNode(viewer->GetMain3DViewpoint(), &camera);
      node["camera"] = 0;
      sceneNodes.push_back(nodes.size());
      nodes.push_back(std::move(node));
      cameras.push_back(std::move(camera));
    }
    if (!cameras.empty()) doc["cameras"] = std::move(cameras);
    doc["scene"] = 0;
    doc["scenes"] = json::array({{{"nodes", std::move(sceneNodes)}}});
    doc["nodes"] = std::move(nodes);
    // The glTF schema allows no empty top-level arrays, so a list without entries is left out; the
    // same goes for the lists below.
    if (!meshes.empty()) doc["meshes"] = std::move(meshes);
    Materials(imageRemap, doc);
    if (!accessors_.empty()) doc["accessors"] = std::move(accessors_);
    if (!bufferViews_.empty()) doc["bufferViews"] = std::move(bufferViews_);
    if (bufferSize_ > 0) doc["buffers"] = json::array({{{"byteLength", bufferSize_}}});
    *out = std::move(doc);
    return true;
  }

  // The second pass: the same meshes and images, their bytes into `sink`.
  // False when a write failed or the bytes differ from the first pass.
  bool WriteData(DataSink& sink) {
    sink_ = &sink;
    describing_ = false;
    ok_ = true;
    std::vector<MeshPrimitive> primitives;
    for (int m = 0; m < scene_.MeshCount() && ok_; ++m) {
      // Duplicates took no bytes in the first pass and must take none here. Empty meshes need no
      // such mark, as they have no primitives to write.
      if (duplicate_[static_cast<size_t>(m)]) continue;
      scene_.GenerateMesh(m, primitives);
      for (const MeshPrimitive& p : primitives) Primitive(p);
    }
    for (const std::vector<unsigned char>& bytes : imageBytes_)
      if (!bytes.empty()) BufferView(bytes.data(), bytes.size(), 0);
    sink_ = nullptr;
    // A differing size means that the offsets in the JSON do not fit the data, so it counts as a
    // failure even when each write succeeded.
    return ok_ && sink.Size() == bufferSize_;
  }

 private:
  // Appends one block at a multiple of 4 and returns its view's index, or -1 in the second pass,
  // when the views exist already. After 3 short indices, 6 bytes, the next block starts at offset
  // 8. A `target` of 0 leaves that entry out, as for images.
  int BufferView(const void* data, size_t bytes, int target) {
    // The sink call stands left of &&, so it runs even after an earlier failure, and ok_ stays
    // false once it is false.
    ok_ = sink_->Align4() && ok_;
    const size_t offset = sink_->Size();
    ok_ = sink_->Append(data, bytes) && ok_;
    if (!describing_) return -1;
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (target) view["target"] = target;
    bufferViews_.push_back(std::move(view));
    return static_cast<int>(bufferViews_.size()) - 1;
  }

  int FloatAccessor(const std::vector<float>& v, int components, bool minMax) {
    if (!describing_) {
      BufferView(v.data(), v.size() * sizeof(float), kArrayBuffer);
      return -1;
    }
    const size_t count = v.size() / size_t(components);
    json a = {{"bufferView", BufferView(v.data(), v.size() * sizeof(float), kArrayBuffer)},
              {"componentType", kFloat},
              {"count", count},
              {"type", components == 3 ? "VEC3" : "VEC2"}};
    if (minMax) {
      Range r = MinMax(v, components);
      a["min"] = Floats(r.lo, components);
      a["max"] = Floats(r.hi, components);
    }
    accessors_.push_back(std::move(a));
    return static_cast<int>(accessors_.size()) - 1;
  }

  // Per-vertex colours: four normalized bytes a vertex.
  int ColourAccessor(const std::vector<unsigned char>& colours) {
    // Four bytes a vertex keep each vertex on a 4-byte boundary, as glTF requires of vertex
    // attributes; "normalized" makes readers take 255 as 1.0.
    const int view = BufferView(colours.data(), colours.size(), kArrayBuffer);
    if (!describing_) return -1;
    accessors_.push_back({{"bufferView", view},
                          {"componentType", kUnsignedByte},
                          {"normalized", true},
                          {"count", colours.size() / 4},
                          {"type", "VEC4"}});
    return static_cast<int>(accessors_.size()) - 1;
  }

  int IndexAccessor(const std::vector<uint32_t>& indices, size_t vertexCount) {
    // Up to 65535 vertices the largest index is 65534 and shorts do; a 65536th vertex would need
    // index 65535. The vertex count decides, so both passes get the same width without a scan.
    // Indices must lie below vertexCount, or the cast to 16 bits would cut them.
    const bool shorts = vertexCount <= size_t(kMaxShortIndex) + 1;
    if (!describing_) {
      if (shorts) {
        shorts_.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) shorts_[i] = static_cast<uint16_t>(indices[i]);
        BufferView(shorts_.data(), shorts_.size() * sizeof(uint16_t), kElementArrayBuffer);
      } else {
        BufferView(indices.data(), indices.size() * sizeof(uint32_t), kElementArrayBuffer);
      }
      return -1;
    }
    uint32_t lo = std::numeric_limits<uint32_t>::max(), hi = 0;
    for (uint32_t i : indices) {
      lo = std::min(lo, i);
      hi = std::max(hi, i);
    }
    int view;
    int type;
    if (shorts) {
      shorts_.resize(indices.size());
      for (size_t i = 0; i < indices.size(); ++i) shorts_[i] = static_cast<uint16_t>(indices[i]);
      view = BufferView(shorts_.data(), shorts_.size() * sizeof(uint16_t), kElementArrayBuffer);
      type = kUnsignedShort;
    } else {
      view = BufferView(indices.data(), indices.size() * sizeof(uint32_t), kElementArrayBuffer);
      type = kUnsignedInt;
    }
    json a = {{"bufferView", view}, {"componentType", type},    {"count", indices.size()},
              {"type", "SCALAR"},   {"min", json::array({lo})}, {"max", json::array({hi})}};
    accessors_.push_back(std::move(a));
    return static_cast<int>(accessors_.size()) - 1;
  }

  // Appends a primitive's arrays in a fixed order: positions, normals, texture coordinates,
  // colours, indices. Lines and points get positions and colours only. The second pass follows the
  // same conditions; an array added to one branch only would shift the offsets of what follows.
  json Primitive(const MeshPrimitive& p) {
    if (!describing_) {
      FloatAccessor(p.positions, 3, true);
      if (p.mode == kModeTriangles) {
        FloatAccessor(p.normals, 3, true);
        if (!p.texcoords.empty()) FloatAccessor(p.texcoords, 2, true);
      }
      if (HasColours(p)) ColourAccessor(p.colours);
      if (p.mode == kModeTriangles) IndexAccessor(p.indices, p.VertexCount());
      return json();
    }
    json attributes = json::object();
    attributes["POSITION"] = FloatAccessor(p.positions, 3, true);
    if (p.mode == kModeTriangles) {
      attributes["NORMAL"] = FloatAccessor(p.normals, 3, true);
      if (!p.texcoords.empty()) attributes["TEXCOORD_0"] = FloatAccessor(p.texcoords, 2, true);
    }
    if (HasColours(p)) attributes["COLOR_0"] = ColourAccessor(p.colours);
    json prim = {{"attributes", std::move(attributes)}};
    if (p.mode == kModeTriangles) prim["indices"] = IndexAccessor(p.indices, p.VertexCount());
    prim["material"] = p.material;
    // Triangles are glTF's default mode and need no entry.
    if (p.mode != kModeTriangles) prim["mode"] = p.mode;
    return prim;
  }

  static bool HasColours(const MeshPrimitive& p) {
    return !p.colours.empty() && p.colours.size() == 4 * p.VertexCount();
  }

  // Lines are separate pairs of vertices, so 8 vertices count as 4 segments. Build calls this only
  // for meshes that it writes, so a repeated mesh counts once.
  void Count(const MeshPrimitive& p) {
    if (p.mode == kModeLines)
      written_.segments += p.VertexCount() / 2;
    else if (p.mode == kModePoints)
      written_.points += p.VertexCount();
    else
      written_.triangles += p.indices.size() / 3;
  }

  // Folds mode, material and the bytes of each array into one number. Array lengths are not part
  // of it, so different content may share a hash; Build therefore goes on to compare with
  // SameContent.
  static uint64_t ContentHash(const std::vector<MeshPrimitive>& primitives) {
    uint64_t h = 1469598103934665603ull;
    auto bytes = [&h](const void* data, size_t n) {
      const unsigned char* p = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const MeshPrimitive& p : primitives) {
      const int head[2] = {p.mode, p.material};
      bytes(head, sizeof(head));
      bytes(p.positions.data(), p.positions.size() * sizeof(float));
      bytes(p.normals.data(), p.normals.size() * sizeof(float));
      bytes(p.texcoords.data(), p.texcoords.size() * sizeof(float));
      bytes(p.indices.data(), p.indices.size() * sizeof(uint32_t));
      bytes(p.colours.data(), p.colours.size());
    }
    return h;
  }

  // Byte for byte (so that -0 and 0, or NaN patterns, are not confused).
  static bool SameContent(const std::vector<MeshPrimitive>& a,
                          const std::vector<MeshPrimitive>& b) {
    if (a.size() != b.size()) return false;
    auto same = [](const auto& x, const auto& y) {
      return x.size() == y.size() &&
             (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    for (size_t i = 0; i < a.size(); ++i) {
      const MeshPrimitive &p = a[i], &q = b[i];
      if (p.mode != q.mode || p.material != q.material || !same(p.positions, q.positions) ||
          !same(p.normals, q.normals) || !same(p.texcoords, q.texcoords) ||
          !same(p.indices, q.indices) || !same(p.colours, q.colours))
        return false;
    }
    return true;
  }

  // The images into the buffer: the original JPEG file where the pixels came
  // from it unchanged, else PNG. Returns each scene image's glTF image (-1
  // when it could not be encoded).
  std::vector<int> Images() {
    std::vector<int> remap;
    json images = json::array();
    std::vector<unsigned char> bytes;
    for (const ZelTexturePixelImage* image : scene_.Images()) {
      bool jpeg = false;
      if (!EncodeTextureImage(*image, &bytes, &jpeg)) {
        // An image that fails keeps an empty entry, so remap and imageBytes_ stay parallel to the
        // scene's images, and WriteData skips it. The save goes on without that texture.
        remap.push_back(-1);
        imageBytes_.emplace_back();
        continue;
      }
      remap.push_back(static_cast<int>(images.size()));
      images.push_back({{"bufferView", BufferView(bytes.data(), bytes.size(), 0)},
                        {"mimeType", jpeg ? "image/jpeg" : "image/png"}});
      // Kept for the second pass: the bytes are part of the output anyway.
      imageBytes_.push_back(std::move(bytes));
      bytes.clear();
    }
    if (!images.empty()) images_ = std::move(images);
    return remap;
  }

  // Makes one glTF material per scene material in the same order, because primitives refer to them
  // by index. Textures and samplers are made when a material first uses them.
  void Materials(const std::vector<int>& imageRemap, json& doc) {
    const std::vector<Material>& materials = scene_.Materials();
    if (materials.empty()) return;
    json out = json::array();
    json textures = json::array();
    json samplers = json::array();
    std::vector<int> textureRemap(scene_.Textures().size(), -2);  // -2 not yet made
    int samplerOf[2][2] = {{-1, -1}, {-1, -1}};
    bool unlitUsed = false;
    for (const Material& m : materials) {
      json pbr = json::object();
      double factor[4] = {m.colour.r / 255.0, m.colour.g / 255.0, m.colour.b / 255.0,
                          m.colour.a / 255.0};
      int texture = -1;
      if (m.texture >= 0 && size_t(m.texture) < textureRemap.size()) {
        // A reference into textureRemap, so the result is remembered: -1 when the image could not
        // be encoded, else the texture's index, which later materials share.
        int& made = textureRemap[size_t(m.texture)];
        if (made == -2) {
          const Texture& t = scene_.Textures()[size_t(m.texture)];
          const int image = imageRemap[size_t(t.image)];
          made = -1;
          if (image >= 0) {
            int& sampler = samplerOf[t.wrapS][t.wrapT];
            if (sampler < 0) {
              sampler = static_cast<int>(samplers.size());
              samplers.push_back({{"magFilter", kLinear},
                                  {"minFilter", kLinearMipmapLinear},
                                  {"wrapS", t.wrapS ? kRepeat : kClampToEdge},
                                  {"wrapT", t.wrapT ? kRepeat : kClampToEdge}});
            }
            made = static_cast<int>(textures.size());
            textures.push_back({{"sampler", sampler}, {"source", image}});
          }
        }
        texture = made;
      }
      if (texture >= 0) {
        pbr["baseColorTexture"] = {{"index", texture}};
        // A colour texture replaces the diffuse colour; a grey one modulates it.
        const Texture& t = scene_.Textures()[size_t(m.texture)];
        // Formats below RGB are the grey ones. Only the colour is reset; the alpha factor stays
        // the material's.
        if (scene_.Images()[size_t(t.image)]->GetFormat() >= ZelPixelRGB)
          factor[0] = factor[1] = factor[2] = 1.0;
      }
      pbr["baseColorFactor"] = {factor[0], factor[1], factor[2], factor[3]};
      // glTF's default metallic factor is 1, so leaving this out would make the surface a metal.
      pbr["metallicFactor"] = 0;
      pbr["roughnessFactor"] = 1;
      json material = {{"pbrMetallicRoughness", std::move(pbr)}};
      if (!m.name.empty()) material["name"] = m.name;
      // Under the default mode, OPAQUE, readers ignore alpha.
      if (m.colour.a < 255) material["alphaMode"] = "BLEND";
      if (m.doubleSided) material["doubleSided"] = true;
      if (m.unlit) {
        material["extensions"] = {{kUnlitExtension, json::object()}};
        unlitUsed = true;
      }
      out.push_back(std::move(material));
    }
    doc["materials"] = std::move(out);
    if (!textures.empty()) {
      doc["textures"] = std::move(textures);
      doc["samplers"] = std::move(samplers);
      doc["images"] = std::move(images_);
    }
    if (unlitUsed) doc["extensionsUsed"] = json::array({kUnlitExtension});
  }

  // Leaves out parts equal to glTF's defaults: no translation, the quaternion 0, 0, 0, 1 (w last)
  // and scale 1.
  static void AddPlacement(const Placement& p, json& node) {
    if (p.translation[0] != 0 || p.translation[1] != 0 || p.translation[2] != 0)
      node["translation"] = Floats(p.translation, 3);
    if (p.rotation[0] != 0 || p.rotation[1] != 0 || p.rotation[2] != 0 || p.rotation[3] != 1)
      node["rotation"] = Floats(p.rotation, 4);
    if (p.scale[0] != 1 || p.scale[1] != 1 || p.scale[2] != 1) node["scale"] = Floats(p.scale, 3);
  }

  // The viewpoint as a node at the eye (in file units) looking along the
  // sight direction with its up direction, and a perspective camera of the
  // viewpoint's vertical angle.
  json CameraNode(const Zel3DViewpoint& view, json* camera) const {
    const double f = scene_.UnitFactor();
    const ZelMathPointf eye = view.EyePoint();
    const ZelMathDirectionf sight = view.SightDirection(), up = view.UpDirection();
    double s[3] = {sight.x, sight.y, sight.z}, u[3] = {up.x, up.y, up.z};
    // Sight and up may be zero, parallel or not finite. CameraFrame may have changed s before it
    // fails, so both are replaced, by glTF's default view along -z.
    if (!CameraFrame(s, u)) {
      s[0] = 0, s[1] = 0, s[2] = -1;
      u[0] = 0, u[1] = 1, u[2] = 0;
    }
    // The camera looks along its -z with +y up: columns right, up, -sight.
    double right[3] = {s[1] * u[2] - s[2] * u[1], s[2] * u[0] - s[0] * u[2],
                       s[0] * u[1] - s[1] * u[0]};
    // For sight 0, 0, -1 and up 0, 1, 0 the cross product gives right 1, 0, 0, and back is 0, 0,
    // 1: no rotation at all.
    double back[3] = {-s[0], -s[1], -s[2]};
    Placement p;
    QuaternionFromAxes(right, u, back, p.rotation);
    const float position[3] = {eye.x, eye.y, eye.z};
    for (int k = 0; k < 3; ++k) {
      double t = position[k] * f;
      p.translation[k] = std::isfinite(t) ? static_cast<float>(t) : 0.0f;
    }
    json node = json::object();
    AddPlacement(p, node);
    // yfov is the full angle in radians: a half angle of 22.5 degrees gives 0.785. Written with
    // !(...), the test below also catches NaN; the fallback is 45 degrees.
    double angle = 2.0 * view.HalfViewAngle() * kPi / 180.0;
    if (!(angle > 1e-6) || !(angle < kPi - 1e-6)) angle = kPi / 4;
    // A thousandth of the scaled focus distance: 5000 scene units at a factor of 0.001 give 0.005.
    double znear = view.FocusDistance() * f * kNearPerFocus;
    if (!(znear > 0) || !std::isfinite(znear) || znear > 1e30) znear = kDefaultNear;
    *camera = {{"type", "perspective"},
               {"perspective", {{"yfov", angle}, {"znear", static_cast<double>(float(znear))}}}};
    return node;
  }

  // A camera of the scene as a node at its eye and a glTF camera. Its frame
  // is the scene's: the root's turn of a Z-up scene applies to it too.
  json CameraNode(const ZelSaveCamera& c, json* camera) const {
    const double f = scene_.UnitFactor();
    // The camera's node is a root of its own and inherits nothing from node 0, so the scene's
    // output matrix is applied to the eye and the directions here.
    const Zel4x4Matrix root = scene_.WorldToOutput();
    ZelMathPointf eye(c.position[0], c.position[1], c.position[2]);
    ZelMathVectorf sight(c.direction[0], c.direction[1], c.direction[2]);
    ZelMathVectorf up(c.up[0], c.up[1], c.up[2]);
    root.multiply(eye);
    root.multiplyVector(sight);
    root.multiplyVector(up);
    double s[3] = {sight.x, sight.y, sight.z}, u[3] = {up.x, up.y, up.z};
    if (!CameraFrame(s, u)) {
      s[0] = 0, s[1] = 0, s[2] = -1;
      u[0] = 0, u[1] = 1, u[2] = 0;
    }
    double right[3] = {s[1] * u[2] - s[2] * u[1], s[2] * u[0] - s[0] * u[2],
                       s[0] * u[1] - s[1] * u[0]};
    double back[3] = {-s[0], -s[1], -s[2]};
    Placement p;
    QuaternionFromAxes(right, u, back, p.rotation);
    const float position[3] = {eye.x, eye.y, eye.z};
    for (int k = 0; k < 3; ++k) p.translation[k] = std::isfinite(position[k]) ? position[k] : 0.0f;
    json node = json::object();
    if (c.name && c.name[0]) node["name"] = c.name;
    AddPlacement(p, node);
    if (c.perspective) {
      double angle = c.heightAngle;
      if (!(angle > 1e-6) || !(angle < kPi - 1e-6)) angle = kPi / 4;
      *camera = {{"type", "perspective"},
                 {"perspective", {{"yfov", angle}, {"znear", kDefaultNear}}}};
    } else {
      // glTF's magnitudes are half the view's size: a height of 2000 at a factor of 0.001 gives 1.
      // xmag and ymag get the same value, as only a height is given.
      double mag = 0.5 * double(c.height) * f;
      // The limits lie within a float's range, so that the rounding below yields neither 0 nor
      // infinity.
      if (!(mag > 1e-30) || !std::isfinite(mag) || mag > 1e30) mag = 1;
      const double magnitude = static_cast<double>(float(mag));
      *camera = {{"type", "orthographic"},
                 {"orthographic",
                  {{"xmag", magnitude}, {"ymag", magnitude}, {"znear", 0}, {"zfar", kOrthoFar}}}};
    }
    return node;
  }

  // Makes sight unit and up unit and at right angles to it; false when the
  // two give no frame.
  static bool CameraFrame(double s[3], double u[3]) {
    double sn = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (!(sn > 1e-12) || !std::isfinite(sn)) return false;
    for (int k = 0; k < 3; ++k) s[k] /= sn;
    // Takes from up its part along sight. With sight 0, 0, -1 and up 0, 1, -1, d is 1 and up
    // becomes 0, 1, 0. An up parallel to sight leaves next to nothing and gives false.
    double d = u[0] * s[0] + u[1] * s[1] + u[2] * s[2];
    for (int k = 0; k < 3; ++k) u[k] -= d * s[k];
    double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(un > 1e-12) || !std::isfinite(un)) return false;
    for (int k = 0; k < 3; ++k) u[k] /= un;
    return true;
  }

  SceneMeshes& scene_;
  const ZelSaveCamera* cameras_ = nullptr;
  int cameraCount_ = 0;
  std::vector<bool> duplicate_;
  ExpandedCounts written_;
  // Points to the sink of the running pass and is null between passes, so BufferView may be
  // reached only from Build or WriteData.
  DataSink* sink_ = nullptr;
  bool describing_ = true;
  bool ok_ = true;
  size_t bufferSize_ = 0;
  // One entry per scene image, kept from Build: encoding again could give other bytes if a JPEG
  // file changed meanwhile.
  std::vector<std::vector<unsigned char>> imageBytes_;
  json accessors_ = json::array();
  json bufferViews_ = json::array();
  json images_ = json::array();
  std::vector<uint16_t> shorts_;
};

// Case is ignored, so "A.GLTF" counts too. Any other name, even one without an extension, gets the
// binary form in SaveGltf.
bool EndsWithGltf(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gltf";
}

void PutLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The binary file into `out` (not committed here).
bool WriteGlbTo(OutputFile& out, const std::string& text, GltfBuilder& builder) {
  const size_t size = builder.BufferSize();
  // Chunks are padded to multiples of 4, the JSON with spaces and the buffer with zeros. A text of
  // 1001 bytes and a buffer of 10 give 1004 and 12, and a total of 12 + 8 + 1004 + 8 + 12 = 1044.
  const size_t jsonPadded = (text.size() + 3) & ~size_t(3);
  const size_t binPadded = (size + 3) & ~size_t(3);
  const size_t total = 12 + 8 + jsonPadded + (size > 0 ? 8 + binPadded : 0);
  // The header's length field has 32 bits; the check comes before the first write.
  if (total > 0xffffffffu) {
    Fail("the binary glTF would be " + std::to_string(total) +
         " bytes, above the 4 GiB that the format holds (a .gltf with a separate buffer has no "
         "such limit)");
    return false;
  }
  unsigned char header[20];
  PutLe32(header, kGlbMagic);
  PutLe32(header + 4, kGlbVersion);
  PutLe32(header + 8, static_cast<uint32_t>(total));
  PutLe32(header + 12, static_cast<uint32_t>(jsonPadded));
  PutLe32(header + 16, kChunkJson);
  bool ok = out.Write(header, sizeof(header)) && out.Write(text) &&
            out.Write("   ", jsonPadded - text.size());
  if (ok && size > 0) {
    unsigned char chunk[8];
    PutLe32(chunk, static_cast<uint32_t>(binPadded));
    PutLe32(chunk + 4, kChunkBin);
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    FileSink sink(out);
    // The chunk's length is already out when the data follows, so WriteData has to deliver exactly
    // `size` bytes and fails otherwise.
    ok = out.Write(chunk, sizeof(chunk)) && builder.WriteData(sink) &&
         out.Write(zeros, binPadded - size);
  }
  if (!ok) Fail(out.WriteError("the glTF file"));
  return ok;
}

// The name of a file beside `path` as a relative URI (percent-encoded).
std::string RelativeUri(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (unsigned char c : name) {
    // Other bytes become % and two hex digits: "my scene.bin" gives "my%20scene.bin". The loop
    // variable is unsigned because a negative char would be out of range for isalnum and for the
    // table index.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Writes the JSON file and, when `separate` is set, its .bin file, and uses up `doc`. Fail returns
// 1, so `Fail(...) == 0` reports the reason and yields false.
bool WriteGltf(const std::string& path, json& doc, GltfBuilder& builder, bool separate) {
  OutputFile out, side;
  if (!out.Open(path)) return Fail(out.OpenError(path)) == 0;
  const bool hasBuffer = builder.BufferSize() > 0;
  std::string binPath;
  if (hasBuffer) {
    if (separate) {
      // Beside the file actually written, never over a file that an
      // earlier save of this target did not write.
      std::string written = out.TargetPath();
      if (written.empty() || out.IsDirect()) written = path;
      // For a direct output the empty name leaves SideFiles without replaceable names, so an
      // existing .bin is kept and a numbered name is used.
      SideFiles sides(out.IsDirect() ? std::string() : written);
      binPath = sides.Claim(written.substr(0, written.size() - 5) + ".bin");
      doc["buffers"][0]["uri"] = RelativeUri(binPath);
    } else {
      doc["buffers"][0]["uri"] = kBufferPlaceholder;
    }
  }
  const std::string text = doc.dump();
  // The text holds it all now, so the document's memory is freed before the long write.
  doc = json();
  bool ok;
  // The json type sorts its keys, so "buffers" comes before the parts that carry names from the
  // scene, and the search meets the real entry first, whatever a mesh or node is called.
  if (hasBuffer && !separate) {
    // The data URI is streamed into the text at its place.
    const size_t at = text.find(kBufferPlaceholder);
    if (at == std::string::npos) return false;
    static const char kPrefix[] = "data:application/octet-stream;base64,";
    Base64Sink sink(out);
    ok = out.Write(text.data(), at) && out.Write(kPrefix, sizeof(kPrefix) - 1) &&
         builder.WriteData(sink) && sink.Finish() &&
         out.Write(text.data() + at + sizeof(kBufferPlaceholder) - 1,
                   text.size() - at - (sizeof(kBufferPlaceholder) - 1));
  } else {
    ok = out.Write(text);
  }
  if (!ok) Fail(out.WriteError(path));
  if (ok && !binPath.empty()) {
    // The .bin file is committed before the document that refers to it; when it fails, the
    // document is discarded.
    FileSink sink(side);
    if (!side.Open(binPath)) {
      ok = Fail(side.OpenError(binPath)) == 0;
    } else {
      ok = builder.WriteData(sink) && side.Commit();
      if (!ok) Fail(side.WriteError(binPath));
    }
  }
  if (!ok) {
    out.Discard();
    return false;
  }
  return out.Commit() || Fail(out.WriteError(path)) == 0;
}

}  // namespace
}  // namespace zelvrml::formats

namespace zelvrml::formats {
namespace {

// glTF is in metres: the save's unit scale, and for a scene kept in the
// file's millimetres ("ZelVrmlUnit" is "mm") a thousandth on top.
float GltfUnitFactor() {
  const float f = ZelVrmlSaveUnitFactor();
  return ZelVrmlUnitIsMillimetres() ? f * 0.001f : f;
}

void SetUpScene(SceneMeshes& scene) {
  scene.SetUpAxisZ(ZelGetVrmlSaveUpAxis() == ZEL_VRML_UP_Z);
  scene.SetFoldRootScale(true);
}

// Makes the document of a scene; false (with the reason) when the scene
// cannot be saved. The budgets apply to the meshes as written, each once.
bool Describe(SceneMeshes& scene, ZelRep** reps, int count, ZelViewer* viewer, GltfBuilder& builder,
              json* doc) {
  if (!scene.Build(reps, count)) {
    Fail(scene.BuildError());
    return false;
  }
  // Runs the whole first pass. The counts exist only after it, so the budgets are checked here,
  // before SaveGltf opens a file. The byte budget is compared with the buffer's size, without the
  // JSON text.
  if (!builder.Build(viewer, doc)) return false;
  return WithinBudgets(builder.Written()) && WithinByteBudget(builder.BufferSize());
}

// Common path of the two savers that take a file name: build the scene, describe it, then write.
// The file is opened only once the document is complete, so a scene that fails before that does
// not touch it. Exceptions end here, since the callers are extern "C" functions.
int SaveGltf(ZelRep** reps, int count, ZelViewer* viewer, const ZelSaveCamera* cameras,
             int cameraCount, const ZelUnicodeString& fileName, int flags) {
  // Has to come first: Fail drops its reason while an old one is stored.
  ClearSaveError();
  try {
    const std::string path = fileName.Str();
    if (path.empty()) return Fail("no file name given");
    SceneMeshes scene(viewer ? &viewer->GetZelColormap() : nullptr, GltfUnitFactor());
    SetUpScene(scene);
    GltfBuilder builder(scene);
    builder.SetCameras(cameras, cameraCount);
    json doc;
    if (!Describe(scene, reps, count, viewer, builder, &doc)) return 1;
    if (EndsWithGltf(path))
      return WriteGltf(path, doc, builder, (flags & ZEL_GLTF_SEPARATE_BUFFER) != 0) ? 0 : 1;
    const std::string text = doc.dump();
    doc = json();
    OutputFile out;
    if (!out.Open(path)) return Fail(out.OpenError(path));
    if (!WriteGlbTo(out, text, builder)) {
      out.Discard();
      return 1;
    }
    return out.Commit() ? 0 : Fail(out.WriteError(path));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (...) {
    // The JSON library reports its failures by exception.
    return Fail("the glTF document could not be made");
  }
}

}  // namespace
}  // namespace zelvrml::formats

extern "C" int ZelSaveGltf(ZelRep** reps, int count, ZelViewer* viewer,
                           const ZelUnicodeString& fileName, int flags) {
  return zelvrml::formats::SaveGltf(reps, count, viewer, nullptr, 0, fileName, flags);
}

// With cameras given, `viewer` still supplies the colour map but no camera.
extern "C" int ZelSaveGltfWithCameras(ZelRep** reps, int count, ZelViewer* viewer,
                                      const ZelSaveCamera* cameras, int cameraCount,
                                      const ZelUnicodeString& fileName, int flags) {
  return zelvrml::formats::SaveGltf(reps, count, viewer, cameras, cameraCount, fileName, flags);
}

// Writes the binary form whatever the last argument says. SetCameras is not called, so only the
// viewer can give a camera. When writing fails it returns 1 without discarding; `output` was
// opened by the caller, who does that.
extern "C" int ZelSaveGlbToOutput(ZelRep** reps, int count, ZelViewer* viewer,
                                  ZelOutputFile* output, int) {
  using namespace zelvrml::formats;
  ClearSaveError();
  if (!output || !output->IsOpen() || output->Failed()) return Fail("the output is not open");
  try {
    SceneMeshes scene(viewer ? &viewer->GetZelColormap() : nullptr, GltfUnitFactor());
    SetUpScene(scene);
    GltfBuilder builder(scene);
    json doc;
    if (!Describe(scene, reps, count, viewer, builder, &doc)) return 1;
    const std::string text = doc.dump();
    doc = json();
    OutputFile out(output);
    if (!WriteGlbTo(out, text, builder)) return 1;
    return out.Commit() ? 0 : Fail(out.WriteError("the output"));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (...) {
    return Fail("the glTF document could not be made");
  }
}
