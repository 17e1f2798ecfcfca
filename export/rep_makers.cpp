// Makers of the rep classes: each turns one rep into VRML text through the
// writer and hands its children or primitives to their own makers.
#include <new>

#include "export/makers.h"
#include "export/options.h"
#include "platform/reps.h"

namespace {

constexpr unsigned kEdgeColorIndex = 249;
constexpr unsigned kSolidFaceType = 3;
// The mono-wire rep imposes its colour only when its flag field is exactly this.
constexpr unsigned kMonoWireInheritFlags = 0x004;
// The element types that surface and wire reps hold, in writing order.
constexpr int kSurfaceElementTypes[] = {0, 1, 2, 8};
constexpr int kWireElementTypes[] = {0, 8};

const char* const kSolidShape = "SOLID";
const char* const kUnknownShape = "UNKNOWN_SHAPE_TYPE";

// The object a maker was looked up for, as the class it serves (null when the
// maker was handed something else).
template <class T>
T* ImplAs(const ZelVizBaseCodeExtension* maker) {
  return dynamic_cast<T*>(maker->GetImpl());
}

// Writes one object through its own maker; an object without one (or a null
// object) writes nothing.
void Visit(ZelVrmlOptions* writer, ZelBaseUnknown* object) { ZelVrmlVisit(object, writer); }

// A visit inside a Separator of its own; the Separator is written even when
// the object has no maker.
void WrappedVisit(ZelVrmlOptions* writer, ZelBaseUnknown* object) {
  writer->OpenSeparator();
  Visit(writer, object);
  writer->CloseLevel();
}

int IsNoShow(ZelRep* rep) { return rep->GetGraphicAttributeSet().IsNoShow(); }

// The rep's own colour as a Material (nothing while a colour is imposed).
void WriteOwnColor(ZelVrmlOptions* writer, ZelRep* rep, int emissive) {
  ZelGraphicAttributeSet& set = rep->GetGraphicAttributeSet();
  writer->SetColor(set.GetColorIndex(), set.IsTransparent(), &set, emissive);
}

int AsksToImposeColor(const ZelRep* rep) {
  return (rep->GetInheritanceFlags() & (ZelRep::kInheritColor | ZelRep::kInheritColorAll)) != 0;
}

// The colour a rep imposes on its whole subtree: written once here, and every
// later colour is suppressed until this object goes out of scope. Only the
// outermost imposing rep holds the switch.
class ImposedColor {
 public:
  ImposedColor(ZelVrmlOptions* writer, ZelRep* rep, int asked) : writer_(writer) {
    if (writer_->GetInheritanceMode() != 0 || !asked) return;
    WriteOwnColor(writer_, rep, 0);
    writer_->SetInheritanceMode(1);
    began_ = 1;
  }
  ~ImposedColor() {
    if (began_) writer_->SetInheritanceMode(0);
  }
  ImposedColor(const ImposedColor&) = delete;
  ImposedColor& operator=(const ImposedColor&) = delete;

 private:
  ZelVrmlOptions* writer_;
  int began_ = 0;
};

// Bags and levels of detail that are being written, outermost first. A rep
// tree that contains itself would never end, so a container already on the
// path is left out. A container deeper than kZelVrmlMaxContainerNesting is
// left out as well, and the save is marked incomplete so that it fails
// instead of losing content. Saves never run at the same time, so one path
// serves the process.
constexpr int kMaxContainerNesting = kZelVrmlMaxContainerNesting;

enum class PathEntry { kEntered, kOnPath, kTooDeep };

class ContainerPath {
 public:
  static PathEntry Enter(const ZelRep* rep) {
    for (int i = 0; i < depth_; ++i) {
      if (path_[i] == rep) return PathEntry::kOnPath;
    }
    if (depth_ >= kMaxContainerNesting) return PathEntry::kTooDeep;
    path_[depth_++] = rep;
    return PathEntry::kEntered;
  }
  static void Leave() { --depth_; }

 private:
  static const ZelRep* path_[kMaxContainerNesting];
  static int depth_;
};
const ZelRep* ContainerPath::path_[kMaxContainerNesting];
int ContainerPath::depth_ = 0;

// Holds one container on the path for the life of the object.
class ContainerScope {
 public:
  ContainerScope(ZelVrmlOptions* writer, const ZelRep* rep) {
    const PathEntry entry = ContainerPath::Enter(rep);
    entered_ = entry == PathEntry::kEntered;
    if (entry == PathEntry::kTooDeep) writer->SetIncomplete();
  }
  ~ContainerScope() {
    if (entered_) ContainerPath::Leave();
  }
  ContainerScope(const ContainerScope&) = delete;
  ContainerScope& operator=(const ContainerScope&) = delete;
  int Entered() const { return entered_; }

 private:
  int entered_ = 0;
};

// A bag that occurs twice is written twice, unless the save has grown
// beyond the writer's bag budget (then it is named and used again).
int WriteBag(ZelVrmlOptions* writer, Zel3DBagRep* bag) {
  if (IsNoShow(bag)) return 0;
  ContainerScope scope(writer, bag);
  if (!scope.Entered()) return 0;
  if (!writer->BeginBag(bag)) return 1;
  writer->OpenSeparator();
  writer->PushMatrix(bag->GetMatrix());
  {
    ImposedColor imposed(writer, bag, AsksToImposeColor(bag));
    // The walk ends at the first null child.
    for (int i = 0; i < bag->GetNumberOfChildren(); ++i) {
      ZelRep* child = bag->GetChild(i);
      if (!child) break;
      Visit(writer, child);
    }
    writer->PopMatrix();
    writer->CloseLevel();
  }
  return 1;
}

// Curve and curved pipe reps: shape hints, the name, then the first primitive
// in the rep's colour. A rep without primitives writes nothing at all, so no
// DEF is left to name whatever node follows.
template <class PrimitiveRep>
int WritePrimitiveRep(ZelVrmlOptions* writer, PrimitiveRep* rep, const char* shapeType,
                      int setsEditMode) {
  if (IsNoShow(rep)) return 0;
  if (rep->GetNumberOfPrimitives() <= 0) return 0;
  writer->SetShapeType(ZelUnicodeString(shapeType));
  if (!writer->IsDitoDefined(rep)) return 1;
  writer->OpenSeparator();
  if (setsEditMode) writer->SetEditMode(ZelVrmlOptions::kOwnLists);
  WriteOwnColor(writer, rep, 0);
  WrappedVisit(writer, rep->GetPrimitive(0));
  writer->CloseLevel();
  return 1;
}

// Line and point reps: one primitive in the rep's colour, emissive.
int WriteSinglePrimitiveRep(ZelVrmlOptions* writer, ZelRep* rep, ZelGraphicPrimitive* primitive) {
  if (IsNoShow(rep)) return 0;
  if (!writer->IsDitoDefined(rep)) return 1;
  writer->OpenSeparator();
  WriteOwnColor(writer, rep, 1);
  WrappedVisit(writer, primitive);
  writer->CloseLevel();
  return 1;
}

// A surface rep's faces in the order they are written, with the attribute
// set each face takes from the writer's face attribute list.
struct FaceOrder {
  ZelGraphicAttributeSet* attributes = nullptr;  // one entry per listed face
  ZelGraphicPrimitive** faces = nullptr;
  int count = 0;

  FaceOrder() = default;
  FaceOrder(const FaceOrder&) = delete;
  FaceOrder& operator=(const FaceOrder&) = delete;
  ~FaceOrder() {
    delete[] attributes;
    delete[] faces;
  }

  int Allocate(int n) {
    attributes = new (std::nothrow) ZelGraphicAttributeSet[n];
    faces = new (std::nothrow) ZelGraphicPrimitive*[n];
    return attributes && faces;
  }

  // Lists a face to be written. Missing faces and faces marked not to be
  // shown are left out of both lists, so each written face reads its own
  // entry and the faces after a skipped one keep their colours.
  void Add(ZelSurfacicRep* rep, int i) {
    ZelGraphicPrimitive* face = rep->GeomFace(i);
    if (!face) return;
    const ZelGraphicAttributeSet* set = rep->GeomFaceAttribut(i);
    if (set && set->IsNoShow()) return;
    attributes[count] = set ? *set : ZelGraphicAttributeSet();
    faces[count] = face;
    ++count;
  }
};

int IsPlanarFace(const ZelGraphicPrimitive* face) {
  return face->IsAKindOf(Zel3DPlanarFaceGP::MetaObject());
}

// Faces with their attribute list. With a shared vertex buffer the lists are
// written once and the curved faces come first: a planar face writes its own
// one-entry Normal list, which replaces the shared one for the nodes after it.
void WriteFaces(ZelVrmlOptions* writer, ZelSurfacicRep* rep, FaceOrder& order) {
  const int n = rep->GeomNumberOfFaces();
  ZelVizVertexBuffer* buffer = rep->GetVertexBuffer();
  if (buffer) {
    writer->SetEditMode(ZelVrmlOptions::kSharedLists);
    writer->InitGLForRep(buffer->GetVertices(), 3 * buffer->GetVertexCount(), buffer->GetNormals(),
                         buffer->GetNormals() ? 3 * buffer->GetNormalCount() : 0);
    for (int i = 0; i < n; ++i) {
      ZelGraphicPrimitive* face = rep->GeomFace(i);
      if (face && !IsPlanarFace(face)) order.Add(rep, i);
    }
    for (int i = 0; i < n; ++i) {
      ZelGraphicPrimitive* face = rep->GeomFace(i);
      if (face && IsPlanarFace(face)) order.Add(rep, i);
    }
  } else {
    writer->SetEditMode(ZelVrmlOptions::kOwnLists);
    for (int i = 0; i < n; ++i) order.Add(rep, i);
  }
  writer->SetSurfacicRepAttrinbute(order.attributes, order.count);
  for (int i = 0; i < order.count; ++i) Visit(writer, order.faces[i]);
}

// Edges and typed elements, in the edge colour, inside a Separator.
void WriteEdgeSeparator(ZelVrmlOptions* writer, ZelGeomRep* rep, ZelSurfacicRep* surface,
                        const int* types, int typeCount) {
  writer->SetColor(kEdgeColorIndex, 0, nullptr, 0);
  writer->OpenSeparator();
  if (surface) {
    for (int i = 0; i < surface->GeomNumberOfEdges(); ++i) Visit(writer, surface->GeomEdge(i));
  }
  for (int t = 0; t < typeCount; ++t) {
    for (int i = 0; i < rep->GeomNumberOfElt(types[t]); ++i)
      Visit(writer, rep->GeomElt(types[t], i));
  }
  writer->CloseLevel();
}

int WriteSurface(ZelVrmlOptions* writer, ZelSurfacicRep* rep) {
  if (IsNoShow(rep)) return 0;
  const int n = rep->GeomNumberOfFaces();
  const ZelGraphicAttributeSet* first = n > 0 ? rep->GeomFaceAttribut(0) : nullptr;
  const int solid = first && first->GetType() == kSolidFaceType;
  writer->SetShapeType(ZelUnicodeString(solid ? kSolidShape : kUnknownShape));

  ImposedColor imposed(writer, rep, AsksToImposeColor(rep));
  if (!writer->IsDitoDefined(rep)) return 1;

  writer->OpenSeparator();
  writer->OpenSeparator();
  FaceOrder order;
  if (n > 0 && order.Allocate(n)) WriteFaces(writer, rep, order);
  writer->CloseLevel();

  if (writer->EdgeToSave()) {
    WriteEdgeSeparator(
        writer, rep, rep, kSurfaceElementTypes,
        static_cast<int>(sizeof kSurfaceElementTypes / sizeof kSurfaceElementTypes[0]));
  }
  writer->CloseLevel();
  writer->UnSetSurfacicRepAttrinbute();
  return 1;
}

}  // namespace

int ZelVrmlMaker3DBagRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DBagRep* bag = ImplAs<Zel3DBagRep>(this);
  if (!writer || !bag) return 0;
  return WriteBag(writer, bag);
}

int ZelVrmlMakerPmxRep::MakeVrml(ZelVrmlOptions* writer) {
  ZelPmxRep* pmx = ImplAs<ZelPmxRep>(this);
  if (!writer || !pmx) return 0;
  pmx->PrepareChildren();
  return WriteBag(writer, pmx);
}

// Only the first, most detailed level is written; no name, no Separator.
int ZelVrmlMaker3DLODRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DLodRep* lod = ImplAs<Zel3DLodRep>(this);
  if (!writer || !lod) return 0;
  if (lod->GetNumberOfLevels() < 1) return 0;
  ContainerScope scope(writer, lod);
  if (!scope.Entered()) return 0;
  Visit(writer, lod->GetLevel(0));
  return 1;
}

int ZelVrmlMaker3DCurveRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCurveRep* rep = ImplAs<Zel3DCurveRep>(this);
  if (!writer || !rep) return 0;
  return WritePrimitiveRep(writer, rep, kUnknownShape, 0);
}

// The edit mode stays 1 after the rep: later makers set what they need.
int ZelVrmlMaker3DCurvedPipeRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCurvedPipeRep* rep = ImplAs<Zel3DCurvedPipeRep>(this);
  if (!writer || !rep) return 0;
  return WritePrimitiveRep(writer, rep, kSolidShape, 1);
}

// The cylinder primitive takes its radius from the writer: the last radius of
// the rep is stored there before the primitive is visited.
int ZelVrmlMaker3DCylinderRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCylinderRep* rep = ImplAs<Zel3DCylinderRep>(this);
  if (!writer || !rep) return 0;
  if (IsNoShow(rep)) return 0;
  const int count = rep->GetNumberOfPrimitives();
  if (count <= 0) return 0;
  if (!writer->IsDitoDefined(rep)) return 1;
  writer->OpenSeparator();
  WriteOwnColor(writer, rep, 0);
  writer->SaveCylinderRay(rep->GetRadius(count - 1));
  WrappedVisit(writer, rep->GetPrimitive(0));
  writer->CloseLevel();
  return 1;
}

int ZelVrmlMaker3DLineRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DLineRep* rep = ImplAs<Zel3DLineRep>(this);
  if (!writer || !rep) return 0;
  return WriteSinglePrimitiveRep(writer, rep, rep->GetPrimitive());
}

int ZelVrmlMaker3DPointRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DPointRep* rep = ImplAs<Zel3DPointRep>(this);
  if (!writer || !rep) return 0;
  return WriteSinglePrimitiveRep(writer, rep, rep->GetPrimitive());
}

// Primitives are written from the last to the first, each in the colour of
// its own attribute set; lines and markers are lit as emissive.
int ZelVrmlMaker3DCustomRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DCustomRep* rep = ImplAs<Zel3DCustomRep>(this);
  if (!writer || !rep) return 0;
  if (IsNoShow(rep)) return 0;
  ImposedColor imposed(writer, rep, AsksToImposeColor(rep));
  if (!writer->IsDitoDefined(rep)) return 1;
  writer->OpenSeparator();
  writer->SetEditMode(ZelVrmlOptions::kOwnLists);
  for (int i = rep->GetNumberOfPrimitives() - 1; i >= 0; --i) {
    ZelGraphicPrimitive* primitive = rep->GetPrimitive(i);
    if (!primitive) continue;
    const int emissive = primitive->IsAKindOf(Zel3DMarkerGP::MetaObject()) ||
                         primitive->IsAKindOf(Zel3DLineGP::MetaObject());
    const ZelGraphicAttributeSet* own = rep->GetPrimitiveAttribut(i);
    ZelGraphicAttributeSet set = own ? *own : ZelGraphicAttributeSet();
    writer->SetColor(set.GetColorIndex(), set.IsTransparent(), &set, emissive);
    WrappedVisit(writer, primitive);
  }
  writer->CloseLevel();
  return 1;
}

// Without saved edges a wire rep writes only its name and an empty Separator.
int ZelVrmlMakerMonoWireRep::MakeVrml(ZelVrmlOptions* writer) {
  ZelMonoWireRep* rep = ImplAs<ZelMonoWireRep>(this);
  if (!writer || !rep) return 0;
  if (IsNoShow(rep)) return 0;
  ImposedColor imposed(writer, rep, rep->GetInheritanceFlags() == kMonoWireInheritFlags);
  if (!writer->IsDitoDefined(rep)) return 1;
  writer->OpenSeparator();
  if (writer->EdgeToSave()) {
    WriteEdgeSeparator(writer, rep, nullptr, kWireElementTypes,
                       static_cast<int>(sizeof kWireElementTypes / sizeof kWireElementTypes[0]));
  }
  writer->CloseLevel();
  return 1;
}

int ZelVrmlMakerSurfacicRep::MakeVrml(ZelVrmlOptions* writer) {
  ZelSurfacicRep* rep = ImplAs<ZelSurfacicRep>(this);
  if (!writer || !rep) return 0;
  return WriteSurface(writer, rep);
}

// The root rep class has nothing to write; it catches reps of classes that
// have no maker of their own and no written base.
int ZelVrmlMakerRep::MakeVrml(ZelVrmlOptions*) { return 0; }
