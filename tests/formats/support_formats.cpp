/*
 * Turns glTF, OBJ and binary STL files back into one common form, lists of triangles, segments and
 * points, and gets the same form from a rep tree by a scene walk, so that tests can compare what
 * was written with what was meant. For glTF, ReadGltf runs first and fills the JSON document and
 * the buffer bytes; GltfGeometry then decodes these through ReadAccessor and places them by the
 * node matrices. The comparisons ignore the order of items and of corners, because a writer may
 * reorder both. The remaining helpers build small reps, each returned with one reference that the
 * caller must release.
 */
#include "support_formats.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/scene_walk.h"
#include "platform/units.h"

using nlohmann::json;

namespace {

// Built from shifts, so the result depends neither on the host's byte order nor on the alignment
// of p. It reads four bytes unchecked; callers test the bounds first.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Gathers six bits per character and emits a byte once eight are there. The first character
// outside the alphabet ends the text, so '=' padding stops it and leftover bits are dropped:
// "TWE=" gives 77 after two characters and 97 after three, with two bits left over.
std::vector<unsigned char> Base64(const std::string& text) {
  std::vector<unsigned char> out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else
      break;
    // v is not masked: spent bits drift up and out of the unsigned, and the cast below keeps just
    // the low eight.
    v = (v << 6) | unsigned(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>(v >> bits));
    }
  }
  return out;
}

// Column-vector 4x4 (glTF) as our row-vector matrix: the 16 values of a
// column-major glTF matrix are our row order.
Zel4x4Matrix NodeMatrix(const json& node) {
  // These defaults are the identity that glTF gives to an absent property. The quaternion is
  // stored x, y, z, w.
  float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (node.contains("translation"))
    for (int k = 0; k < 3; ++k) t[k] = node["translation"][k].get<float>();
  if (node.contains("rotation"))
    for (int k = 0; k < 4; ++k) q[k] = node["rotation"][k].get<float>();
  if (node.contains("scale"))
    for (int k = 0; k < 3; ++k) s[k] = node["scale"][k].get<float>();
  // The formulas below hold for a unit quaternion, which glTF requires; nothing here normalises
  // it.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Rotation matrix columns (images of the axes).
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                    {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                    {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  float values[16];
  // Row a is the image of axis a times that axis's scale, so scale acts before rotation, as in
  // glTF. With scale (2, 1, 1) and no rotation, row 0 is 2 0 0 0.
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < 3; ++k) values[4 * a + k] = static_cast<float>(r[a][k] * s[a]);
    values[4 * a + 3] = 0;
  }
  for (int k = 0; k < 3; ++k) values[12 + k] = t[k];
  values[15] = 1;
  // glTF allows either a matrix or the three separate properties on a node, so a matrix simply
  // overwrites what was built above.
  if (node.contains("matrix"))
    for (int k = 0; k < 16; ++k) values[k] = node["matrix"][k].get<float>();
  return Zel4x4Matrix(values);
}

void Place(const Zel4x4Matrix& m, const float* in, float* out) {
  ZelMathPointf p(in);
  m.multiply(p);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The largest difference along one axis, not the Euclidean length: (0, 0, 0) and (3, 4, 0) are 4
// apart. A tolerance therefore bounds every coordinate by itself.
float Distance(const float* a, const float* b) {
  float d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// The largest distance between the corners of `a` and the nearest distinct
// corners of `b` (corners in any order).
template <int N>
float CornerDistance(const float (&a)[N][3], const float (&b)[N][3]) {
  int order[N];
  // next_permutation visits all orders only when it starts from the sorted one. That makes 6
  // pairings for a triangle and 2 for a segment.
  for (int i = 0; i < N; ++i) order[i] = i;
  float best = HUGE_VALF;
  do {
    float worst = 0;
    for (int i = 0; i < N; ++i) worst = std::max(worst, Distance(a[i], b[order[i]]));
    best = std::min(best, worst);
  } while (std::next_permutation(order, order + N));
  return best;
}

// Multisets compared through a grid of centroids: matching items have
// centroids within `tolerance`, so in the same or a neighbouring cell.
template <int N, class T>
std::string Compare(const std::vector<T>& a, const std::vector<T>& b, float tolerance) {
  // With equal counts and each item of b used at most once, finding a partner for every item of a
  // also proves that b has nothing extra.
  if (a.size() != b.size())
    return "counts differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  // When corners differ by at most the tolerance, so do the centroids, which is a quarter of a
  // cell. Rounded cell numbers then differ by at most one. The lower bound keeps the divisor above
  // zero for a zero tolerance.
  const double cell = std::max(double(tolerance) * 4, 1e-30);
  auto centroid = [&](const T& t, int k) {
    double c = 0;
    for (int i = 0; i < N; ++i) c += t.v[i][k];
    return c / N;
  };
  // Unsigned arithmetic wraps, so negative cell numbers are fine. Two cells may share a key; that
  // costs only extra comparisons, since the corner distance decides the match.
  auto key = [](long x, long y, long z) {
    return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
  };
  std::multimap<uint64_t, size_t> grid;
  for (size_t j = 0; j < b.size(); ++j)
    grid.emplace(key(std::lround(centroid(b[j], 0) / cell), std::lround(centroid(b[j], 1) / cell),
                     std::lround(centroid(b[j], 2) / cell)),
                 j);
  // Makes duplicates count: two equal triangles in a need two separate partners in b.
  std::vector<bool> used(b.size(), false);
  for (size_t i = 0; i < a.size(); ++i) {
    const long cx = std::lround(centroid(a[i], 0) / cell),
               cy = std::lround(centroid(a[i], 1) / cell),
               cz = std::lround(centroid(a[i], 2) / cell);
    // The closest unused item within the tolerance.
    size_t best = b.size();
    float bestDistance = HUGE_VALF;
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          auto range = grid.equal_range(key(cx + dx, cy + dy, cz + dz));
          for (auto it = range.first; it != range.second; ++it) {
            if (used[it->second]) continue;
            const float d = CornerDistance<N>(a[i].v, b[it->second].v);
            // The strict comparison keeps the first candidate on a tie. The choice is final for
            // item i; later items pick from what is left.
            if (d <= tolerance && d < bestDistance) {
              bestDistance = d;
              best = it->second;
            }
          }
        }
    if (best < b.size()) used[best] = true;
    // best still has its start value, one past the last index, so no candidate was near enough.
    // The message gives the item's first corner to help find it in the scene.
    if (best == b.size()) {
      std::ostringstream s;
      s << "no match for item " << i << " at (" << a[i].v[0][0] << ", " << a[i].v[0][1] << ", "
        << a[i].v[0][2] << ")";
      return s.str();
    }
  }
  return "";
}

// Appends what the walk reports to a Geometry held by reference, which must outlive the sink. It
// leaves meanNormals empty, so walked triangles have no entries there.
class WalkSink : public ZelGeometrySink {
 public:
  explicit WalkSink(Geometry& g) : g_(g) {}
  void OnTriangle(const ZelMathPointf& a, const ZelMathPointf& b, const ZelMathPointf& c) override {
    g_.triangles.push_back(Tri{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}});
  }
  void OnSegment(const ZelMathPointf& a, const ZelMathPointf& b) override {
    g_.segments.push_back(Seg{{{a.x, a.y, a.z}, {b.x, b.y, b.z}}});
  }
  void OnPoint(const ZelMathPointf& p) override { g_.points.push_back({p.x, p.y, p.z}); }

 private:
  Geometry& g_;
};

}  // namespace

float Geometry::Size() const {
  // Starting from an inverted infinite box lets the first point set both ends. With no points the
  // extent is negative infinity, and the maximum with 0 below returns 0.
  float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  auto add = [&](const float* p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  };
  for (const Tri& t : triangles)
    for (auto& v : t.v) add(v);
  for (const Seg& s : segments)
    for (auto& v : s.v) add(v);
  for (const auto& p : points) add(p.data());
  float size = 0;
  for (int k = 0; k < 3; ++k) size = std::max(size, hi[k] - lo[k]);
  return size;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
}

// The process id keeps test processes that run side by side apart. Nothing is created here, and
// the same name gives the same path again within one process.
std::string TempPath(const std::string& name) {
  return std::string(ZELVRML_BINARY_DIR) + "/formats_test_" + std::to_string(getpid()) + "_" + name;
}

// Takes a file that starts with the GLB magic as binary and anything else as JSON text. Structural
// faults set error and leave ok false; text that is not JSON throws from the parser instead.
GltfFile ReadGltf(const std::string& path) {
  GltfFile f;
  std::vector<unsigned char> bytes = ReadBytes(path);
  if (bytes.size() >= 12 && Le32(bytes.data()) == 0x46546c67u) {
    // The header's total length must equal the file size, so a truncated file and one with extra
    // bytes both fail.
    if (Le32(&bytes[4]) != 2 || Le32(&bytes[8]) != bytes.size()) {
      f.error = "bad GLB header";
      return f;
    }
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      const uint32_t length = Le32(&bytes[at]), type = Le32(&bytes[at + 4]);
      // GLB chunks are padded to four bytes. The end is checked before the data is touched: a
      // chunk at 12 with length 100 has its data at 20 to 119, and the next one starts at 120.
      if (length % 4 || at + 8 + length > bytes.size()) {
        f.error = "bad chunk";
        return f;
      }
      const unsigned char* data = &bytes[at + 8];
      if (type == 0x4e4f534au)
        f.doc = json::parse(std::string(data, data + length));
      else if (type == 0x004e4942u)
        f.bin.assign(data, data + length);
      // Chunks of other types are stepped over, as GLB asks of readers.
      at += 8 + length;
    }
  } else {
    f.doc = json::parse(std::string(bytes.begin(), bytes.end()));
    if (f.doc.contains("buffers")) {
      // Only the first buffer is read; accessors are resolved against these bytes alone.
      const std::string uri = f.doc["buffers"][0]["uri"];
      const std::string prefix = "data:application/octet-stream;base64,";
      if (uri.compare(0, prefix.size(), prefix) == 0) {
        f.bin = Base64(uri.substr(prefix.size()));
      } else {
        const size_t slash = path.find_last_of('/');
        std::string name;
        // Undoes percent encoding, so "my%20mesh.bin" names the file "my mesh.bin". A '%' without
        // two characters after it is kept as it stands.
        for (size_t i = 0; i < uri.size(); ++i) {
          if (uri[i] == '%' && i + 2 < uri.size()) {
            name += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
          } else {
            name += uri[i];
          }
        }
        // The uri is relative to the glTF file. For a path without a slash, npos + 1 wraps to 0
        // and the folder part is empty.
        f.bin = ReadBytes(path.substr(0, slash + 1) + name);
      }
    }
  }
  // More bytes than declared are accepted because a binary chunk may end in padding; fewer would
  // leave accessors pointing past the end.
  if (f.doc.contains("buffers") && f.bin.size() < f.doc["buffers"][0]["byteLength"].get<size_t>()) {
    f.error = "buffer shorter than its byteLength";
    return f;
  }
  f.ok = true;
  return f;
}

// Returns an empty vector when a check fails, so callers see no elements. Integers are not
// normalised: a colour byte of 255 comes back as 255, not 1. Float holds integers exactly up to
// 16777216, which bounds the indices it can carry.
std::vector<float> ReadAccessor(const GltfFile& file, int index) {
  const json& a = file.doc["accessors"][index];
  const json& view = file.doc["bufferViews"][a["bufferView"].get<int>()];
  const size_t offset = view.value("byteOffset", 0) + a.value("byteOffset", 0);
  const int type = a["componentType"];
  const size_t count = a["count"];
  const std::string kind = a["type"];
  const size_t components = kind == "VEC4" ? 4 : kind == "VEC3" ? 3 : kind == "VEC2" ? 2 : 1;
  const size_t size = type == 5126 || type == 5125 ? 4 : type == 5121 ? 1 : 2;
  std::vector<float> out;
  // The start must be a multiple of the component size, and the end must lie within both the view
  // and the buffer. Elements are taken as tightly packed: 8 VEC3 floats need 8 * 3 * 4 = 96 bytes.
  if (offset % size ||
      offset + count * components * size >
          view["byteOffset"].get<size_t>() + view["byteLength"].get<size_t>() ||
      offset + count * components * size > file.bin.size())
    return out;
  for (size_t i = 0; i < count * components; ++i) {
    const unsigned char* p = &file.bin[offset + i * size];
    if (type == 5126) {
      float v;
      std::memcpy(&v, p, 4);
      out.push_back(v);
    } else if (type == 5125) {
      out.push_back(static_cast<float>(Le32(p)));
    } else if (type == 5121) {
      out.push_back(static_cast<float>(p[0]));
    } else {
      out.push_back(static_cast<float>(uint32_t(p[0]) | (uint32_t(p[1]) << 8)));
    }
  }
  return out;
}

// Walks the first scene with an explicit stack. A node used by several primitives or a mesh used
// by several nodes is expanded in full, so triangles are counted per instance.
Geometry GltfGeometry(const GltfFile& file) {
  Geometry g;
  const json& doc = file.doc;
  struct Item {
    int node;
    Zel4x4Matrix world;
  };
  std::vector<Item> todo;
  for (int n : doc["scenes"][0]["nodes"]) todo.push_back(Item{n, NodeMatrix(doc["nodes"][n])});
  while (!todo.empty()) {
    // A copy, because the element is popped here and the pushes below may move the stack's
    // storage.
    Item item = todo.back();
    todo.pop_back();
    const json& node = doc["nodes"][item.node];
    // With row vectors the child's own matrix comes first and the parent's world matrix after it.
    if (node.contains("children"))
      for (int c : node["children"])
        todo.push_back(Item{c, NodeMatrix(doc["nodes"][c]) * item.world});
    if (!node.contains("mesh")) continue;
    // A mirroring matrix reverses the winding, and glTF has the viewer turn such triangles around.
    // Swapping two corners below does the same, so the orientation matches the one shown.
    const bool mirror = item.world.IsMirroring() != 0;
    for (const json& prim : doc["meshes"][node["mesh"].get<int>()]["primitives"]) {
      std::vector<float> pos = ReadAccessor(file, prim["attributes"]["POSITION"]);
      std::vector<float> world(pos.size());
      for (size_t i = 0; i + 2 < pos.size(); i += 3) Place(item.world, &pos[i], &world[i]);
      // glTF's default mode is 4, triangles; 1 is separate lines and 0 points. Primitives of other
      // modes add nothing.
      const int mode = prim.value("mode", 4);
      if (mode == 4) {
        std::vector<float> normals;
        if (prim["attributes"].contains("NORMAL")) {
          normals = ReadAccessor(file, prim["attributes"]["NORMAL"]);
          item.world.multiplyNormals(normals.data(), int(normals.size() / 3));
        }
        std::vector<float> idx = ReadAccessor(file, prim["indices"]);
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
          size_t c[3] = {size_t(idx[t]), size_t(idx[t + 1]), size_t(idx[t + 2])};
          if (mirror) std::swap(c[1], c[2]);
          Tri tri;
          // Holds the sum of the three normals, not divided by three, which is enough for its
          // direction. One entry is pushed per triangle to keep both lists in step.
          std::vector<float> mean(3, 0.0f);
          for (int k = 0; k < 3; ++k) {
            std::memcpy(tri.v[k], &world[3 * c[k]], sizeof(tri.v[k]));
            if (!normals.empty())
              for (int j = 0; j < 3; ++j) mean[size_t(j)] += normals[3 * c[k] + size_t(j)];
          }
          g.triangles.push_back(tri);
          g.meanNormals.push_back(mean);
        }
      } else if (mode == 1) {
        for (size_t i = 0; i + 5 < world.size(); i += 6) {
          Seg s;
          std::memcpy(s.v, &world[i], sizeof(s.v));
          g.segments.push_back(s);
        }
      } else if (mode == 0) {
        for (size_t i = 0; i + 2 < world.size(); i += 3)
          g.points.push_back({world[i], world[i + 1], world[i + 2]});
      }
    }
  }
  return g;
}

// Indices refer to vertices read so far, so each must stand in the file before its first use.
// Numbers after the third on a vertex line, such as colours, are ignored. When given, usemtl
// collects the names in file order, repeats included.
Geometry ObjGeometry(const std::string& path, std::vector<std::string>* usemtl) {
  Geometry g;
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<float>> v, vn;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "v" || tag == "vn") {
      std::vector<float> p(3);
      s >> p[0] >> p[1] >> p[2];
      (tag == "v" ? v : vn).push_back(p);
    } else if (tag == "usemtl" && usemtl) {
      std::string name;
      s >> name;
      usemtl->push_back(name);
    } else if (tag == "f" || tag == "l" || tag == "p") {
      std::vector<size_t> corners, normals;
      std::string item;
      while (s >> item) {
        // stoul stops at the first slash and OBJ counts from one: "7/2/5" gives index 6.
        corners.push_back(std::stoul(item) - 1);
        const size_t last = item.rfind('/');
        // A normal is present only with two slashes: "7//5" gives 5, while in "7/2" the first
        // slash is also the last.
        if (last != std::string::npos && item.find('/') != last)
          normals.push_back(std::stoul(item.substr(last + 1)) - 1);
      }
      if (tag == "f" && corners.size() == 3) {
        Tri t;
        std::vector<float> mean(3, 0.0f);
        for (int k = 0; k < 3; ++k) {
          std::copy(v[corners[size_t(k)]].begin(), v[corners[size_t(k)]].end(), t.v[k]);
          if (normals.size() == 3)
            for (int j = 0; j < 3; ++j) mean[size_t(j)] += vn[normals[size_t(k)]][size_t(j)];
        }
        g.triangles.push_back(t);
        g.meanNormals.push_back(mean);
      } else if (tag == "l" && corners.size() == 2) {
        Seg seg;
        for (int k = 0; k < 2; ++k)
          std::copy(v[corners[size_t(k)]].begin(), v[corners[size_t(k)]].end(), seg.v[k]);
        g.segments.push_back(seg);
      } else if (tag == "p" && corners.size() == 1) {
        g.points.push_back(v[corners[0]]);
      }
    }
  }
  return g;
}

// Binary STL is 80 header bytes, a count and 50 bytes per facet, so 12 facets make 84 + 600 = 684
// bytes. Below 84 bytes the result is empty and declaredCount is left untouched.
Geometry StlGeometry(const std::string& path, unsigned* declaredCount) {
  Geometry g;
  std::vector<unsigned char> bytes = ReadBytes(path);
  if (bytes.size() < 84) return g;
  const uint32_t count = Le32(&bytes[80]);
  if (declaredCount) *declaredCount = count;
  // Stops at the declared count or at the last whole record, whichever comes first, so a caller
  // can compare the count with the triangles found.
  for (size_t i = 0; i < count && 84 + 50 * (i + 1) <= bytes.size(); ++i) {
    const unsigned char* p = &bytes[84 + 50 * i];
    float f[12];
    std::memcpy(f, p, sizeof(f));
    Tri t;
    // The first three floats are the normal; the next nine have the layout of Tri.
    std::memcpy(t.v, f + 3, sizeof(t.v));
    g.triangles.push_back(t);
    g.meanNormals.push_back({f[0], f[1], f[2]});
  }
  return g;
}

Geometry WalkGeometry(ZelRep** reps, int count) {
  Geometry g;
  WalkSink sink(g);
  // Scaling by the save's factor puts the walked geometry in the same units as the written file.
  const float f = ZelVrmlSaveUnitFactor();
  const Zel4x4Matrix unit(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0), ZelMathVectorf(0, 0, f),
                          ZelMathVectorf(0, 0, 0));
  for (int i = 0; i < count; ++i)
    if (reps[i]) ZelWalkGeometry(reps[i], sink, &unit);
  return g;
}

std::string CompareTriangles(std::vector<Tri> a, std::vector<Tri> b, float tolerance) {
  return Compare<3>(a, b, tolerance);
}

std::string CompareSegments(std::vector<Seg> a, std::vector<Seg> b, float tolerance) {
  return Compare<2>(a, b, tolerance);
}

ZelGraphicAttributeSet Rgba(unsigned r, unsigned g, unsigned b, unsigned a, unsigned type) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(r, g, b, a);
  // 127 counts as transparent, 128 does not.
  set.SetTransparent(a < 128);
  set.SetType(type);
  return set;
}

ZelSurfacicRep* MakeCube(float cx, float cy, float cz, float h, const ZelGraphicAttributeSet& set) {
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  rep->SetGraphicAttributeSet(set);
  // Each face: normal axis, sign; corners counterclockwise seen from outside.
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {1, -1}) {
      // Taking the axes cyclically makes u cross w point along the positive axis, so the corner
      // order is counterclockwise from that side. For the negative face, w is flipped below, which
      // reverses the order.
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      float v[12];
      const float du[4] = {-1, 1, 1, -1}, dw[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = float(sign);
        p[u] = du[k];
        p[w] = dw[k] * float(sign);
        v[3 * k] = cx + h * p[0];
        v[3 * k + 1] = cy + h * p[1];
        v[3 * k + 2] = cz + h * p[2];
      }
      float n[3] = {0, 0, 0};
      n[axis] = float(sign);
      // Offsets into the float array, three per vertex. One fan of four corners is two triangles,
      // so the cube has twelve.
      const int fan[4] = {0, 3, 6, 9};
      const int fanCount[1] = {4};
      Zel3DPlanarFaceGP* face = new Zel3DPlanarFaceGP(v, 12, n, nullptr, 0, nullptr, 0, nullptr,
                                                      fan, 1, fanCount, nullptr, 0, 0);
      rep->AddGeomFace(face, &set);
      // Gives up the reference from new; the rep keeps the face alive.
      face->Release();
    }
  return rep;
}

ZelSurfacicRep* MakeTwoColourQuad(const ZelGraphicAttributeSet& first,
                                  const ZelGraphicAttributeSet& second) {
  const float v[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  const float n[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(v, 4, n, 4);
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  rep->SetVertexBuffer(buffer);
  rep->SetGraphicAttributeSet(first);
  // Indices are float offsets as well: 0, 3, 6 are vertices 0, 1, 2, and the second face uses 0,
  // 2, 3, sharing the diagonal.
  Zel3DFaceGP* a = new Zel3DFaceGP(buffer, std::vector<int>{0, 3, 6});
  Zel3DFaceGP* b = new Zel3DFaceGP(buffer, std::vector<int>{0, 6, 9});
  rep->AddGeomFace(a, &first);
  rep->AddGeomFace(b, &second);
  a->Release();
  b->Release();
  buffer->Release();
  return rep;
}

Zel4x4Matrix Translation(float x, float y, float z) {
  return Zel4x4Matrix(ZelMathVectorf(x, y, z));
}
