// The VRML writer's core: its life and output block, number output, and the
// templates of separators, matrices, colours, shape hints, DEF/USE names and
// the camera. Facets, wires and textures are written by options_facets.cpp,
// options_wires.cpp and options_texture.cpp; the file itself is a
// ZelOutputFile.
#include "export/options.h"

#include "export/side_files.h"
#include "platform/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "export/camera.h"
#include "export/format.h"
#include "export/makers.h"
#include "platform/reps.h"

namespace {

// Room reserved for one point or vertex line: three numbers and separators.
constexpr std::size_t kPointLineRoom = 3 * zelvrml::kMaxNumberChars + 8;
constexpr unsigned kRGBAColorIndex = ZelGraphicAttributeSet::kRGBAColorIndex;
constexpr double kByteScale = 255.0;

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Writes one facet component: "0" when it is not finite.
char* PutFacetComponent(char* out, float value) {
  if (!std::isfinite(value)) {
    *out++ = '0';
    return out;
  }
  return zelvrml::FormatG(out, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life of the writer

ZelVrmlOptions::ZelVrmlOptions(ZelColorMap* map, const ZelUnicodeString& fileName, int saveEdges)
    : colorMap(map), saveEdgesFlag(saveEdges) {
  resolvedPath = new (std::nothrow) ZelUnicodeString(fileName);
  block_ = new (std::nothrow) char[kBlockSize];
  if (!resolvedPath || !block_ || resolvedPath->IsEmpty()) return;
  ownsOutput_ = 1;
  output_ = &ownOutput_;
  if (!ownOutput_.Open(resolvedPath->ConvertToChar())) return;
  StartFile();
}

ZelVrmlOptions::ZelVrmlOptions(ZelColorMap* map, ZelOutputFile* output, int saveEdges)
    : colorMap(map), saveEdgesFlag(saveEdges) {
  output_ = output;
  block_ = new (std::nothrow) char[kBlockSize];
  if (!output_ || !block_ || !output_->IsOpen() || output_->Failed()) return;
  resolvedPath = new (std::nothrow) ZelUnicodeString(output_->TargetPath());
  StartFile();
}

void ZelVrmlOptions::StartFile() {
  file = 1;
  nesting_ = 1;
  orientationSign = 1;
  saveNames_ = ZelGetVrmlSaveNames() != 0;
  PutLiteral("#VRML V1.0 ascii\nSeparator{\n");
  // A Z-up scene turned to VRML's Y up: a quarter turn about x.
  if (ZelGetVrmlSaveUpAxis() == ZEL_VRML_UP_Z)
    PutLiteral("Rotation { rotation 1 0 0 -1.5707963 }\n");
  faceAttributes = nullptr;
  faceAttributeIndex = 0;
}

ZelVrmlOptions::~ZelVrmlOptions() {
  Close();
  delete resolvedPath;
  resolvedPath = nullptr;
  faceAttributes = nullptr;
  colorMap = nullptr;
  ReleaseIndexBuffers();
  delete[] block_;
  block_ = nullptr;
}

int ZelVrmlOptions::IsFileNameCorrect() const { return file ? 0 : 1; }

const char* ZelVrmlOptions::ErrorText() const {
  if (!output_) return block_ ? "no output file" : "out of memory";
  return output_->ErrorText();
}

int ZelVrmlOptions::Close() {
  if (closed_) return closeResult_;
  closed_ = 1;
  closeResult_ = 0;
  if (!file) return closeResult_;

  PutLiteral("\n}\n");
  FlushBlock();
  file = 0;
  CommitTextureFiles();
  // An incomplete file must not replace the target either.
  if (incomplete_) {
    output_->Fail(incompleteReason_.empty() ? "the scene could not be written completely"
                                            : incompleteReason_.c_str());
  }
  if (ownsOutput_) {
    closeResult_ = output_->Commit() ? 1 : 0;
  } else {
    closeResult_ = output_->Failed() ? 0 : 1;
  }
  return closeResult_;
}

// ---------------------------------------------------------------------------
// Output block

void ZelVrmlOptions::FlushBlock() {
  if (blockUsed_ == 0) return;
  ++flushCount_;
  // After an error the output drops the rest of the text: the save has failed.
  output_->Write(block_, blockUsed_);
  blockUsed_ = 0;
}

void ZelVrmlOptions::Put(const char* text, std::size_t length) {
  if (length > kBlockSize - blockUsed_) {
    FlushBlock();
    if (length > kBlockSize) {
      output_->Write(text, length);
      return;
    }
  }
  std::memcpy(block_ + blockUsed_, text, length);
  blockUsed_ += length;
}

// Every number of the file is finite: VRML has no spelling for NaN or an
// infinity, and a reader rejects the whole file for one, so they are written
// as 0.
void ZelVrmlOptions::PutG(double value) {
  Reserve(zelvrml::kMaxNumberChars);
  char* start = block_ + blockUsed_;
  blockUsed_ += static_cast<std::size_t>(zelvrml::FormatG(start, FiniteOrZero(value)) - start);
}

void ZelVrmlOptions::PutF(double value) {
  Reserve(zelvrml::kMaxFixedChars);
  char* start = block_ + blockUsed_;
  blockUsed_ += static_cast<std::size_t>(zelvrml::FormatF(start, FiniteOrZero(value)) - start);
}

void ZelVrmlOptions::PutInt(long value) {
  Reserve(zelvrml::kMaxNumberChars);
  char* start = block_ + blockUsed_;
  blockUsed_ += static_cast<std::size_t>(zelvrml::FormatInt(start, value) - start);
}

// "\t\t %g %g %g,\n"
void ZelVrmlOptions::PutPoint(const float* p) {
  Reserve(kPointLineRoom);
  char* out = block_ + blockUsed_;
  char* const start = out;
  *out++ = '\t';
  *out++ = '\t';
  *out++ = ' ';
  out = zelvrml::FormatG(out, FiniteOrZero(p[0]));
  *out++ = ' ';
  out = zelvrml::FormatG(out, FiniteOrZero(p[1]));
  *out++ = ' ';
  out = zelvrml::FormatG(out, FiniteOrZero(p[2]));
  *out++ = ',';
  *out++ = '\n';
  blockUsed_ += static_cast<std::size_t>(out - start);
}

// "\t\t %g %g %g,\n" with 0 for non-finite components, the first one
// written as "\t\t0".
void ZelVrmlOptions::PutFacetVertex(const float* p) {
  Reserve(kPointLineRoom);
  char* out = block_ + blockUsed_;
  char* const start = out;
  *out++ = '\t';
  *out++ = '\t';
  if (std::isfinite(p[0])) {
    *out++ = ' ';
    out = zelvrml::FormatG(out, p[0]);
  } else {
    *out++ = '0';
  }
  *out++ = ' ';
  out = PutFacetComponent(out, p[1]);
  *out++ = ' ';
  out = PutFacetComponent(out, p[2]);
  *out++ = ',';
  *out++ = '\n';
  blockUsed_ += static_cast<std::size_t>(out - start);
}

// "\t\t%g %g %g,\n" with 0 for non-finite components.
void ZelVrmlOptions::PutFacetNormal(const float* n) {
  Reserve(kPointLineRoom);
  char* out = block_ + blockUsed_;
  char* const start = out;
  *out++ = '\t';
  *out++ = '\t';
  out = PutFacetComponent(out, n[0]);
  *out++ = ' ';
  out = PutFacetComponent(out, n[1]);
  *out++ = ' ';
  out = PutFacetComponent(out, n[2]);
  *out++ = ',';
  *out++ = '\n';
  blockUsed_ += static_cast<std::size_t>(out - start);
}

// ---------------------------------------------------------------------------
// Writer core

void ZelVrmlOptions::OpenSeparator() {
  if (!file) return;
  PutLiteral("Separator {\n");
  ++nesting_;
}

void ZelVrmlOptions::CloseLevel() {
  if (!file) return;
  PutLiteral("}\n");
  if (nesting_ > 1) --nesting_;
}

namespace {
// Spelled out from kZelVrmlMaxContainerNesting.
const std::string kTooDeepReason = "the scene nests bags and levels of detail deeper than " +
                                   std::to_string(kZelVrmlMaxContainerNesting) +
                                   " levels, more than a save writes";
}  // namespace

int ZelVrmlOptions::EnterContainer(const ZelRep* container) {
  if (!container || containerPath_.count(container)) return 0;
  if (static_cast<int>(containerPath_.size()) >= kZelVrmlMaxContainerNesting) {
    SetIncomplete(kTooDeepReason.c_str());
    return 0;
  }
  containerPath_.insert(container);
  return 1;
}

void ZelVrmlOptions::LeaveContainer(const ZelRep* container) { containerPath_.erase(container); }

void ZelVrmlOptions::PushMatrix(const Zel4x4Matrix* matrix) {
  if (!matrix) {
    scaleStack.PushFloat(1.0f);
    return;
  }
  if (file) {
    const float* v = matrix->GetValues();
    PutLiteral("\nMatrixTransform { matrix\n ");
    // "%g %g %g %g\n%g %g %g %g\n %g %g %g %g\n %g %g %g %g\n}\n"
    static const char* const kSeparators[16] = {" ", " ", " ", "\n",  " ", " ", " ", "\n ",
                                                " ", " ", " ", "\n ", " ", " ", " ", "\n}\n"};
    for (int i = 0; i < 16; ++i) {
      PutG(v[i]);
      Put(kSeparators[i], std::strlen(kSeparators[i]));
    }
  }
  float scale = matrix->GetSignedScale();
  if (scale < 0) orientationSign = -orientationSign;
  scaleStack.PushFloat(scale);
}

void ZelVrmlOptions::PopMatrix() {
  if (scaleStack.PopFloat() < 0) orientationSign = -orientationSign;
}

void ZelVrmlOptions::SetColor(unsigned colorIndex, int transparent,
                              ZelGraphicAttributeSet* attributes, int emissive) {
  if (!file || inheritanceMode) return;
  const int fromRGBA = colorIndex == kRGBAColorIndex && attributes;
  if (!fromRGBA && (!colorMap || colorIndex == kRGBAColorIndex)) return;
  if (emissive) {
    PutLiteral("Material {\nemissiveColor ");
  } else {
    PutLiteral("Material {\ndiffuseColor ");
  }
  if (fromRGBA) {
    PutG(attributes->GetRed() / kByteScale);
    PutLiteral(" ");
    PutG(attributes->GetGreen() / kByteScale);
    PutLiteral(" ");
    PutG(attributes->GetBlue() / kByteScale);
    PutLiteral("\n");
  } else {
    float r = 0, g = 0, b = 0;
    colorMap->GetColor(colorIndex, &r, &g, &b);
    PutG(r);
    PutLiteral(" ");
    PutG(g);
    PutLiteral(" ");
    PutG(b);
    PutLiteral(" \n");
  }
  if (transparent) PutLiteral("transparency 0.5\n");
  PutLiteral("}\n");
}

void ZelVrmlOptions::SetShapeType(const ZelUnicodeString& shapeType) {
  if (!file) return;
  PutLiteral("ShapeHints {\n");
  PutLiteral("vertexOrdering COUNTERCLOCKWISE\n");
  PutLiteral("shapeType ");
  Put(shapeType.ConvertToChar(), std::strlen(shapeType.ConvertToChar()));
  PutLiteral("\n");
  PutLiteral("faceType CONVEX\n}\n");
}

namespace {

// A rep's own name as a VRML 1.0 name: characters a name cannot hold
// (control characters, white space, quotes, backslash, braces, '+', '.',
// '#', ',') become '_', and a leading digit gets '_' before it.
std::string ValidName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool bad = c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '{' ||
                     c == '}' || c == '+' || c == '.' || c == '#' || c == ',';
    out += bad ? '_' : static_cast<char>(c);
  }
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

}  // namespace

// "_" and the rep's number in order of first appearance, so that the same
// scene always gives the same names; "i" marks the mirrored definition.
// With the save-names setting a rep with a name of its own is defined by
// that name (made valid, and unique with "_2", "_3"...).
void ZelVrmlOptions::PutRepName(ZelRep* rep, int mirrored) {
  if (saveNames_) {
    auto named = repNames_.find(rep);
    if (named == repNames_.end()) {
      std::string base = rep && rep->GetName() ? ValidName(rep->GetName()) : std::string();
      if (base.empty()) base = "_" + std::to_string(repNames_.size() + 1);
      std::string name = base;
      for (int k = 2; usedNames_.count(name) || usedNames_.count(name + "i"); ++k)
        name = base + "_" + std::to_string(k);
      usedNames_.insert(name);
      usedNames_.insert(name + "i");
      named = repNames_.emplace(rep, name).first;
    }
    Put(named->second.data(), named->second.size());
    if (mirrored) PutLiteral("i");
    return;
  }
  auto found = repNumbers_.find(rep);
  unsigned long number;
  if (found != repNumbers_.end()) {
    number = found->second;
  } else {
    number = static_cast<unsigned long>(repNumbers_.size()) + 1;
    repNumbers_.emplace(rep, number);
  }
  PutLiteral("_");
  PutInt(static_cast<long>(number));
  if (mirrored) PutLiteral("i");
}

int ZelVrmlOptions::IsDitoDefined(ZelRep* rep) {
  const int mirrored = orientationSign < 0;
  const int added = mirrored ? writtenRepsMirrored.Insert(rep) : writtenReps.Insert(rep);
  if (file) {
    if (added) {
      PutLiteral("DEF ");
    } else {
      PutLiteral("USE ");
    }
    PutRepName(rep, mirrored);
    PutLiteral(" \n");
  }
  return added ? 1 : 0;
}

// Variants of a bag: bit 0 the mirror, bit 1 the inheritance mode. The flags
// of a bag hold one "written" bit per variant and, above them, one "defined"
// bit per variant.
namespace {
constexpr unsigned kMirroredVariant = 1u;
constexpr unsigned kImposedVariant = 2u;
constexpr unsigned kVariantCount = 4u;
}  // namespace

int ZelVrmlOptions::BeginBag(ZelRep* bag) {
  if (!file || !bag) return kBagInFull;
  ++bagInstances_;
  const int mirrored = orientationSign < 0;
  const unsigned variant =
      (mirrored ? kMirroredVariant : 0u) | (inheritanceMode ? kImposedVariant : 0u);
  const unsigned writtenBit = 1u << variant;
  const unsigned definedBit = writtenBit << kVariantCount;
  unsigned& flags = bagVariants_[bag];
  int start = kBagUsed;
  if (flags & definedBit) {
    PutLiteral("USE ");
  } else if (bagInstances_ > kBagInstanceBudget && (flags & writtenBit)) {
    PutLiteral("DEF ");
    flags |= definedBit;
    start = kBagDefined;
  } else {
    flags |= writtenBit;
    return kBagInFull;
  }
  PutRepName(bag, mirrored);
  if (inheritanceMode) PutLiteral("c");
  PutLiteral(" \n");
  return start;
}

void ZelVrmlOptions::InsertViewpoint(Zel3DViewpoint* viewpoint) {
  if (!file || !viewpoint) return;
  const ZelVrmlSaveCamera camera = ZelVrmlCameraFromViewpoint(
      viewpoint->EyePoint(), viewpoint->FocusDistance(), viewpoint->HalfViewAngle(),
      viewpoint->SightDirection(), viewpoint->UpDirection(), viewpoint->RightDirection());
  PutLiteral("DEF PerspectiveCamera0 PerspectiveCamera\n{\n");
  PutLiteral(" position      ");
  PutF(camera.position[0]);
  PutLiteral(" ");
  PutF(camera.position[1]);
  PutLiteral(" ");
  PutF(camera.position[2]);
  PutLiteral("\n");
  PutLiteral(" orientation   ");
  PutF(camera.axis[0]);
  PutLiteral(" ");
  PutF(camera.axis[1]);
  PutLiteral(" ");
  PutF(camera.axis[2]);
  PutLiteral(" ");
  PutF(camera.angle);
  PutLiteral("\n");
  PutLiteral(" focalDistance ");
  PutF(camera.focalDistance);
  PutLiteral(" \n");
  PutLiteral(" heightAngle   ");
  PutF(camera.heightAngle);
  PutLiteral(" \n}\n");
}
