// zelvrml_genvrml [--shape SHAPE] SIZE_MB SEED OUT
//
// Writes a large, deterministic VRML 1.0 scene of about SIZE_MB megabytes
// (10^6 bytes) to OUT. The same shape, size and seed give the same bytes
// whatever the compiler or the host's locale: the generator uses its own
// random number generator, draws in a fixed order and formats with
// std::to_chars.
//
// Shapes:
//   parts (the default) what CAD exporters and scanners write: assemblies of
//         parts, each a Separator with a Transform, a Material of several
//         colours, a MaterialBinding PER_FACE, a ShapeHints with a crease
//         angle, a Coordinate3 of a few thousand points (6 significant
//         digits, some in exponent form), an optional Normal list, and an
//         IndexedFaceSet of quads, triangles and concave pentagons. Between
//         the parts: a shared fastener (DEF once, USE many times), primitive
//         solids, line and point sets, and comments.
//   colours       the same parts, but every face takes one of five colours at
//                 random (one diffuseColor per face, MaterialBinding PER_FACE).
//   small         many small shapes: a Separator each with a Transform, a
//                 Material, a 5 x 5 Coordinate3 and an IndexedFaceSet of 16
//                 quads.
//   mesh          one huge mesh of quads and triangles in one colour.
//   mesh-colours  the same mesh with one colour per face (PER_FACE), drawn
//                 at random from a palette of 64.
//
// Exit status: 0 written, 1 the file could not be written, 2 usage error.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kMegabyte = 1e6;
constexpr size_t kFlushSize = 1 << 20;
constexpr int kSignificantDigits = 6;
constexpr int kPartsPerAssembly = 16;
constexpr int kExtrasEvery = 5;
constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_;
};

// Buffered writer that remembers the number of bytes written. Without a
// file it keeps everything in memory (a section written before the ones
// that must precede it in the file).
class Output {
 public:
  explicit Output(FILE* file) : file_(file) {
    if (file_) buffer_.reserve(kFlushSize + 4096);
  }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Text(const char* s) {
    buffer_.append(s);
    MaybeFlush();
  }
  // Appends an in-memory section.
  void Section(const Output& section) {
    buffer_.append(section.buffer_);
    MaybeFlush();
  }
  void Number(double v) {
    char tmp[64];
    auto res =
        std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, kSignificantDigits);
    buffer_.append(tmp, res.ptr);
  }
  void Int(long v) {
    char tmp[32];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
    buffer_.append(tmp, res.ptr);
  }
  void Char(char c) { buffer_.push_back(c); }
  // Three numbers separated by blanks.
  void Triple(double a, double b, double c) {
    Number(a);
    Char(' ');
    Number(b);
    Char(' ');
    Number(c);
  }
  void MaybeFlush() {
    if (file_ && buffer_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    if (buffer_.empty() || !file_) return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    written_ += buffer_.size();
    buffer_.clear();
  }
  size_t Size() const { return written_ + buffer_.size(); }
  bool Failed() const { return failed_; }

 private:
  FILE* file_;
  std::string buffer_;
  size_t written_ = 0;
  bool failed_ = false;
};

struct Vec3 {
  double x, y, z;
};

// Three draws in a fixed order (the order of function arguments is not).
Vec3 Draw(Random& rnd, double lo0, double hi0, double lo1, double hi1, double lo2, double hi2) {
  Vec3 v;
  v.x = rnd.Range(lo0, hi0);
  v.y = rnd.Range(lo1, hi1);
  v.z = rnd.Range(lo2, hi2);
  return v;
}

void WriteTriple(Output& out, const Vec3& v) { out.Triple(v.x, v.y, v.z); }

// One mesh part: a deformed grid (a terrain tile or a scanned patch) with a
// few extra notch points that make some faces concave pentagons.
class PartWriter {
 public:
  // fiveColours: each face takes one of five colours at random.
  PartWriter(Output& out, Random& rnd, bool fiveColours)
      : out_(out), rnd_(rnd), fiveColours_(fiveColours) {}

  void Write(int index) {
    const int nx = rnd_.Int(40, 80);
    const int ny = rnd_.Int(30, 60);
    // Most parts are in ordinary units; some are tiny or huge so that the
    // shortest 6-digit form of their coordinates uses an exponent.
    double scale = rnd_.Range(0.05, 40.0);
    const int kind = rnd_.Int(0, 19);
    if (kind == 0) scale *= 1e-5;
    if (kind == 1) scale *= 1e5;
    const bool withNormals = rnd_.Int(0, 3) == 0;

    MakeGrid(nx, ny, scale);
    MakeFaces(nx, ny, scale);

    out_.Text("  # part ");
    out_.Int(index);
    out_.Text(withNormals ? ": scanned patch with normals\n" : ": surface patch\n");
    out_.Text("  Separator {\n");
    WriteTransform(scale);
    if (fiveColours_)
      WriteFiveColourMaterial();
    else
      WriteMaterial();
    out_.Text("    MaterialBinding { value PER_FACE }\n");
    out_.Text(
        "    ShapeHints {\n      vertexOrdering COUNTERCLOCKWISE\n      shapeType "
        "UNKNOWN_SHAPE_TYPE\n"
        "      faceType UNKNOWN_FACE_TYPE\n      creaseAngle ");
    out_.Number(rnd_.Range(0.3, 1.2));
    out_.Text("\n    }\n");
    out_.Text("    Coordinate3 { point [\n");
    WritePoints(points_);
    out_.Text("    ] }\n");
    if (withNormals) {
      out_.Text("    Normal { vector [\n");
      WritePoints(normals_);
      out_.Text("    ] }\n    NormalBinding { value PER_VERTEX }\n");
    }
    out_.Text("    IndexedFaceSet { coordIndex [\n");
    WriteFaces();
    out_.Text("    ] }\n");
    if (index % kExtrasEvery == 0) WriteOutline(nx, ny);
    out_.Text("  }\n");
  }

 private:
  double Height(double u, double v) const {
    return 0.35 * std::sin(u * freq_[0] + phase_[0]) * std::cos(v * freq_[1] + phase_[1]) +
           0.15 * std::sin((u + v) * freq_[2] + phase_[2]);
  }

  void MakeGrid(int nx, int ny, double scale) {
    for (double& f : freq_) f = rnd_.Range(2.0, 9.0);
    for (double& p : phase_) p = rnd_.Range(0.0, 2 * kPi);
    points_.clear();
    normals_.clear();
    const double dx = scale / (nx - 1), dy = scale / (ny - 1);
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const double u = static_cast<double>(i) / (nx - 1), v = static_cast<double>(j) / (ny - 1);
        // A little jitter, as in scanned data; the border stays straight.
        const bool inner = i > 0 && j > 0 && i < nx - 1 && j < ny - 1;
        const double jx = inner ? rnd_.Range(-0.1, 0.1) * dx : 0.0;
        const double jy = inner ? rnd_.Range(-0.1, 0.1) * dy : 0.0;
        points_.push_back({u * scale + jx, v * scale + jy, Height(u, v) * scale});
        // Normal of the height field, from central differences.
        const double e = 1e-3;
        const double hu = (Height(u + e, v) - Height(u - e, v)) / (2 * e);
        const double hv = (Height(u, v + e) - Height(u, v - e)) / (2 * e);
        const double len = std::sqrt(hu * hu + hv * hv + 1.0);
        normals_.push_back({-hu / len, -hv / len, 1.0 / len});
      }
    }
  }

  void MakeFaces(int nx, int ny, double scale) {
    faces_.clear();
    auto at = [nx](int i, int j) { return j * nx + i; };
    const double dy = scale / (ny - 1);
    for (int j = 0; j + 1 < ny; ++j) {
      int i = 0;
      while (i + 1 < nx) {
        const int roll = rnd_.Int(0, 99);
        if (roll < 8 && i + 2 < nx) {
          // Two cells as a concave pentagon notched by an extra point below
          // the middle of their top edge, plus the two triangles above it.
          const Vec3& a = points_[static_cast<size_t>(at(i + 1, j))];
          const Vec3& b = points_[static_cast<size_t>(at(i + 1, j + 1))];
          const int notch = static_cast<int>(points_.size());
          points_.push_back({(a.x + b.x) / 2, b.y - 0.4 * dy, (a.z + b.z) / 2});
          normals_.push_back(normals_[static_cast<size_t>(at(i + 1, j))]);
          faces_.insert(faces_.end(),
                        {at(i, j), at(i + 2, j), at(i + 2, j + 1), notch, at(i, j + 1), -1});
          faces_.insert(faces_.end(), {at(i + 2, j + 1), at(i + 1, j + 1), notch, -1});
          faces_.insert(faces_.end(), {notch, at(i + 1, j + 1), at(i, j + 1), -1});
          i += 2;
        } else if (roll < 30) {
          faces_.insert(faces_.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), -1});
          faces_.insert(faces_.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1), -1});
          i += 1;
        } else {
          faces_.insert(faces_.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), -1});
          i += 1;
        }
      }
    }
  }

  void WriteTransform(double scale) {
    out_.Text("    Transform {\n      translation ");
    const Vec3 t = Draw(rnd_, -100, 100, -100, 100, -10, 10);
    out_.Triple(t.x * scale, t.y * scale, t.z * scale);
    const Vec3 a = Draw(rnd_, -1, 1, -1, 1, 0.1, 1);
    const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    out_.Text("\n      rotation ");
    out_.Triple(a.x / len, a.y / len, a.z / len);
    out_.Char(' ');
    out_.Number(rnd_.Range(0, 2 * kPi));
    out_.Text("\n    }\n");
  }

  void WriteMaterial() {
    const int colours = rnd_.Int(3, 8);
    out_.Text("    Material {\n      ambientColor 0.2 0.2 0.2\n      diffuseColor [\n");
    for (int c = 0; c < colours; ++c) {
      out_.Text("        ");
      WriteTriple(out_, Draw(rnd_, 0.1, 1, 0.1, 1, 0.1, 1));
      out_.Text(c + 1 < colours ? ",\n" : "\n");
    }
    out_.Text("      ]\n      specularColor 0.5 0.5 0.5\n      shininess 0.3\n    }\n");
  }

  // One diffuseColor per face, each one of five colours of this part.
  void WriteFiveColourMaterial() {
    Vec3 palette[5];
    for (Vec3& c : palette) c = Draw(rnd_, 0.1, 1, 0.1, 1, 0.1, 1);
    const long faces = std::count(faces_.begin(), faces_.end(), -1);
    out_.Text("    Material {\n      ambientColor 0.2 0.2 0.2\n      diffuseColor [\n");
    for (long f = 0; f < faces; ++f) {
      out_.Text("        ");
      WriteTriple(out_, palette[rnd_.Int(0, 4)]);
      out_.Text(f + 1 < faces ? ",\n" : "\n");
    }
    out_.Text("      ]\n      specularColor 0.5 0.5 0.5\n      shininess 0.3\n    }\n");
  }

  void WritePoints(const std::vector<Vec3>& list) {
    for (size_t k = 0; k < list.size(); ++k) {
      out_.Text("      ");
      out_.Triple(list[k].x, list[k].y, list[k].z);
      out_.Text(k + 1 < list.size() ? ",\n" : "\n");
    }
  }

  void WriteFaces() {
    out_.Text("      ");
    for (size_t k = 0; k < faces_.size(); ++k) {
      out_.Int(faces_[k]);
      if (faces_[k] == -1) {
        out_.Text(k + 1 < faces_.size() ? ",\n      " : "\n");
      } else {
        out_.Text(", ");
      }
    }
  }

  // The border of the patch as a closed line, and every tenth point as a
  // point set (both use the part's Coordinate3).
  void WriteOutline(int nx, int ny) {
    out_.Text("    # outline and sample points\n    IndexedLineSet { coordIndex [ ");
    for (int i = 0; i < nx; ++i) {
      out_.Int(i);
      out_.Text(", ");
    }
    for (int j = 1; j < ny; ++j) {
      out_.Int(j * nx + nx - 1);
      out_.Text(", ");
    }
    for (int i = nx - 2; i >= 0; --i) {
      out_.Int((ny - 1) * nx + i);
      out_.Text(", ");
    }
    for (int j = ny - 2; j >= 0; --j) {
      out_.Int(j * nx);
      out_.Text(", ");
    }
    out_.Text("-1 ] }\n    PointSet { startIndex 0 numPoints ");
    out_.Int(nx * ny / 10);
    out_.Text(" }\n");
  }

  Output& out_;
  Random& rnd_;
  bool fiveColours_;
  double freq_[3] = {};
  double phase_[3] = {};
  std::vector<Vec3> points_;
  std::vector<Vec3> normals_;
  std::vector<int> faces_;
};

void WriteFastenerDefinition(Output& out) {
  out.Text(
      "  # shared fastener, placed by USE in the assemblies\n"
      "  DEF Fastener Separator {\n"
      "    Material { diffuseColor 0.6 0.6 0.65 specularColor 0.9 0.9 0.9 shininess 0.8 }\n"
      "    Cylinder { radius 0.5 height 2 }\n"
      "    Translation { translation 0 1.2 0 }\n"
      "    Cube { width 1.2 height 0.4 depth 1.2 }\n"
      "  }\n");
}

void WriteExtras(Output& out, Random& rnd, int index) {
  out.Text("  Separator {\n    Translation { translation ");
  WriteTriple(out, Draw(rnd, -50, 50, -50, 50, -5, 5));
  out.Text(" }\n    USE Fastener\n  }\n");
  out.Text("  Separator {\n    Transform { translation ");
  WriteTriple(out, Draw(rnd, -50, 50, -50, 50, -5, 5));
  out.Text(" scaleFactor ");
  const double s = rnd.Range(0.5, 3);
  out.Triple(s, s, s);
  out.Text(" }\n    Material { diffuseColor ");
  WriteTriple(out, Draw(rnd, 0, 1, 0, 1, 0, 1));
  out.Text(" }\n");
  switch (index % 3) {
    case 0:
      out.Text("    Sphere { radius ");
      out.Number(rnd.Range(0.5, 4));
      out.Text(" }\n");
      break;
    case 1:
      out.Text("    Cone { parts ALL bottomRadius ");
      out.Number(rnd.Range(0.5, 3));
      out.Text(" height ");
      out.Number(rnd.Range(1, 5));
      out.Text(" }\n");
      break;
    default:
      out.Text("    Cube { width ");
      out.Number(rnd.Range(0.5, 3));
      out.Text(" height ");
      out.Number(rnd.Range(0.5, 3));
      out.Text(" depth ");
      out.Number(rnd.Range(0.5, 3));
      out.Text(" }\n");
      break;
  }
  out.Text("  }\n");
}

// The default and "colours" shapes: assemblies of parts with extras between.
void WriteParts(Output& out, Random& rnd, size_t target, bool fiveColours) {
  WriteFastenerDefinition(out);
  PartWriter part(out, rnd, fiveColours);
  int index = 0;
  // Parts are grouped in assemblies; the file ends once the target size
  // is reached at the end of an assembly or part.
  while (out.Size() < target) {
    out.Text("  # assembly ");
    out.Int(index / kPartsPerAssembly);
    out.Text("\n  Separator {\n  Translation { translation ");
    WriteTriple(out, Draw(rnd, -500, 500, -500, 500, 0, 0));
    out.Text(" }\n");
    for (int k = 0; k < kPartsPerAssembly && out.Size() < target; ++k, ++index) {
      part.Write(index);
      if (index % kExtrasEvery == 0) WriteExtras(out, rnd, index / kExtrasEvery);
    }
    out.Text("  }\n");
  }
}

// Many small shapes: a Separator each with a Transform, a Material, a 5 x 5
// Coordinate3 and 16 quads, grouped by kShapesPerGroup.
void WriteSmallShapes(Output& out, Random& rnd, size_t target) {
  constexpr int kSide = 5;
  constexpr int kShapesPerGroup = 256;
  int index = 0;
  while (out.Size() < target) {
    out.Text("  Separator {\n");
    for (int k = 0; k < kShapesPerGroup && out.Size() < target; ++k, ++index) {
      out.Text("    Separator {\n      Transform {\n        translation ");
      WriteTriple(out, Draw(rnd, -1000, 1000, -1000, 1000, -100, 100));
      const Vec3 a = Draw(rnd, -1, 1, -1, 1, 0.1, 1);
      const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
      out.Text("\n        rotation ");
      out.Triple(a.x / len, a.y / len, a.z / len);
      out.Char(' ');
      out.Number(rnd.Range(0, 2 * kPi));
      out.Text("\n        scaleFactor ");
      const double scale = rnd.Range(0.5, 20);
      out.Triple(scale, scale, scale);
      out.Text("\n      }\n      Material { diffuseColor ");
      WriteTriple(out, Draw(rnd, 0.1, 1, 0.1, 1, 0.1, 1));
      out.Text(" }\n      Coordinate3 { point [\n");
      for (int j = 0; j < kSide; ++j) {
        out.Text("        ");
        for (int i = 0; i < kSide; ++i) {
          out.Triple(0.25 * i + rnd.Range(-0.02, 0.02), 0.25 * j + rnd.Range(-0.02, 0.02),
                     rnd.Range(-0.1, 0.1));
          out.Text(i + 1 < kSide || j + 1 < kSide ? ", " : "");
        }
        out.Text("\n");
      }
      out.Text("      ] }\n      IndexedFaceSet { coordIndex [\n");
      for (int j = 0; j + 1 < kSide; ++j) {
        out.Text("        ");
        for (int i = 0; i + 1 < kSide; ++i) {
          const int c = j * kSide + i;
          for (int v : {c, c + 1, c + kSide + 1, c + kSide}) {
            out.Int(v);
            out.Text(", ");
          }
          out.Text(i + 2 < kSide || j + 2 < kSide ? "-1, " : "-1");
        }
        out.Text("\n");
      }
      out.Text("      ] }\n    }\n");
    }
    out.Text("  }\n");
  }
}

// One huge mesh: a height field of W x rows points, cells as quads or as
// two triangles, grown row by row until the file reaches its size; with
// colours, one diffuseColor per face from a palette of 64 (PER_FACE).
void WriteHugeMesh(Output& out, Random& rnd, size_t target, bool perFaceColours) {
  constexpr int kPalette = 64;
  constexpr double kBytesPerCell = 70;
  const int width =
      std::max(8, static_cast<int>(std::sqrt(static_cast<double>(target) / kBytesPerCell)));
  Vec3 palette[kPalette];
  for (Vec3& c : palette) c = Draw(rnd, 0.05, 1, 0.05, 1, 0.05, 1);
  double freq[3], phase[3];
  for (double& f : freq) f = rnd.Range(2.0, 9.0);
  for (double& p : phase) p = rnd.Range(0.0, 2 * kPi);
  const double step = 1.0 / (width - 1);
  Output points(nullptr), faces(nullptr), colours(nullptr);
  long faceCount = 0;
  auto writeRow = [&](int j) {
    points.Text("      ");
    for (int i = 0; i < width; ++i) {
      const double u = i * step, v = j * step;
      const double h = 0.3 * std::sin(u * freq[0] + phase[0]) * std::cos(v * freq[1] + phase[1]) +
                       0.1 * std::sin((u + v) * freq[2] + phase[2]);
      const double jx = rnd.Range(-0.1, 0.1) * step, jy = rnd.Range(-0.1, 0.1) * step;
      if (j > 0 || i > 0) points.Text(i == 0 ? ",\n      " : ", ");
      points.Triple(100 * (u + jx), 100 * (v + jy), 100 * h);
    }
    points.Text("\n");
  };
  auto addFace = [&](std::initializer_list<int> corners) {
    faces.Text(faceCount == 0 ? "      " : ",\n      ");
    for (int c : corners) {
      faces.Int(c);
      faces.Text(", ");
    }
    faces.Text("-1");
    if (perFaceColours) {
      colours.Text(faceCount == 0 ? "        " : ",\n        ");
      WriteTriple(colours, palette[rnd.Int(0, kPalette - 1)]);
    }
    ++faceCount;
  };
  writeRow(0);
  const size_t overhead = 1024;
  for (int j = 1; points.Size() + faces.Size() + colours.Size() + overhead < target; ++j) {
    writeRow(j);
    const int below = (j - 1) * width, above = j * width;
    for (int i = 0; i + 1 < width; ++i) {
      const int a = below + i, b = below + i + 1, c = above + i + 1, d = above + i;
      if (rnd.Int(0, 99) < 30) {
        addFace({a, b, c});
        addFace({a, c, d});
      } else {
        addFace({a, b, c, d});
      }
    }
  }
  out.Text(
      "  Separator {\n    ShapeHints {\n      vertexOrdering COUNTERCLOCKWISE\n"
      "      creaseAngle 0.8\n    }\n");
  if (perFaceColours) {
    out.Text("    Material {\n      diffuseColor [\n");
    out.Section(colours);
    out.Text("\n      ]\n    }\n    MaterialBinding { value PER_FACE }\n");
  } else {
    out.Text("    Material { diffuseColor 0.7 0.6 0.4 }\n");
  }
  out.Text("    Coordinate3 { point [\n");
  out.Section(points);
  out.Text("    ] }\n    IndexedFaceSet { coordIndex [\n");
  out.Section(faces);
  out.Text("\n    ] }\n  }\n");
}

int Usage() {
  std::fprintf(stderr,
               "usage: zelvrml_genvrml [--shape SHAPE] SIZE_MB SEED OUT\n"
               "  writes a deterministic VRML 1.0 scene of about SIZE_MB megabytes to OUT\n"
               "  SHAPE: parts (default), colours, small, mesh, mesh-colours\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string shape = "parts";
  if (argc == 6 && std::strcmp(argv[1], "--shape") == 0) {
    shape = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 4) return Usage();
  if (shape != "parts" && shape != "colours" && shape != "small" && shape != "mesh" &&
      shape != "mesh-colours")
    return Usage();
  char* end = nullptr;
  const double sizeMb = std::strtod(argv[1], &end);
  if (end == argv[1] || *end != '\0' || !(sizeMb > 0) || sizeMb > 100000) return Usage();
  const unsigned long long seed = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0') return Usage();
  const size_t target = static_cast<size_t>(sizeMb * kMegabyte);

  FILE* file = std::fopen(argv[3], "wb");
  if (!file) {
    std::perror(argv[3]);
    return 1;
  }
  Random rnd(seed);
  bool failed = false;
  {
    Output out(file);
    out.Text("#VRML V1.0 ascii\n# zelvrml benchmark scene: seed ");
    out.Int(static_cast<long>(seed));
    out.Text(", about ");
    out.Number(sizeMb);
    out.Text(" MB");
    if (shape != "parts") {
      out.Text(", shape ");
      out.Text(shape.c_str());
    }
    out.Text("\nSeparator {\n  Info { string \"generated by zelvrml_genvrml\" }\n");
    if (shape == "parts" || shape == "colours")
      WriteParts(out, rnd, target, shape == "colours");
    else if (shape == "small")
      WriteSmallShapes(out, rnd, target);
    else
      WriteHugeMesh(out, rnd, target, shape == "mesh-colours");
    out.Text("}\n");
    out.Flush();
    failed = out.Failed();
  }
  if (std::fclose(file) != 0 || failed) {
    std::fprintf(stderr, "zelvrml_genvrml: could not write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
