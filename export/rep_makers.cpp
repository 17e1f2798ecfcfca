// Makers of the rep classes: each turns one rep into VRML text through the
// writer and hands its children or primitives to their own makers.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// --- Containers ------------------------------------------------------------
//
// Bags, Pmx reps and levels of detail are written by one loop over an
// explicit stack of open containers, so that the depth of a rep tree never
// becomes the depth of the C++ stack. A child whose maker is one of these
// three is opened on the stack; any other child is visited through its
// maker (leaf makers write a bounded nesting of their own).

enum class ContainerKind { kBag, kLevelOfDetail };

struct OpenContainer {
  ZelRep* rep = nullptr;
  ContainerKind kind = ContainerKind::kBag;
  int next = 0;          // index of the next child (or level) to write
  int tail = 0;          // nothing follows this container inside its parent's Separator
  int ownSeparator = 0;  // a bag written inside a Separator of its own
  int imposedColor = 0;  // this bag switched the colour inheritance on
};

// The container maker that writes `object`, if its maker is one of those
// three: the kind and the rep (null otherwise).
ZelRep* AsContainer(ZelVizBaseCodeExtension* ext, ContainerKind& kind) {
  if (dynamic_cast<ZelVrmlMaker3DBagRep*>(ext)) {
    kind = ContainerKind::kBag;
    return dynamic_cast<Zel3DBagRep*>(ext->GetImpl());
  }
  if (dynamic_cast<ZelVrmlMakerPmxRep*>(ext)) {
    ZelPmxRep* pmx = dynamic_cast<ZelPmxRep*>(ext->GetImpl());
    if (pmx) pmx->PrepareChildren();
    kind = ContainerKind::kBag;
    return pmx;
  }
  if (dynamic_cast<ZelVrmlMaker3DLODRep*>(ext)) {
    kind = ContainerKind::kLevelOfDetail;
    return dynamic_cast<Zel3DLodRep*>(ext->GetImpl());
  }
  return nullptr;
}

// Bags on the deepest path below and including `rep` (levels of detail
// write no Separator of their own; other reps count 0: the leaf makers'
// nesting is kZelVrmlLeafNesting). Computed without recursion, once per rep
// of a save (`memo`); a container already on the path counts 0, as the walk
// leaves it out. Classes are told apart by type here, which is what the
// makers' lookup does for the framework's own classes.
int SubtreeBagDepth(ZelRep* root, std::unordered_map<const ZelRep*, int>& memo) {
  struct Step {
    ZelRep* rep;
    int next;
    int best;
  };
  auto isContainer = [](ZelRep* rep) {
    return dynamic_cast<Zel3DBagRep*>(rep) != nullptr || dynamic_cast<Zel3DLodRep*>(rep) != nullptr;
  };
  // The i-th child that the walk would write, null past the last.
  auto child = [](ZelRep* rep, int i) -> ZelRep* {
    if (Zel3DLodRep* lod = dynamic_cast<Zel3DLodRep*>(rep))
      return i == 0 && lod->GetNumberOfLevels() > 0 ? lod->GetLevel(0) : nullptr;
    Zel3DBagRep* bag = static_cast<Zel3DBagRep*>(rep);
    return i < bag->GetNumberOfChildren() ? bag->GetChild(i) : nullptr;
  };
  if (!isContainer(root)) return 0;
  auto known = memo.find(root);
  if (known != memo.end()) return known->second;
  std::vector<Step> path;
  std::unordered_set<const ZelRep*> onPath;
  path.push_back({root, 0, 0});
  onPath.insert(root);
  int result = 0;
  while (!path.empty()) {
    Step& top = path.back();
    if (ZelRep* next = child(top.rep, top.next++)) {
      if (!isContainer(next) || onPath.count(next)) continue;
      auto found = memo.find(next);
      if (found != memo.end()) {
        top.best = std::max(top.best, found->second);
        continue;
      }
      if (ZelPmxRep* pmx = dynamic_cast<ZelPmxRep*>(next)) pmx->PrepareChildren();
      path.push_back({next, 0, 0});
      onPath.insert(next);
      continue;
    }
    const int isBag = dynamic_cast<Zel3DBagRep*>(top.rep) ? 1 : 0;
    const int depth = isBag && IsNoShow(top.rep) ? 0 : top.best + isBag;
    memo[top.rep] = depth;
    onPath.erase(top.rep);
    path.pop_back();
    if (path.empty()) {
      result = depth;
    } else {
      path.back().best = std::max(path.back().best, depth);
    }
  }
  return result;
}

class ContainerWalk {
 public:
  explicit ContainerWalk(ZelVrmlOptions* writer) : writer_(writer) {}
  ~ContainerWalk() {
    while (!stack_.empty()) Close();
  }
  ContainerWalk(const ContainerWalk&) = delete;
  ContainerWalk& operator=(const ContainerWalk&) = delete;

  // Writes the container and everything below it; 1 when it was written.
  int Run(ZelRep* rep, ContainerKind kind, int tail) {
    if (!Open(rep, kind, tail)) return 0;
    while (!stack_.empty()) {
      // A save that cannot be complete fails anyway: stop writing.
      if (writer_->IsIncomplete()) break;
      ZelRep* child = NextChild(stack_.back());
      if (!child) {
        Close();
        continue;
      }
      const int childTail = ChildIsTail(stack_.back());
      ZelVizBaseCodeExtension* ext =
          ZelVizBaseCodeExtension::GetExt(&ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, child);
      if (!ext) continue;
      ContainerKind childKind;
      if (ZelRep* container = AsContainer(ext, childKind)) {
        Open(container, childKind, childTail);
      } else if (ZelProtocolVrmlMaker* maker = dynamic_cast<ZelProtocolVrmlMaker*>(ext)) {
        maker->MakeVrml(writer_);
      }
      ext->Release();
    }
    return 1;
  }

 private:
  // The next child to write, or null when the container is done. A bag's
  // children end at the first null one; a level of detail writes its first
  // level only.
  ZelRep* NextChild(OpenContainer& open) {
    if (open.kind == ContainerKind::kLevelOfDetail) {
      if (open.next > 0) return nullptr;
      ++open.next;
      return static_cast<Zel3DLodRep*>(open.rep)->GetLevel(0);
    }
    Zel3DBagRep* bag = static_cast<Zel3DBagRep*>(open.rep);
    if (open.next >= bag->GetNumberOfChildren()) return nullptr;
    ZelRep* child = bag->GetChild(open.next);
    open.next = child ? open.next + 1 : bag->GetNumberOfChildren();
    return child;
  }

  // Whether nothing follows the child just taken inside the Separator that
  // holds it.
  static int ChildIsTail(const OpenContainer& open) {
    const int enclosedHere = open.ownSeparator;
    if (open.kind == ContainerKind::kLevelOfDetail) return open.tail;
    const Zel3DBagRep* bag = static_cast<const Zel3DBagRep*>(open.rep);
    const int last = open.next >= bag->GetNumberOfChildren() || !bag->GetChild(open.next);
    return last && (enclosedHere || open.tail);
  }

  int Open(ZelRep* rep, ContainerKind kind, int tail) {
    if (!rep) return 0;
    OpenContainer open;
    open.rep = rep;
    open.kind = kind;
    open.tail = tail;
    if (kind == ContainerKind::kLevelOfDetail) {
      if (static_cast<Zel3DLodRep*>(rep)->GetNumberOfLevels() < 1) return 0;
      if (!writer_->EnterContainer(rep)) return 0;
      stack_.push_back(open);
      return 1;
    }
    Zel3DBagRep* bag = static_cast<Zel3DBagRep*>(rep);
    if (IsNoShow(bag)) return 0;
    if (!writer_->EnterContainer(bag)) return 0;
    const int start = writer_->BeginBag(bag);
    if (start == ZelVrmlOptions::kBagUsed) {
      writer_->LeaveContainer(bag);
      return 1;
    }
    // Without its Separator only where the text below it would otherwise
    // nest too deep for a reader, and only when nothing follows the bag
    // inside its parent's Separator (so the scene stays the same) and no DEF
    // names it. Leaving out the outermost such Separators first keeps every
    // path of the subtree within the reader's nesting where that is possible.
    open.ownSeparator = 1;
    if (tail && start == ZelVrmlOptions::kBagInFull) {
      const int deepest = writer_->GetNesting() + kZelVrmlLeafNesting +
                          SubtreeBagDepth(bag, writer_->ContainerDepthMemo());
      open.ownSeparator = deepest <= kZelVrmlReadableNesting;
    }
    if (open.ownSeparator) writer_->OpenSeparator();
    writer_->PushMatrix(bag->GetMatrix());
    if (writer_->GetInheritanceMode() == 0 && AsksToImposeColor(bag)) {
      WriteOwnColor(writer_, bag, 0);
      writer_->SetInheritanceMode(1);
      open.imposedColor = 1;
    }
    stack_.push_back(open);
    return 1;
  }

  void Close() {
    const OpenContainer open = stack_.back();
    stack_.pop_back();
    if (open.kind == ContainerKind::kBag) {
      writer_->PopMatrix();
      if (open.ownSeparator) writer_->CloseLevel();
      if (open.imposedColor) writer_->SetInheritanceMode(0);
    }
    writer_->LeaveContainer(open.rep);
  }

  ZelVrmlOptions* writer_;
  std::vector<OpenContainer> stack_;
};

int WriteContainer(ZelVrmlOptions* writer, ZelRep* rep, ContainerKind kind) {
  ContainerWalk walk(writer);
  return walk.Run(rep, kind, writer->TakeNextVisitIsLast());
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
    // An imposed colour wins over the per-vertex ones.
    if (!writer->GetInheritanceMode())
      writer->BeginVertexColours(buffer->GetColors(), buffer->GetVertexCount());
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
  writer->EndVertexColours();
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
  // The texture applies to the faces only: it stays inside their Separator.
  writer->BeginTexture(rep->GetGraphicMaterial());
  FaceOrder order;
  if (n > 0 && order.Allocate(n)) WriteFaces(writer, rep, order);
  writer->EndTexture();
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
  return WriteContainer(writer, bag, ContainerKind::kBag);
}

int ZelVrmlMakerPmxRep::MakeVrml(ZelVrmlOptions* writer) {
  ZelPmxRep* pmx = ImplAs<ZelPmxRep>(this);
  if (!writer || !pmx) return 0;
  pmx->PrepareChildren();
  return WriteContainer(writer, pmx, ContainerKind::kBag);
}

// Only the first, most detailed level is written; no name, no Separator.
int ZelVrmlMaker3DLODRep::MakeVrml(ZelVrmlOptions* writer) {
  Zel3DLodRep* lod = ImplAs<Zel3DLodRep>(this);
  if (!writer || !lod) return 0;
  return WriteContainer(writer, lod, ContainerKind::kLevelOfDetail);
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
