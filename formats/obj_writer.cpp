// ZelSaveObj: Wavefront OBJ with its MTL file and texture images beside it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "formats/format_common.h"
#include "formats/output.h"
#include "formats/save_formats.h"
#include "formats/scene_mesh.h"
#include "platform/material.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace zelvrml::formats {
namespace {

// Text is handed to the file in pieces of about this size.
constexpr size_t kFlushBytes = size_t(1) << 20;

// Only the last four characters are compared, in lower case, so "a/Model.OBJ" gives "a/Model"
// while "scan.txt" comes back whole and its side files start with "scan.txt". The path's own case
// and directory are kept.
std::string Stem(const std::string& path) {
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".obj") return path.substr(0, path.size() - 4);
  }
  return path;
}

// Splits at '/' only. A path without one is returned as it is, and a path ending in one gives an
// empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendIndex(std::string& out, size_t v) {
  // 24 characters hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of
  // room. It writes no terminating zero, hence the append by range.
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

// A name as one OBJ/MTL token: white space and control characters become
// '_' (the formats end a name at white space).
std::string Token(const std::string& name) {
  std::string t = name;
  // The cast to unsigned keeps the bytes of UTF-8 text above 0x7f out of the test. As signed chars
  // they would be negative and would all turn into '_'.
  for (char& c : t)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  return t;
}

// The MTL name of each material: its own name (unique, made so by a
// number) or "material<N>" as always.
std::vector<std::string> MaterialNames(const std::vector<Material>& materials) {
  std::vector<std::string> names;
  std::set<std::string> used;
  // The names of unnamed materials are reserved first, since they are fixed by index and are not
  // checked again below. A material that is itself called "material2" then becomes "material2_2"
  // if material 2 has no name, whichever comes first.
  for (size_t m = 0; m < materials.size(); ++m)
    if (materials[m].name.empty()) used.insert("material" + std::to_string(m));
  for (size_t m = 0; m < materials.size(); ++m) {
    if (materials[m].name.empty()) {
      names.push_back("material" + std::to_string(m));
      continue;
    }
    const std::string base = Token(materials[m].name);
    std::string name = base;
    // The second material called "red" becomes "red_2" and the third "red_3". The test runs on the
    // cleaned name, so "a b" and "a_b" are kept apart too.
    for (int k = 2; used.count(name); ++k) name = base + "_" + std::to_string(k);
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

// Turns mesh instances into OBJ text, gathered in text_ and passed to the file in pieces. Header
// comes first, then Mesh once per instance, then Finish for the remainder. The running number
// bases tie the calls together, so one writer must serve the whole file. Scene and file are held
// by reference and must outlive it. A false result means that a write failed and the text of that
// piece is gone.
class ObjWriter {
 public:
  ObjWriter(SceneMeshes& scene, OutputFile& out)
      : scene_(scene), out_(out), materialNames_(MaterialNames(scene.Materials())) {}

  // This assigns rather than appends, so a call after Mesh would drop text still held.
  void Header(const std::string& mtlName) { text_ = "# ZelVisVRML\nmtllib " + mtlName + "\n"; }
  // Hands the text still held to the file.
  bool Finish() {
    bool ok = out_.Write(text_);
    text_.clear();
    return ok;
  }

  // One mesh instance; `name` is its node's or its mesh's (may be empty).
  bool Mesh(int mesh, const Zel4x4Matrix& world, const std::string& name) {
    // The normals in primitives_ are transformed in place further down, so each instance has to
    // start from newly generated data, even when it shows the same mesh as the one before.
    scene_.GenerateMesh(mesh, primitives_);
    // An empty mesh leaves no "o" line and uses up no object number.
    if (primitives_.empty()) return true;
    const bool flip = world.IsMirroring() != 0;
    // Named objects count as well: an unnamed one after two named ones is "object3".
    ++objects_;
    if (name.empty()) {
      text_ += "o object";
      text_ += std::to_string(objects_);
      text_ += '\n';
    } else {
      text_ += "o " + Token(name) + "\ng " + Token(name) + "\n";
    }
    for (MeshPrimitive& p : primitives_) {
      text_ += "usemtl ";
      // p.material must be a valid index into the scene's materials. The name has to match a
      // newmtl line that ZelSaveObj writes to the MTL file.
      text_ += materialNames_[static_cast<size_t>(p.material)];
      text_ += '\n';
      const size_t n = p.VertexCount();
      // Per-vertex colours as three more numbers of each v line.
      const bool colours = p.colours.size() == 4 * n && n > 0;
      for (size_t i = 0; i < n; ++i) {
        ZelMathPointf q(&p.positions[3 * i]);
        // OBJ has no node transforms, so every instance is written out in world coordinates.
        world.multiply(q);
        const float v[3] = {q.x, q.y, q.z};
        if (colours) {
          text_ += 'v';
          for (float c : v) {
            text_ += ' ';
            AppendFloat(text_, c);
          }
          for (int k = 0; k < 3; ++k) {
            text_ += ' ';
            AppendFloat(text_, p.colours[4 * i + size_t(k)] / 255.0f);
          }
          text_ += '\n';
        } else {
          AppendTriple(text_, "v", v);
        }
        if (!Flush()) return false;
      }
      // Only faces refer to normals and texture coordinates here. An array whose size does not fit
      // the vertex count is left out as a whole, so one vertex index can serve all three kinds.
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
        // Indices count from 0 within the primitive, while the bases count from 1 across the file:
        // with vertexBase_ at 9, index 2 is written as 11.
        AppendIndex(text_, vertexBase_ + i);
        // The four forms are "v", "v/vt", "v//vn" and "v/vt/vn". Without texture coordinates the
        // empty place between the slashes must stay, or the normal would be read as a texture
        // coordinate.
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
        // Adding to t instead of subtracting from the size avoids unsigned wrap-around when there
        // are no indices. One or two indices left over at the end make no face.
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
          text_ += 'f';
          corner(p.indices[t]);
          // A mirroring matrix reverses the winding, so the last two corners change places: 0 1 2
          // is written as 0 2 1, and the front side stays the front.
          corner(flip ? p.indices[t + 2] : p.indices[t + 1]);
          corner(flip ? p.indices[t + 1] : p.indices[t + 2]);
          text_ += '\n';
          if (!Flush()) return false;
        }
      } else if (p.mode == kModeLines) {
        // Lines use the vertices in order, two per segment, and not p.indices. An odd last vertex
        // gets no segment.
        for (size_t i = 0; i + 1 < n; i += 2) {
          text_ += "l ";
          AppendIndex(text_, vertexBase_ + i);
          text_ += ' ';
          AppendIndex(text_, vertexBase_ + i + 1);
          text_ += '\n';
          if (!Flush()) return false;
        }
      } else {
        // Every mode other than triangles and lines ends up here, with one point per vertex.
        for (size_t i = 0; i < n; ++i) {
          text_ += "p ";
          AppendIndex(text_, vertexBase_ + i);
          text_ += '\n';
          if (!Flush()) return false;
        }
      }
      // The bases move on only after the elements above have used them, and each only by what was
      // written. After a first primitive of 4 vertices without normals, vertexBase_ is 5 and
      // normalBase_ is still 1.
      vertexBase_ += n;
      if (normals) normalBase_ += n;
      if (texcoords) texcoordBase_ += n;
    }
    return true;
  }

 private:
  // True also means that nothing was due yet, so text below the limit stays in text_ until a later
  // call or Finish.
  bool Flush() {
    if (text_.size() < kFlushBytes) return true;
    bool ok = out_.Write(text_);
    text_.clear();
    return ok;
  }

  SceneMeshes& scene_;
  OutputFile& out_;
  std::vector<MeshPrimitive> primitives_;
  std::vector<std::string> materialNames_;
  std::string text_;
  // OBJ numbers each kind from 1 across the whole file.
  size_t vertexBase_ = 1, normalBase_ = 1, texcoordBase_ = 1;
  long long objects_ = 0;
};

}  // namespace
}  // namespace zelvrml::formats

// Returns 0 on success. The scene is built and checked against the budgets before any file is
// opened. The OBJ text is written first but committed last, after the images and the MTL file it
// refers to. No exception may leave through the C interface, so all are caught here and reported
// as errors.
extern "C" int ZelSaveObj(ZelRep** reps, int count, const ZelUnicodeString& fileName, int) {
  using namespace zelvrml::formats;
  ClearSaveError();
  try {
    const std::string path = fileName.Str();
    if (path.empty()) return Fail("no file name given");
    SceneMeshes scene(nullptr, ZelVrmlSaveUnitFactor());
    scene.SetUpAxisZ(ZelGetVrmlSaveUpAxis() == ZEL_VRML_UP_Z);
    scene.SetAmbientColours(true);
    if (!scene.Build(reps, count)) return Fail(scene.BuildError());
    std::vector<SceneMeshes::Counts> perMesh;
    SceneMeshes::Counts expanded;
    scene.CountMeshes(&perMesh, &expanded);
    if (!WithinBudgets(ExpandedCounts{expanded.triangles, expanded.segments, expanded.points}))
      return 1;
    OutputFile obj;
    if (!obj.Open(path)) return Fail(obj.OpenError(path));
    // The side files go beside the file actually written (through a
    // symbolic link: beside what it points to), named from its stem.
    std::string written = obj.TargetPath();
    if (written.empty() || written == "-" || obj.IsDirect()) written = path;
    if (BaseNameOf(written).find_first_of("\r\n") != std::string::npos) {
      obj.Discard();
      return Fail("the name '" + BaseNameOf(written) +
                  "' holds a line break, which the OBJ's mtllib line cannot name");
    }
    SideFiles sides(obj.IsDirect() ? std::string() : written);
    const std::string stem = Stem(written);
    // The path that Claim returns, not the one asked for, names the MTL file both in the header
    // and when it is opened, so the two agree.
    const std::string mtlPath = sides.Claim(stem + ".mtl");
    ObjWriter writer(scene, obj);
    writer.Header(BaseName(mtlPath));
    bool ok = true;
    scene.ForEachMeshInstance([&](int node, const Zel4x4Matrix& world) {
      const Node& n = scene.Nodes()[static_cast<size_t>(node)];
      // The callback cannot stop the walk, so after a failed write the remaining instances are
      // passed over.
      if (ok) ok = writer.Mesh(n.mesh, world, n.name.empty() ? scene.MeshName(n.mesh) : n.name);
    });
    ok = ok && writer.Finish();
    if (!ok) Fail(obj.WriteError(path));

    // The materials, and the texture images beside the files.
    std::vector<std::unique_ptr<OutputFile>> images;
    std::vector<std::string> imageNames;
    std::vector<unsigned char> bytes;
    for (size_t i = 0; ok && i < scene.Images().size(); ++i) {
      bool jpeg = false;
      if (!EncodeTextureImage(*scene.Images()[i], &bytes, &jpeg)) {
        // The empty entry holds the image's place, because textures look names up by image number.
        // Materials using this image then get no map_Kd line and keep their own colour.
        imageNames.emplace_back();
        continue;
      }
      const std::string imagePath =
          sides.Claim(stem + "_texture" + std::to_string(i) + (jpeg ? ".jpg" : ".png"));
      images.emplace_back(new OutputFile);
      if (!images.back()->Open(imagePath)) {
        // Fail's value is also this function's error code, so comparing it with 0 records the
        // message and clears ok in one step.
        ok = Fail(images.back()->OpenError(imagePath)) == 0;
      } else if (!images.back()->Write(bytes.data(), bytes.size())) {
        ok = Fail(images.back()->WriteError(imagePath)) == 0;
      }
      imageNames.push_back(BaseName(imagePath));
    }
    // The same function over the same materials gives the names that the writer used in its usemtl
    // lines.
    const std::vector<std::string> names = MaterialNames(scene.Materials());
    std::string mtl = "# ZelVisVRML\n";
    const std::vector<Material>& materials = scene.Materials();
    for (size_t m = 0; m < materials.size(); ++m) {
      const Material& material = materials[m];
      float rgb[3] = {material.colour.r / 255.0f, material.colour.g / 255.0f,
                      material.colour.b / 255.0f};
      const Texture* texture = material.texture >= 0
                                   ? &scene.Textures()[static_cast<size_t>(material.texture)]
                                   : nullptr;
      const std::string* imageName =
          texture && !imageNames[static_cast<size_t>(texture->image)].empty()
              ? &imageNames[static_cast<size_t>(texture->image)]
              : nullptr;
      // A colour texture replaces the diffuse colour (readers multiply Kd
      // by map_Kd); an intensity texture modulates it.
      if (imageName &&
          scene.Images()[static_cast<size_t>(texture->image)]->GetFormat() >= ZelPixelRGB)
        rgb[0] = rgb[1] = rgb[2] = 1.0f;
      mtl += "newmtl " + names[m] + "\n";
      AppendTriple(mtl, "Kd", rgb);
      if (material.unlit) {
        // Lines and points: their colour as it is, without lighting.
        AppendTriple(mtl, "Ka", rgb);
        mtl += "illum 0\n";
      } else if (material.hasAmbient) {
        const float ka[3] = {material.ambient.r / 255.0f, material.ambient.g / 255.0f,
                             material.ambient.b / 255.0f};
        AppendTriple(mtl, "Ka", ka);
        mtl += "illum 1\n";
      } else {
        mtl += "Ka 0 0 0\nillum 1\n";
      }
      // Without a "d" line a material is opaque, so it is written only below 255: an alpha of 51
      // gives 0.2.
      if (material.colour.a < 255) {
        mtl += "d ";
        AppendFloat(mtl, material.colour.a / 255.0f);
        mtl += '\n';
      }
      // MTL's -clamp covers both directions at once, so a texture that repeats in only one of them
      // is written as clamped in both.
      if (imageName) {
        mtl += "map_Kd ";
        // Clamped textures are not repeated.
        if (!texture->wrapS || !texture->wrapT) mtl += "-clamp on ";
        mtl += *imageName + "\n";
      }
    }
    OutputFile mtlFile;
    if (ok && !mtlFile.Open(mtlPath)) ok = Fail(mtlFile.OpenError(mtlPath)) == 0;
    if (ok && !mtlFile.Write(mtl)) ok = Fail(mtlFile.WriteError(mtlPath)) == 0;
    // Images are committed before the MTL file that names them, and the first failure stops all
    // later commits.
    for (auto& image : images)
      if (ok && !image->Commit()) ok = Fail(image->WriteError(image->TargetPath())) == 0;
    if (ok && !mtlFile.Commit()) ok = Fail(mtlFile.WriteError(mtlPath)) == 0;
    if (!ok) {
      obj.Discard();
      return 1;
    }
    return obj.Commit() ? 0 : Fail(obj.WriteError(path));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (...) {
    return Fail("the OBJ could not be made");
  }
}
