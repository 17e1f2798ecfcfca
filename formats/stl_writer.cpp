// ZelSaveStl: binary STL of the scene's world-space triangles.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/format_common.h"
#include "formats/output.h"
#include "formats/save_formats.h"
#include "formats/scene_mesh.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace {

// What the last STL save on this thread left out (segments and points).
thread_local long long gLastSkipped = 0;

// 80 bytes; a binary STL header must not begin with "solid".
constexpr char kHeader[] = "ZelVisVRML binary STL";
constexpr size_t kHeaderBytes = 80;
// A facet is 12 floats, the normal and three corners, followed by a two-byte attribute field: 48 +
// 2.
constexpr size_t kFacetBytes = 50;

// Shifting the bits out stores the float little-endian on any host: 1.0f, which is 0x3f800000,
// becomes 00 00 80 3f.
void PutFloat(unsigned char* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(bits >> (8 * k));
}

}  // namespace

// The count is per thread, so it must be read on the thread that saved. It is 0 after a failed
// save.
extern "C" long long ZelStlLastSkippedCount() { return gLastSkipped; }

namespace {

// The STL of the scene into `out` (opened by name when `path` is given, else
// the caller's file); 0 written.
int SaveStl(ZelRep** reps, int count, const std::string* path, zelvrml::formats::OutputFile& out) {
  using namespace zelvrml::formats;
  gLastSkipped = 0;
  try {
    SceneMeshes scene(nullptr, ZelVrmlSaveUnitFactor());
    scene.SetUpAxisZ(ZelGetVrmlSaveUpAxis() == ZEL_VRML_UP_Z);
    if (!scene.Build(reps, count)) return Fail(scene.BuildError());
    // First pass: the triangles and the left-out segments and points of
    // each mesh, counted once per mesh and added up over its instances, so
    // that the header can be written before the facets stream out.
    std::vector<MeshPrimitive> primitives;
    // Both arrays are indexed by mesh number, so a mesh used by many nodes is generated once in
    // this pass.
    std::vector<uint64_t> meshTriangles(static_cast<size_t>(scene.MeshCount()), 0);
    std::vector<long long> meshSkipped(static_cast<size_t>(scene.MeshCount()), 0);
    for (int m = 0; m < scene.MeshCount(); ++m) {
      scene.GenerateMesh(m, primitives);
      for (const MeshPrimitive& p : primitives) {
        if (p.mode == kModeLines)
          meshSkipped[size_t(m)] += static_cast<long long>(p.VertexCount() / 2);
        else if (p.mode == kModePoints)
          meshSkipped[size_t(m)] += static_cast<long long>(p.VertexCount());
        else
          meshTriangles[size_t(m)] += p.indices.size() / 3;
      }
    }
    // The sum is 64 bits wide so that a scene too large for the four-byte count field is caught
    // below instead of wrapping round.
    uint64_t triangles = 0;
    long long skipped = 0;
    scene.ForEachMeshInstance([&](int node, const Zel4x4Matrix&) {
      const size_t m = static_cast<size_t>(scene.Nodes()[static_cast<size_t>(node)].mesh);
      triangles += meshTriangles[m];
      skipped += meshSkipped[m];
    });
    // STL holds triangles only: segments and points are left out, not
    // counted against their budgets.
    if (!WithinBudgets(ExpandedCounts{triangles, 0, 0})) return 1;
    if (triangles > 0xffffffffu)
      return Fail("the scene has " + std::to_string(triangles) +
                  " triangles, more than the 4294967295 that binary STL holds");
    unsigned char header[kHeaderBytes + 4];
    // The text is padded with spaces to 80 bytes and its terminating NUL is not copied. The
    // triangle count follows at offset 80, low byte first.
    std::memset(header, ' ', kHeaderBytes);
    std::memcpy(header, kHeader, sizeof(kHeader) - 1);
    for (int k = 0; k < 4; ++k)
      header[kHeaderBytes + size_t(k)] = static_cast<unsigned char>(triangles >> (8 * k));
    // Opening waits until the budget and count checks have passed, so a scene refused by them
    // never opens the named file.
    if (path && !out.Open(*path)) return Fail(out.OpenError(*path));
    bool ok = out.Write(header, sizeof(header));
    // Second pass: every instance's triangles placed in the world.
    uint64_t written = 0;
    std::vector<unsigned char> facets;
    scene.ForEachMeshInstance([&](int node, const Zel4x4Matrix& world) {
      // Returning from the callback skips only this instance, so after a failed write each later
      // one must be skipped here too.
      if (!ok) return;
      scene.GenerateMesh(scene.Nodes()[static_cast<size_t>(node)].mesh, primitives);
      // A mirroring matrix reverses the winding of the corners. Swapping two of them turns the
      // faces outward again, and because the normal is computed after the swap, it agrees with the
      // new order.
      const bool flip = world.IsMirroring() != 0;
      facets.clear();
      for (const MeshPrimitive& p : primitives) {
        if (p.mode != kModeTriangles) continue;
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
          ZelMathPointf v[3];
          for (int k = 0; k < 3; ++k) {
            // Indices count vertices, while positions holds three floats for each, hence the
            // factor of 3.
            v[k] = ZelMathPointf(&p.positions[3 * size_t(p.indices[t + size_t(k)])]);
            world.multiply(v[k]);
          }
          if (flip) std::swap(v[1], v[2]);
          // The edges and cross product are worked out in double, so large float coordinates do
          // not overflow when multiplied.
          double a[3] = {double(v[1].x) - v[0].x, double(v[1].y) - v[0].y, double(v[1].z) - v[0].z};
          double b[3] = {double(v[2].x) - v[0].x, double(v[2].y) - v[0].y, double(v[2].z) - v[0].z};
          double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
          double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          unsigned char facet[kFacetBytes] = {0};
          // A triangle without area, or with a non-finite corner, gets a zero normal. It is still
          // written, because the header has already counted it.
          for (int k = 0; k < 3; ++k)
            PutFloat(facet + 4 * k, len > 0 && std::isfinite(len) ? float(n[k] / len) : 0.0f);
          // Corner c starts at byte 12 + 12 * c. The last float begins at 12 + 24 + 8 = 44, which
          // leaves bytes 48 and 49 as the zero attribute.
          for (int c = 0; c < 3; ++c) {
            const float xyz[3] = {v[c].x, v[c].y, v[c].z};
            for (int k = 0; k < 3; ++k)
              PutFloat(facet + 12 + 12 * c + 4 * k, std::isfinite(xyz[k]) ? xyz[k] : 0.0f);
          }
          facets.insert(facets.end(), facet, facet + sizeof(facet));
          ++written;
        }
      }
      // Writing after each instance keeps the buffer no larger than one instance's facets,
      // whatever the size of the scene.
      ok = out.Write(facets.data(), facets.size());
    });
    // The count in the header went out before the facets, so a second pass yielding a different
    // number would leave a file that contradicts itself.
    if (!ok || written != triangles) {
      Fail(ok ? std::string("the triangles changed while they were written")
              : out.WriteError(path ? *path : std::string("the output")));
      out.Discard();
      return 1;
    }
    if (!out.Commit()) return Fail(out.WriteError(path ? *path : std::string("the output")));
    // The count is published only once the commit has succeeded; every earlier return leaves it at
    // 0.
    gLastSkipped = skipped;
    return 0;
  } catch (const std::bad_alloc&) {
    // Exceptions end here, as both callers are extern "C" entry points that report failure by
    // their return value.
    return Fail("out of memory");
  } catch (...) {
    return Fail("the STL could not be made");
  }
}

}  // namespace

// The count and error are reset before the name is checked, so even an early failure leaves
// nothing from the previous save.
extern "C" int ZelSaveStl(ZelRep** reps, int count, const ZelUnicodeString& fileName, int) {
  gLastSkipped = 0;
  zelvrml::formats::ClearSaveError();
  const std::string path = fileName.Str();
  if (path.empty()) return zelvrml::formats::Fail("no file name given");
  zelvrml::formats::OutputFile out;
  return SaveStl(reps, count, &path, out);
}

// An output that is null, closed or already failed is refused before any scene work. With no path
// passed on, SaveStl skips the open and names the target "the output" in write errors.
extern "C" int ZelSaveStlToOutput(ZelRep** reps, int count, ZelOutputFile* output, int) {
  gLastSkipped = 0;
  zelvrml::formats::ClearSaveError();
  if (!output || !output->IsOpen() || output->Failed())
    return zelvrml::formats::Fail("the output is not open");
  zelvrml::formats::OutputFile out(output);
  return SaveStl(reps, count, nullptr, out);
}
