// ZelSaveObj: Wavefront OBJ with its MTL file and texture images beside it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/format_common.h"
#include "formats/output.h"
#include "formats/save_formats.h"
#include "formats/scene_mesh.h"
#include "platform/material.h"
#include "platform/units.h"

namespace zel_formats {
namespace {

// Text is handed to the file in pieces of about this size.
constexpr size_t kFlushBytes = size_t(1) << 20;

// Drops ".obj" in any case, so "a/Part.OBJ" gives "a/Part". Another name stays whole, and the
// material file of "part.txt" becomes "part.txt.mtl".
std::string Stem(const std::string& path) {
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".obj") return path.substr(0, path.size() - 4);
  }
  return path;
}

// The OBJ and MTL refer to their companion files by bare name, which works because all are written
// to the same directory.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 24 characters are enough for the 20 digits of the largest 64-bit value. to_chars adds no
// terminating zero, so the end comes from result.ptr.
void AppendIndex(std::string& out, size_t v) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof(text), v);
  out.append(text, result.ptr);
}

void AppendTriple(std::string& out, const char* tag, const float* v) {
  out += tag;
  for (int k = 0; k < 3; ++k) {
    out += ' ';
    AppendFloat(out, v[k]);
  }
  out += '\n';
}

// Collects text and passes it on in large pieces. Header comes first, then Mesh once for each
// placed mesh, then Finish; the index bases carry over from one Mesh call to the next.
class ObjWriter {
 public:
  ObjWriter(SceneMeshes& scene, OutputFile& out) : scene_(scene), out_(out) {}

  // Assigns rather than appends, so it would wipe out text from an earlier Mesh call.
  void Header(const std::string& mtlName) { text_ = "# ZelVisVRML\nmtllib " + mtlName + "\n"; }
  // Hands the text still held to the file.
  bool Finish() {
    bool ok = out_.Write(text_);
    text_.clear();
    return ok;
  }

  // OBJ has no placements, so the world matrix is applied to the vertices and a mesh used by two
  // nodes is written twice. It is generated anew each time because the normals are transformed in
  // place below. False means that a write failed.
  bool Mesh(int mesh, const Zel4x4Matrix& world) {
    scene_.GenerateMesh(mesh, primitives_);
    if (primitives_.empty()) return true;
    // Mirroring turns the winding of triangles round, so the last two corners are swapped to keep
    // the front side: 0 1 2 is written as 0 2 1.
    const bool flip = world.IsMirroring() != 0;
    text_ += "o object";
    text_ += std::to_string(++objects_);
    text_ += '\n';
    for (MeshPrimitive& p : primitives_) {
      text_ += "usemtl material";
      // The number is the index in the scene's material list, the same one that ZelSaveObj uses
      // for its newmtl names.
      text_ += std::to_string(p.material);
      text_ += '\n';
      const size_t n = p.VertexCount();
      for (size_t i = 0; i < n; ++i) {
        ZelMathPointf q(&p.positions[3 * i]);
        world.multiply(q);
        const float v[3] = {q.x, q.y, q.z};
        AppendTriple(text_, "v", v);
        if (!Flush()) return false;
      }
      // Used only when there is one for every vertex; otherwise they are left out and the faces do
      // not refer to them.
      const bool normals = p.mode == kModeTriangles && p.normals.size() == 3 * n;
      const bool texcoords = p.mode == kModeTriangles && p.texcoords.size() == 2 * n;
      if (normals) {
        world.multiplyNormals(p.normals.data(), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
          AppendTriple(text_, "vn", &p.normals[3 * i]);
          if (!Flush()) return false;
        }
      }
      if (texcoords) {
        for (size_t i = 0; i < n; ++i) {
          text_ += "vt ";
          AppendFloat(text_, p.texcoords[2 * i]);
          text_ += ' ';
          // OBJ's v grows upwards from the image's bottom row.
          AppendFloat(text_, 1.0f - p.texcoords[2 * i + 1]);
          text_ += '\n';
          if (!Flush()) return false;
        }
      }
      // OBJ numbers positions, normals and texture coordinates separately.
      auto corner = [&](uint32_t i) {
        text_ += ' ';
        AppendIndex(text_, vertexBase_ + i);
        // Gives v/vt/vn, v//vn, v/vt or plain v. With bases 9, 5 and 9 for position, texture
        // coordinate and normal, index 4 becomes 13/9/13.
        if (texcoords || normals) {
          text_ += '/';
          if (texcoords) AppendIndex(text_, texcoordBase_ + i);
          if (normals) {
            text_ += '/';
            AppendIndex(text_, normalBase_ + i);
          }
        }
      };
      if (p.mode == kModeTriangles) {
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
          text_ += 'f';
          corner(p.indices[t]);
          corner(flip ? p.indices[t + 2] : p.indices[t + 1]);
          corner(flip ? p.indices[t + 1] : p.indices[t + 2]);
          text_ += '\n';
          if (!Flush()) return false;
        }
      } else if (p.mode == kModeLines) {
        // Every two positions form a separate segment; a single one left at the end is not drawn.
        for (size_t i = 0; i + 1 < n; i += 2) {
          text_ += "l ";
          AppendIndex(text_, vertexBase_ + i);
          text_ += ' ';
          AppendIndex(text_, vertexBase_ + i + 1);
          text_ += '\n';
          if (!Flush()) return false;
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          text_ += "p ";
          AppendIndex(text_, vertexBase_ + i);
          text_ += '\n';
          if (!Flush()) return false;
        }
      }
      // Normals and texture coordinates advance only if they were written. After a first primitive
      // of 4 line vertices the next position is 5, but the next normal is still 1.
      vertexBase_ += n;
      if (normals) normalBase_ += n;
      if (texcoords) texcoordBase_ += n;
    }
    return true;
  }

 private:
  // Short text stays held and counts as success, so false always means a failed write.
  bool Flush() {
    if (text_.size() < kFlushBytes) return true;
    bool ok = out_.Write(text_);
    text_.clear();
    return ok;
  }

  SceneMeshes& scene_;
  OutputFile& out_;
  std::vector<MeshPrimitive> primitives_;
  std::string text_;
  // OBJ numbers each kind from 1 across the whole file.
  size_t vertexBase_ = 1, normalBase_ = 1, texcoordBase_ = 1;
  long long objects_ = 0;
};

}  // namespace
}  // namespace zel_formats

extern "C" int ZelSaveObj(ZelRep** reps, int count, const ZelUnicodeString& fileName, int) {
  using namespace zel_formats;
  try {
    const std::string path = fileName.Str();
    if (path.empty()) return 1;
    SceneMeshes scene(nullptr, ZelVrmlSaveUnitFactor());
    if (!scene.Build(reps, count)) return 1;
    const std::string stem = Stem(path);
    const std::string mtlPath = stem + ".mtl";
    OutputFile obj;
    if (!obj.Open(path)) return 1;
    ObjWriter writer(scene, obj);
    writer.Header(BaseName(mtlPath));
    bool ok = true;
    // The callback cannot stop the iteration, so after a failed write ok turns the remaining calls
    // into no-ops.
    scene.ForEachMeshInstance([&](int node, const Zel4x4Matrix& world) {
      if (ok) ok = writer.Mesh(scene.Nodes()[static_cast<size_t>(node)].mesh, world);
    });
    ok = ok && writer.Finish();

    // The materials, and the texture images beside the files.
    std::vector<std::unique_ptr<OutputFile>> images;
    std::vector<std::string> imageNames;
    std::vector<unsigned char> bytes;
    for (size_t i = 0; ok && i < scene.Images().size(); ++i) {
      bool jpeg = false;
      if (!EncodeTextureImage(*scene.Images()[i], &bytes, &jpeg)) {
        // An empty name holds the place of an image that cannot be encoded, so later images keep
        // their index. Materials using it get no map_Kd and keep their plain colour.
        imageNames.emplace_back();
        continue;
      }
      const std::string imagePath =
          stem + "_texture" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
      images.emplace_back(new OutputFile);
      ok = images.back()->Open(imagePath) && images.back()->Write(bytes.data(), bytes.size());
      imageNames.push_back(BaseName(imagePath));
    }
    std::string mtl = "# ZelVisVRML\n";
    const std::vector<Material>& materials = scene.Materials();
    for (size_t m = 0; m < materials.size(); ++m) {
      const Material& material = materials[m];
      const float rgb[3] = {material.colour.r / 255.0f, material.colour.g / 255.0f,
                            material.colour.b / 255.0f};
      mtl += "newmtl material" + std::to_string(m) + "\n";
      AppendTriple(mtl, "Kd", rgb);
      if (material.unlit) {
        // Lines and points: their colour as it is, without lighting.
        AppendTriple(mtl, "Ka", rgb);
        mtl += "illum 0\n";
      } else {
        // illum 1 is ambient plus diffuse; a black Ka leaves the diffuse part alone.
        mtl += "Ka 0 0 0\nillum 1\n";
      }
      // Opaque materials need no d line. Alpha 128 gives about 0.502.
      if (material.colour.a < 255) {
        mtl += "d ";
        AppendFloat(mtl, material.colour.a / 255.0f);
        mtl += '\n';
      }
      if (material.texture >= 0) {
        const Texture& t = scene.Textures()[static_cast<size_t>(material.texture)];
        const std::string& name = imageNames[static_cast<size_t>(t.image)];
        if (!name.empty()) {
          // The clamp option has no separate setting for each direction, so clamping in one
          // direction clamps both.
          mtl += "map_Kd ";
          // Clamped textures are not repeated.
          if (!t.wrapS || !t.wrapT) mtl += "-clamp on ";
          mtl += name + "\n";
        }
      }
    }
    OutputFile mtlFile;
    ok = ok && mtlFile.Open(mtlPath) && mtlFile.Write(mtl);
    // Nothing is committed until every file has been written. The images go first, then the MTL
    // that names them, and the OBJ last.
    for (auto& image : images) ok = ok && image->Commit();
    ok = ok && mtlFile.Commit();
    if (!ok) {
      obj.Discard();
      return 1;
    }
    return obj.Commit() ? 0 : 1;
  } catch (...) {
    return 1;
  }
}
