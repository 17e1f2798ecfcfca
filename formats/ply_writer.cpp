// ZelSavePly: binary little-endian PLY of the scene's world-space vertices,
// faces and line edges.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/format_common.h"
#include "formats/output.h"
#include "formats/save_formats.h"
#include "formats/scene_mesh.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace zelvrml::formats {
namespace {

// x y z, nx ny nz as floats, red green blue alpha as bytes.
constexpr size_t kVertexBytes = 6 * 4 + 4;
// One count byte plus three 32-bit vertex numbers, matching "property list uchar int" in the
// header.
constexpr size_t kFaceBytes = 1 + 3 * 4;
constexpr size_t kEdgeBytes = 2 * 4;
// Data is handed to the file in pieces of about this size.
constexpr size_t kFlushBytes = size_t(1) << 20;

// Shifts out the low byte first, so the file is little-endian on any host: 0x01020304 gives 04 03
// 02 01.
void PutLe32(std::vector<unsigned char>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// NaN and infinities become 0, so no reader meets a non-finite number.
void PutFloat(std::vector<unsigned char>& out, float v) {
  if (!std::isfinite(v)) v = 0;
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLe32(out, bits);
}

// Folds mode, material index and the raw arrays of each primitive, in order, into one number. The
// material takes part, so the same shape in another material counts as different content.
uint64_t HashPrimitives(const std::vector<MeshPrimitive>& primitives) {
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
    bytes(p.indices.data(), p.indices.size() * sizeof(uint32_t));
    bytes(p.colours.data(), p.colours.size());
  }
  return h;
}

// Counts for one mesh before placement. Plan sums them per written instance, and Write uses the
// vertex count to number the next instance's vertices.
struct MeshFacts {
  uint64_t hash = 0;
  uint64_t vertices = 0, faces = 0, edges = 0;
};

// Plan must run first: Counts, Bytes, Header and Write all rely on its totals and on write_. Plan
// and Write walk the instances separately, and write_ is matched by position, so the scene must
// not change between them.
class PlyWriter {
 public:
  PlyWriter(SceneMeshes& scene, OutputFile& out) : scene_(scene), out_(out) {}

  // Counts everything the file holds and picks the instances to write: an
  // instance of the same content at the same place as an earlier one is
  // left out.
  void Plan() {
    std::vector<MeshPrimitive> primitives;
    facts_.assign(static_cast<size_t>(scene_.MeshCount()), MeshFacts());
    for (int m = 0; m < scene_.MeshCount(); ++m) {
      scene_.GenerateMesh(m, primitives);
      MeshFacts& f = facts_[static_cast<size_t>(m)];
      f.hash = HashPrimitives(primitives);
      for (const MeshPrimitive& p : primitives) {
        f.vertices += p.VertexCount();
        // Whole triangles only, as the loop in Instance writes them: 7 indices give 2 faces. The
        // header's count must equal what is written.
        if (p.mode == kModeTriangles) f.faces += p.indices.size() / 3;
        // Lines are consecutive vertex pairs. An odd last vertex makes no edge but is still
        // written as a vertex: 5 vertices give 2 edges.
        if (p.mode == kModeLines) f.edges += p.VertexCount() / 2;
      }
      pointsOf_.push_back(0);
      for (const MeshPrimitive& p : primitives)
        if (p.mode == kModePoints) pointsOf_.back() += p.VertexCount();
    }
    // The key is the content hash with all 16 matrix values, so a mesh shown at two different
    // places is kept twice, and two meshes of equal content at one place are written once.
    std::set<std::pair<uint64_t, std::vector<float>>> placed;
    scene_.ForEachMeshInstance([&](int node, const Zel4x4Matrix& world) {
      const int mesh = scene_.Nodes()[static_cast<size_t>(node)].mesh;
      const MeshFacts& f = facts_[static_cast<size_t>(mesh)];
      std::vector<float> matrix(world.GetValues(), world.GetValues() + 16);
      const bool fresh = placed.emplace(f.hash, std::move(matrix)).second;
      // Recorded for skipped instances too, otherwise Write's running counter would pick the wrong
      // entries.
      write_.push_back(fresh);
      if (!fresh) return;
      vertices_ += f.vertices;
      faces_ += f.faces;
      edges_ += f.edges;
      points_ += pointsOf_[static_cast<size_t>(mesh)];
    });
  }

  ExpandedCounts Counts() const { return ExpandedCounts{faces_, edges_, points_}; }
  uint64_t Vertices() const { return vertices_; }
  // Known before anything is opened. One triangle with 3 vertices gives 3 * 28 + 13 + 512 = 609.
  uint64_t Bytes() const {
    return vertices_ * kVertexBytes + faces_ * kFaceBytes + edges_ * kEdgeBytes + 512;
  }

  // The elements are declared in the order Write emits them: vertex, face, edge. Without edges the
  // edge element is left out, and the third pass then adds no bytes.
  std::string Header() const {
    std::string h =
        "ply\nformat binary_little_endian 1.0\ncomment ZelVisVRML\nelement vertex " +
        std::to_string(vertices_) +
        "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
        "property float ny\nproperty float nz\nproperty uchar red\nproperty uchar green\n"
        "property uchar blue\nproperty uchar alpha\nelement face " +
        std::to_string(faces_) + "\nproperty list uchar int vertex_indices\n";
    if (edges_ > 0)
      h += "element edge " + std::to_string(edges_) +
           "\nproperty int vertex1\nproperty int vertex2\n";
    h += "end_header\n";
    return h;
  }

  // The three elements one after the other, each over every instance.
  bool Write() {
    // PLY keeps all records of one element together, hence three walks: 0 vertices, 1 faces, 2
    // edges. Meshes are generated again on each walk, so only the current one is held in memory.
    for (int element = 0; element < 3; ++element) {
      size_t instance = 0;
      uint64_t base = 0;
      bool ok = true;
      scene_.ForEachMeshInstance([&](int node, const Zel4x4Matrix& world) {
        // The walk is not stopped on a failure; the remaining calls just return. The counter then
        // no longer matters, because the pass ends in false.
        if (!ok || !write_[instance++]) return;
        const int mesh = scene_.Nodes()[static_cast<size_t>(node)].mesh;
        // Needed for every instance: Instance transforms the normals in place, so the arrays
        // cannot serve a second placement.
        scene_.GenerateMesh(mesh, primitives_);
        ok = Instance(element, world, base);
        // Skipped instances do not advance base, since they have no vertices in the file. After a
        // written mesh of 8 vertices, the next one starts at 8.
        base += facts_[static_cast<size_t>(mesh)].vertices;
      });
      if (!ok || !Flush(true)) return false;
    }
    return true;
  }

 private:
  // Appends one element of one placed mesh. `first` is the file-wide number of the current
  // primitive's first vertex, which its own indices are added to.
  bool Instance(int element, const Zel4x4Matrix& world, uint64_t base) {
    // A mirroring matrix reverses the winding, so the last two corners are swapped to keep the
    // front side: 0 1 2 is written as 0 2 1.
    const bool flip = world.IsMirroring() != 0;
    uint64_t first = base;
    for (MeshPrimitive& p : primitives_) {
      const size_t n = p.VertexCount();
      if (element == 0) {
        const std::vector<Material>& materials = scene_.Materials();
        const ZelRGBA colour = p.material >= 0 && size_t(p.material) < materials.size()
                                   ? materials[size_t(p.material)].colour
                                   : ZelRGBA();
        // Own colours count only with exactly four bytes per vertex; otherwise the material's
        // colour is used, or the default one when the index is out of range.
        const bool own = p.colours.size() == 4 * n;
        const bool normals = p.normals.size() == 3 * n;
        // Done once for the whole array, before the loop reads it. Without a full set of normals,
        // zeros are written, as the record size is fixed.
        if (normals) world.multiplyNormals(p.normals.data(), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
          ZelMathPointf q(&p.positions[3 * i]);
          world.multiply(q);
          PutFloat(data_, q.x);
          PutFloat(data_, q.y);
          PutFloat(data_, q.z);
          for (int k = 0; k < 3; ++k) PutFloat(data_, normals ? p.normals[3 * i + size_t(k)] : 0);
          if (own) {
            data_.insert(data_.end(), &p.colours[4 * i], &p.colours[4 * i] + 4);
          } else {
            data_.insert(data_.end(), {colour.r, colour.g, colour.b, colour.a});
          }
          if (!Flush(false)) return false;
        }
      } else if (element == 1 && p.mode == kModeTriangles) {
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
          data_.push_back(3);
          // The cast loses nothing: SavePly has already refused more than 0x7fffffff vertices.
          PutLe32(data_, static_cast<uint32_t>(first + p.indices[t]));
          PutLe32(data_, static_cast<uint32_t>(first + p.indices[flip ? t + 2 : t + 1]));
          PutLe32(data_, static_cast<uint32_t>(first + p.indices[flip ? t + 1 : t + 2]));
          if (!Flush(false)) return false;
        }
      } else if (element == 2 && p.mode == kModeLines) {
        for (size_t i = 0; i + 1 < n; i += 2) {
          PutLe32(data_, static_cast<uint32_t>(first + i));
          PutLe32(data_, static_cast<uint32_t>(first + i + 1));
          if (!Flush(false)) return false;
        }
      }
      // Advances for primitives this pass skips as well, since the vertex pass wrote the vertices
      // of all of them.
      first += n;
    }
    return true;
  }

  // Does nothing below kFlushBytes unless `all` is set; an empty buffer counts as success. The
  // buffer is emptied even when the write fails.
  bool Flush(bool all) {
    if (!all && data_.size() < kFlushBytes) return true;
    const bool ok = data_.empty() || out_.Write(data_.data(), data_.size());
    data_.clear();
    return ok;
  }

  SceneMeshes& scene_;
  OutputFile& out_;
  std::vector<MeshFacts> facts_;
  std::vector<uint64_t> pointsOf_;
  std::vector<bool> write_;  // by instance, in the tree's order
  uint64_t vertices_ = 0, faces_ = 0, edges_ = 0, points_ = 0;
  std::vector<MeshPrimitive> primitives_;
  std::vector<unsigned char> data_;
};

// The PLY of the scene into `out` (opened by name when `path` is given).
int SavePly(ZelRep** reps, int count, const std::string* path, OutputFile& out) {
  try {
    SceneMeshes scene(nullptr, ZelVrmlSaveUnitFactor());
    scene.SetUpAxisZ(ZelGetVrmlSaveUpAxis() == ZEL_VRML_UP_Z);
    if (!scene.Build(reps, count)) return Fail(scene.BuildError());
    PlyWriter writer(scene, out);
    writer.Plan();
    // Budgets and the vertex limit are checked before Open, so a refused save never touches the
    // target.
    if (!WithinBudgets(writer.Counts()) || !WithinByteBudget(writer.Bytes())) return 1;
    // Vertex numbers are signed 32-bit integers in the faces and edges.
    if (writer.Vertices() > 0x7fffffffu)
      return Fail("the scene has " + std::to_string(writer.Vertices()) +
                  " vertices, more than the 2147483647 that PLY's vertex numbers reach");
    const std::string name = path ? *path : std::string("the output");
    if (path && !out.Open(*path)) return Fail(out.OpenError(*path));
    if (!out.Write(writer.Header()) || !writer.Write()) {
      // The reason is read before the file is given up. Discard does nothing to a caller's file.
      Fail(out.WriteError(name));
      out.Discard();
      return 1;
    }
    return out.Commit() ? 0 : Fail(out.WriteError(name));
  } catch (const std::bad_alloc&) {
    // An exception skips Discard, but a file opened by name is still uncommitted and is discarded
    // when the caller's OutputFile is destroyed.
    return Fail("out of memory");
  } catch (...) {
    return Fail("the PLY could not be made");
  }
}

}  // namespace
}  // namespace zelvrml::formats

extern "C" int ZelSavePly(ZelRep** reps, int count, const ZelUnicodeString& fileName, int) {
  zelvrml::formats::ClearSaveError();
  const std::string path = fileName.Str();
  if (path.empty()) return zelvrml::formats::Fail("no file name given");
  zelvrml::formats::OutputFile out;
  return zelvrml::formats::SavePly(reps, count, &path, out);
}

// A null, unopened or already failed output is refused before the scene is built. Committing stays
// with the caller.
extern "C" int ZelSavePlyToOutput(ZelRep** reps, int count, ZelOutputFile* output, int) {
  zelvrml::formats::ClearSaveError();
  if (!output || !output->IsOpen() || output->Failed())
    return zelvrml::formats::Fail("the output is not open");
  zelvrml::formats::OutputFile out(output);
  return zelvrml::formats::SavePly(reps, count, nullptr, out);
}
