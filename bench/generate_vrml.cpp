// zelvrml_genvrml SIZE_MB SEED OUT
//
// Writes a large, deterministic VRML 1.0 scene of about SIZE_MB megabytes
// (10^6 bytes) to OUT. The same size and seed give the same bytes whatever
// the compiler or the host's locale: the generator uses its own random number
// generator, draws in a fixed order and formats with std::to_chars.
//
// The scene looks like what CAD exporters and scanners write: assemblies of
// parts, each a Separator with a Transform, a Material of several colours, a
// MaterialBinding PER_FACE, a ShapeHints with a crease angle, a Coordinate3 of
// a few thousand points (6 significant digits, some in exponent form), an
// optional Normal list, and an IndexedFaceSet of quads, triangles and concave
// pentagons. Between the parts: a shared fastener (DEF once, USE many times),
// primitive solids, line and point sets, and comments.
//
// Exit status: 0 written, 1 the file could not be written, 2 usage error.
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

// Buffered writer that remembers the number of bytes written.
class Output {
 public:
  explicit Output(FILE* file) : file_(file) { buffer_.reserve(kFlushSize + 4096); }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Text(const char* s) {
    buffer_.append(s);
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
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    if (buffer_.empty()) return;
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
  PartWriter(Output& out, Random& rnd) : out_(out), rnd_(rnd) {}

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

int Usage() {
  std::fprintf(stderr,
               "usage: zelvrml_genvrml SIZE_MB SEED OUT\n"
               "  writes a deterministic VRML 1.0 scene of about SIZE_MB megabytes to OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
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
    out.Text(" MB\nSeparator {\n  Info { string \"generated by zelvrml_genvrml\" }\n");
    WriteFastenerDefinition(out);
    PartWriter part(out, rnd);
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
