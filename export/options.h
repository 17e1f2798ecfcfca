// ZelVrmlOptions: the writer of the VRML export.
//
// Usage: one writer per save. The constructor opens the file and writes the
// header; the makers call the operations below, each of which writes one fixed
// piece of VRML 1.0 text; Close() (or the destructor) writes the closing text
// and puts the file in place.
//
//   ZelVrmlOptions writer(colorMap, "out.wrl", saveEdges);
//   if (writer.IsFileNameCorrect()) { /* could not open: nothing written */ }
//   writer.OpenSeparator(); ... writer.CloseLevel();
//   if (!writer.Close()) { /* not written completely; the old file is kept */ }
//
// The text goes to a temporary file in the target's folder, which replaces the
// target only once everything was written, flushed and closed without error;
// after any failure the temporary file is removed and an existing target is
// left as it was. A target that is a device or a pipe is written directly; a
// directory, or a file the caller may not write, is not opened. Numbers are
// written as "%g" / "%f" under the "C" locale, whatever the process locale;
// a NaN or an infinity is written as 0, so that the file stays readable.
//
// Ownership: the writer owns its file and index buffers. The colour map and
// the face attribute array are borrowed and must outlive their use. Bad input
// (null arrays, negative counts, out-of-range indices) writes nothing for the
// affected piece; the writer never reads or writes outside the given arrays.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <vector>

#include "export/dito.h"
#include "export/output_file.h"
#include "platform/api.h"
#include "platform/attributes.h"
#include "platform/matrix.h"
#include "platform/system.h"
#include "platform/viewer.h"

class ZelRep;
class ZelGraphicMaterial;
namespace zelvrml::formats {
class SideFiles;
}
class ZelTexturePixelImage;

class ZEL_VRML_API ZelVrmlOptions {
 public:
  // Opens `fileName` through a ZelOutputFile of its own (see there for what
  // happens to links, devices and FIFOs) and writes the header.
  ZelVrmlOptions(ZelColorMap* colorMap, const ZelUnicodeString& fileName, int saveEdges);
  // Writes into `output`, which the caller opened and keeps; Close() then
  // writes the closing text and leaves the commit to the caller. A null or
  // unopened output leaves the writer closed (IsFileNameCorrect() is 1).
  ZelVrmlOptions(ZelColorMap* colorMap, ZelOutputFile* output, int saveEdges);
  // Closes the file as Close() does when that was not called.
  virtual ~ZelVrmlOptions();
  ZelVrmlOptions(const ZelVrmlOptions&) = delete;
  ZelVrmlOptions& operator=(const ZelVrmlOptions&) = delete;

  // 1 when no file is open (it could not be opened), 0 when it is open.
  int IsFileNameCorrect() const;
  // Writes the closing text, flushes and closes the file and moves it over
  // the target. Returns 1 when the whole file was written and is in place, 0
  // otherwise (no file open, a write error, or a failed close or rename).
  // Later calls return the same result and write nothing.
  int Close();
  // 1 once any write of this writer has failed.
  int HasWriteError() const { return output_ && output_->Failed() && !incomplete_ ? 1 : 0; }
  // Why the file was not written ("" when nothing failed).
  const char* ErrorText() const;
  // Marks the file as not holding everything it was given (a maker had to
  // leave something out): Close() then fails and an existing target is kept.
  // `reason` (kept when it is the first) becomes the output's error text.
  void SetIncomplete(const char* reason = nullptr) {
    if (!incomplete_ && reason) incompleteReason_ = reason;
    incomplete_ = 1;
  }
  int IsIncomplete() const { return incomplete_; }

  // --- Writer core ---------------------------------------------------------
  void OpenSeparator();
  void CloseLevel();
  // A MatrixTransform of `matrix`; a mirroring matrix flips the orientation
  // sign. Null writes nothing but is still undone by PopMatrix.
  void PushMatrix(const Zel4x4Matrix* matrix);
  void PopMatrix();
  // A Material: from the RGBA word of `attributes` when the index is 255,
  // from the colour map otherwise. Nothing while the inheritance mode is on.
  void SetColor(unsigned colorIndex, int transparent, ZelGraphicAttributeSet* attributes,
                int emissive);
  void SetShapeType(const ZelUnicodeString& shapeType);
  // Writes "DEF name" and returns 1 the first time `rep` appears under the
  // current orientation sign; writes "USE name" and returns 0 afterwards.
  // The name is "_" and the rep's number in order of first appearance in
  // this file ("_1", "_2", ...), with a trailing "i" under a mirror ("_1i").
  int IsDitoDefined(ZelRep* rep);
  void SetInheritanceMode(int mode) { inheritanceMode = mode; }
  int GetInheritanceMode() const { return inheritanceMode; }
  int EdgeToSave() const { return saveEdgesFlag; }
  // How face sets find their lists: kSharedLists indexes the Coordinate3 and
  // Normal lists that InitGLForRep wrote for the whole surface rep;
  // kOwnLists writes each face's own lists before its face set.
  enum EditMode : int { kSharedLists = 0, kOwnLists = 1 };
  void SetEditMode(int mode) { editMode = mode; }
  int GetEditMode() const { return editMode; }
  // A PerspectiveCamera; null writes nothing.
  void InsertViewpoint(Zel3DViewpoint* viewpoint);
  // +1, or -1 while an odd number of mirroring matrices is pushed.
  int GetOrientationSign() const { return orientationSign; }

  // --- Containers ----------------------------------------------------------
  // Bag instances written in full before a bag that occurs again is named.
  // Ordinary scenes stay far below it; a scene whose bags share each other in
  // many levels would otherwise grow exponentially in the file.
  static constexpr unsigned long kBagInstanceBudget = 100000;
  // Called before a bag is written. Within the budget nothing is written
  // and the bag is written in full. Beyond it, a bag that was already
  // written under the same orientation sign and colour inheritance mode gets
  // "DEF name" this time and "USE name" afterwards. The name is the rep's
  // number as for IsDitoDefined, with "i" under a mirror and "c" while a
  // colour is imposed.
  enum BagStart : int {
    kBagUsed = 0,     // a "USE name" line stands for the bag: write nothing more
    kBagInFull = 1,   // write the bag in full, unnamed
    kBagDefined = 2,  // "DEF name" was written: the bag's Separator must follow
  };
  int BeginBag(ZelRep* bag);

  // Node bodies open in the text: 1 for the top-level Separator, one more
  // for every OpenSeparator not yet closed.
  int GetNesting() const { return nesting_; }

  // Containers (bags, levels of detail) being written, outermost first. A
  // container already on the path is not entered again: a rep tree that
  // contains itself would never end. EnterContainer returns 0 for such a
  // container and for one deeper than kZelVrmlMaxContainerNesting (which
  // also marks the file incomplete); otherwise it enters it and returns 1.
  int EnterContainer(const ZelRep* container);
  void LeaveContainer(const ZelRep* container);
  int GetContainerDepth() const { return static_cast<int>(containerPath_.size()); }
  // Per container rep of this save, the bags on its deepest path (kept by
  // the container walk, which decides with it where Separators may go).
  std::unordered_map<const ZelRep*, int>& ContainerDepthMemo() { return containerDepths_; }

  // Whether nothing follows the next top-level object in the text but the
  // end of the file. Set by the save for its last rep, read once by the
  // container walk (which may then leave out that object's outer Separator
  // when the file would otherwise nest too deep).
  void SetNextVisitIsLast(int last) { nextVisitIsLast_ = last; }
  int TakeNextVisitIsLast() {
    const int last = nextVisitIsLast_;
    nextVisitIsLast_ = 0;
    return last;
  }

  // --- Facet output --------------------------------------------------------
  // Counts are numbers of floats; a normal count of exactly 1 means one normal.
  void InitGLForRep(const float* vertices, int vertexFloatCount, const float* normals,
                    int normalFloatCount);
  // Per-vertex colours of the rep's shared lists (one per vertex): a Material
  // list bound PER_VERTEX_INDEXED (the faces' coordinate indices pick the
  // colours), written after InitGLForRep; the faces then write no colour of
  // their own until EndVertexColours puts the default binding back.
  void BeginVertexColours(const ZelRGBA* colours, int count);
  void EndVertexColours();
  // Starts one face set for at most `triangleCount` triangles. 0: no memory.
  int InitGL(const float* vertices, int vertexFloatCount, const float* normals,
             int normalFloatCount, int triangleCount);
  void Strip(int vertexIndex, int normalIndex);
  void Fan(int vertexIndex, int normalIndex);
  void Triangle(int vertexIndex, int normalIndex);
  void Reset();
  // Writes the IndexedFaceSet and releases the index buffers.
  void Free();
  void SetSurfacicRepAttrinbute(ZelGraphicAttributeSet* attributes, int count);
  void UnSetSurfacicRepAttrinbute();
  // Results of WriteFaceGpAttribute.
  enum FaceAttributeResult : int {
    kFaceColorHandled = 0,   // Material written, or none needed (no list, colour imposed)
    kFaceNotShown = 1,       // no Material: the face is not to be shown; the list advances
    kFaceListExhausted = 2,  // every entry was used: the list has ended
  };
  // Material of the next face of the surface rep being written.
  int WriteFaceGpAttribute();

  // --- Textures --------------------------------------------------------------
  // Writes a Texture2 for the texture image of `material` and keeps texture
  // coordinates on for the faces written until EndTexture. The image goes
  // inline as an SFImage, or, with ZelGetVrmlSaveTextureFiles() and an
  // output in a folder, into a file beside the output named in `filename`
  // (the original JPEG when the texture was read from one, else a PNG). An
  // image already written in this file is named again with USE. Returns 1
  // when a Texture2 was written; a null material, or one without a usable
  // image, writes nothing.
  int BeginTexture(const ZelGraphicMaterial* material);
  void EndTexture() { textureActive_ = 0; }
  int IsTextureActive() const { return textureActive_; }
  // Texture coordinates (two floats per vertex, `vertexCount` vertices) of
  // the face set that the next InitGL starts; written only while a texture
  // is active and with the face's own lists. Null clears them.
  void SetFaceTextureCoords(const float* coords, int vertexCount) {
    faceTextureCoords_ = coords;
    faceTextureVertexCount_ = coords && vertexCount > 0 ? vertexCount : 0;
  }

  // --- Wire, marker and cylinder output ------------------------------------
  // Counts are numbers of points.
  void Make3DLineGP(const float* points, int pointCount, int lineType);
  void Make3DPolyLineGP(const float* points, int pointCount);
  // `offsets` are float offsets into `points`.
  void Make3DEdgeGP(const float* points, const int* offsets, int count);
  void Make3DMarkerGP(const float* points, int pointCount);
  void Make3DCylinderGP(float* firstAxis, float* secondAxis, float* thirdAxis, float height,
                        float radius, float* origin);
  void SaveCylinderRay(float radius) { cylinderRay = radius; }
  float GetCylinderRay() const { return cylinderRay; }

 private:
  // Text is written to the file in blocks of this size.
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // Output block: text is collected here and written to the file in large
  // pieces.
  void Put(const char* text, std::size_t length);
  // Literal texts: a fixed-size copy when the block has room.
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    if (kBlockSize - blockUsed_ >= N - 1) {
      std::memcpy(block_ + blockUsed_, text, N - 1);
      blockUsed_ += N - 1;
    } else {
      Put(text, N - 1);
    }
  }
  void PutG(double value);  // "%g"
  void PutF(double value);  // "%f"
  void PutInt(long value);  // "%d"
  void PutRepName(ZelRep* rep, int mirrored);
  void PutPoint(const float* p);        // "\t\t %g %g %g,\n"
  void PutFacetVertex(const float* p);  // with 0 for non-finite components
  void PutFacetNormal(const float* n);
  void WriteVertexList(const float* vertices, int floatCount);
  void WriteNormalList(const float* normals, int floatCount);
  void FlushBlock();
  // Makes room for `length` characters in the block (flushing it if needed).
  void Reserve(std::size_t length) {
    if (kBlockSize - blockUsed_ < length) FlushBlock();
  }
  // Pending slots of the triangle assembly; C is the centre of a fan.
  static constexpr int kEmptySlot = -1;
  static constexpr int kSlotA = 0, kSlotB = 1, kSlotC = 2;
  void EmitTriangle(int v0, int n0, int v1, int n1, int v2, int n2);
  void PutIndexTriples(const int* indices, int count);  // " %d,%d,%d,-1,\n" each
  void ReleaseIndexBuffers();
  void WriteImageInline(const ZelTexturePixelImage& image);
  int WriteImageFile(const ZelTexturePixelImage& image, std::string* fileName);
  void WriteTextureCoordinates();
  void PutTextureIndex(int coordCount);
  int CommitTextureFiles();

  void StartFile();

  int file = 0;  // 1 while the output is open and takes text
  ZelUnicodeString* resolvedPath = nullptr;
  ZelColorMap* colorMap = nullptr;
  int saveEdgesFlag = 0;
  int orientationSign = 1;
  ZelFloatList scaleStack;
  int inheritanceMode = 0;
  bool vertexColoured_ = false;
  ZelGraphicAttributeSet* faceAttributes = nullptr;
  int faceAttributeIndex = 0;
  int faceAttributeCount = 0;
  int* normalIndices = nullptr;
  int normalIndexCount = 0;
  int pendingNormals[3] = {-1, -1, -1};
  int pendingVertices[3] = {-1, -1, -1};
  int stripParity = 0;
  int* coordIndices = nullptr;
  int coordIndexCount = 0;
  int vertexCoordCount = 0;
  int normalCoordCount = 0;
  int triangleCapacity = 0;
  ZelDitoTable writtenReps;
  ZelDitoTable writtenRepsMirrored;
  float cylinderRay = 1.0f;
  int editMode = 0;

  // Output state.
  char* block_ = nullptr;
  std::size_t blockUsed_ = 0;
  std::size_t flushCount_ = 0;  // blocks handed to the file so far
  ZelOutputFile ownOutput_;     // the file when the writer opened it itself
  ZelOutputFile* output_ = nullptr;
  int ownsOutput_ = 0;
  int incomplete_ = 0;
  std::string incompleteReason_;
  // Bag instances begun so far, and per bag the variants (orientation sign x
  // inheritance mode) it was written in and those that carry a DEF.
  unsigned long bagInstances_ = 0;
  std::unordered_map<const ZelRep*, unsigned> bagVariants_;
  int closed_ = 0;
  int closeResult_ = 0;
  int nesting_ = 0;
  int nextVisitIsLast_ = 0;
  std::unordered_set<const ZelRep*> containerPath_;
  std::unordered_map<const ZelRep*, int> containerDepths_;
  // Textures: the images written so far and their DEF numbers, the texture
  // files waiting for the commit of the scene, the face coordinates.
  std::unordered_map<const ZelTexturePixelImage*, unsigned long> textureNumbers_;
  std::vector<std::unique_ptr<ZelOutputFile>> textureFiles_;
  int textureActive_ = 0;
  const float* faceTextureCoords_ = nullptr;
  int faceTextureVertexCount_ = 0;
  int faceHasTextureCoords_ = 0;  // the face set being assembled wrote a TextureCoordinate2
  // Deterministic DEF/USE names: the number of each rep in order of first
  // appearance, shared by both orientation signs.
  std::unordered_map<const ZelRep*, unsigned long> repNumbers_;
  // With the save-names setting: the DEF name given to each rep, and every
  // name given so far (with its mirrored form).
  bool saveNames_ = false;
  // Names of the texture files, claimed beside the target (see SideFiles).
  std::unique_ptr<zelvrml::formats::SideFiles> sides_;
  std::unordered_map<const ZelRep*, std::string> repNames_;
  std::unordered_set<std::string> usedNames_;
};

// The triangle assembly runs once per corner of every face: defined here so
// that the face makers' loops inline it.

// Appends one triangle; a triangle beyond the announced capacity is dropped.
inline void ZelVrmlOptions::EmitTriangle(int v0, int n0, int v1, int n1, int v2, int n2) {
  if (!coordIndices || !normalIndices) return;
  if (coordIndexCount > 3 * (triangleCapacity - 1)) return;
  int* c = coordIndices + coordIndexCount;
  int* n = normalIndices + normalIndexCount;
  c[0] = v0;
  c[1] = v1;
  c[2] = v2;
  n[0] = n0;
  n[1] = n1;
  n[2] = n2;
  coordIndexCount += 3;
  normalIndexCount += 3;
}

inline void ZelVrmlOptions::Strip(int vertexIndex, int normalIndex) {
  int* V = pendingVertices;
  int* N = pendingNormals;
  if (V[kSlotB] == kEmptySlot) {
    if (V[kSlotA] != kEmptySlot) {
      V[kSlotB] = V[kSlotA];
      N[kSlotB] = N[kSlotA];
    }
  } else {
    if (stripParity == 0) {
      EmitTriangle(V[kSlotB], N[kSlotB], V[kSlotA], N[kSlotA], vertexIndex, normalIndex);
      stripParity = 1;
    } else {
      EmitTriangle(V[kSlotB], N[kSlotB], vertexIndex, normalIndex, V[kSlotA], N[kSlotA]);
      stripParity = 0;
    }
    V[kSlotB] = V[kSlotA];
    N[kSlotB] = N[kSlotA];
  }
  V[kSlotA] = vertexIndex;
  N[kSlotA] = normalIndex;
}

inline void ZelVrmlOptions::Fan(int vertexIndex, int normalIndex) {
  int* V = pendingVertices;
  int* N = pendingNormals;
  if (V[kSlotA] == kEmptySlot) {
    if (V[kSlotC] == kEmptySlot) {
      V[kSlotC] = vertexIndex;
      N[kSlotC] = normalIndex;
    } else {
      V[kSlotA] = vertexIndex;
      N[kSlotA] = normalIndex;
    }
    return;
  }
  EmitTriangle(V[kSlotC], N[kSlotC], V[kSlotA], N[kSlotA], vertexIndex, normalIndex);
  V[kSlotA] = vertexIndex;
  N[kSlotA] = normalIndex;
}

inline void ZelVrmlOptions::Triangle(int vertexIndex, int normalIndex) {
  int* V = pendingVertices;
  int* N = pendingNormals;
  if (V[kSlotB] == kEmptySlot) {
    if (V[kSlotA] == kEmptySlot) {
      V[kSlotA] = vertexIndex;
      N[kSlotA] = normalIndex;
    } else {
      V[kSlotB] = vertexIndex;
      N[kSlotB] = normalIndex;
    }
    return;
  }
  EmitTriangle(V[kSlotA], N[kSlotA], V[kSlotB], N[kSlotB], vertexIndex, normalIndex);
  V[kSlotA] = V[kSlotB] = kEmptySlot;
  N[kSlotA] = N[kSlotB] = kEmptySlot;
}

inline void ZelVrmlOptions::Reset() {
  for (int k = 0; k < 3; ++k) {
    pendingVertices[k] = kEmptySlot;
    pendingNormals[k] = kEmptySlot;
  }
  stripParity = 0;
}
