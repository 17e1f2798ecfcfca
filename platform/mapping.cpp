// ZelVisMapping: bag stack, level-of-detail levels, and the facet lists
// that the facet builder turns into surface reps.
#include "platform/mapping.h"

#include <memory>
#include <new>

#include "platform/facet_builder.h"

namespace {

// Per thread: each load installs its own builder for the time of the load.
thread_local ZelVisMapping* gCurrentMapping = nullptr;

// The facet list and builder of the last load on this thread, kept for the
// next load so that its lists find their work arrays already made, unless
// a list of more than this many corners made them large.
constexpr size_t kKeptCorners = size_t{1} << 17;
thread_local std::unique_ptr<zel_facet_detail::FacetList> tSpareList;
thread_local std::unique_ptr<zel_facet_detail::FacetBuilder> tSpareBuilder;

}  // namespace

// ---------------------------------------------------------------------------
// Settings and the current builder

ZelVisMapping::ZelVisMapping() = default;

ZelVisMapping::~ZelVisMapping() {
  if (gCurrentMapping == this) gCurrentMapping = nullptr;
  if (list_ && !tSpareList && list_->corners.capacity() <= kKeptCorners) {
    list_->Clear();
    tSpareList.reset(list_);
  } else {
    delete list_;
  }
  if (builder_ && !tSpareBuilder && builder_->LargestList() <= kKeptCorners)
    tSpareBuilder.reset(builder_);
  else
    delete builder_;
}

void ZelVisMapping::SetCurrentMapping(ZelVisMapping* mapping) { gCurrentMapping = mapping; }
ZelVisMapping* ZelVisMapping::GetCurrentMapping() { return gCurrentMapping; }

// ---------------------------------------------------------------------------
// Bags

void ZelVisMapping::SetBagRepRoot(Zel3DBagRep* root) {
  stack_.clear();
  if (!root) return;
  stack_.push_back(Level{root, root, Zel4x4Matrix(), Zel4x4Matrix()});
}

void ZelVisMapping::StartLevel(Level& level, float sag) {
  Zel3DLodRep* lod = static_cast<Zel3DLodRep*>(level.rep);
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return;
  if (!level.placement.IsIdentity()) bag->SetMatrix(level.placement);
  lod->AddLevel(bag, sag);
  bag->Release();  // the LOD rep holds it
  level.target = bag;
  level.matrix = Zel4x4Matrix();
}

Zel3DBagRep* ZelVisMapping::CurrentTarget() {
  if (stack_.empty()) return nullptr;
  Level& top = stack_.back();
  if (!top.target && top.rep && top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
    // Content before the first SetLoDSag: a first level, under the
    // transforms already made inside the level-of-detail bag.
    Zel4x4Matrix inside = top.matrix;
    StartLevel(top, 0);
    top.matrix = inside;
  }
  return top.target;
}

Zel3DBagRep* ZelVisMapping::PushBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DBagRep* bag = new Zel3DBagRep;
  if (!bag) return nullptr;
  const Zel4x4Matrix& current = stack_.back().matrix;
  if (!current.IsIdentity()) bag->SetMatrix(current);
  parent->AddChild(bag);
  bag->Release();  // the parent holds it
  stack_.push_back(Level{bag, bag, Zel4x4Matrix(), Zel4x4Matrix()});
  return bag;
}

Zel3DLodRep* ZelVisMapping::PushLoDBag() {
  Zel3DBagRep* parent = CurrentTarget();
  if (!parent) return nullptr;
  Zel3DLodRep* lod = new Zel3DLodRep;
  if (!lod) return nullptr;
  Zel4x4Matrix placement = stack_.back().matrix;
  parent->AddChild(lod);
  lod->Release();
  stack_.push_back(Level{lod, nullptr, Zel4x4Matrix(), placement});
  return lod;
}

void ZelVisMapping::SetLoDSag(float sag) {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.rep || !top.rep->IsAKindOf(Zel3DLodRep::MetaObject())) return;
  StartLevel(top, sag);
}

void ZelVisMapping::PopBag() {
  if (stack_.size() > 1) stack_.pop_back();
}

void ZelVisMapping::AddChildToCurrentBag(ZelRep* rep) {
  if (!rep) return;
  Zel3DBagRep* target = CurrentTarget();
  if (!target) return;
  const Zel4x4Matrix& current = stack_.back().matrix;
  bool grouping =
      rep->IsAKindOf(Zel3DBagRep::MetaObject()) || rep->IsAKindOf(Zel3DLodRep::MetaObject());
  if (grouping && !current.IsIdentity()) {
    Zel3DBagRep* wrapper = new Zel3DBagRep;
    if (!wrapper) return;
    wrapper->SetMatrix(current);
    wrapper->AddChild(rep);
    target->AddChild(wrapper);
    wrapper->Release();
    return;
  }
  target->AddChild(rep);
}

Zel4x4Matrix* ZelVisMapping::GetCurrentMatrix() {
  return stack_.empty() ? nullptr : &stack_.back().matrix;
}

Zel3DBagRep* ZelVisMapping::GetCurrentBag() const {
  return stack_.empty() ? nullptr : stack_.back().target;
}

// ---------------------------------------------------------------------------
// Facet lists

void ZelVisMapping::StartFacetList(int vertexOrder) {
  if (!list_) list_ = tSpareList.release();
  if (!list_) list_ = new (std::nothrow) zel_facet_detail::FacetList;
  if (!list_) return;
  list_->Clear();
  list_->open = 1;
  list_->vertexOrder = vertexOrder;
  list_->creaseAngle = creaseAngle_;
}

void ZelVisMapping::SetPointList(int count, const float* xyz, int /*flags*/) {
  if (!list_ || !list_->open) return;
  list_->points = count > 0 ? xyz : nullptr;
  list_->pointCount = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::SetNormalList(int count, const float* xyz, int /*flags*/) {
  if (!list_ || !list_->open) return;
  list_->normals = count > 0 ? xyz : nullptr;
  list_->normalCount = xyz && count > 0 ? count : 0;
}

void ZelVisMapping::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                               const int* normalIndices, int /*flags*/) {
  if (list_) list_->AddPolygon(colour, vertexCount, coordIndices, normalIndices);
}

// Lists are built as they end, on the caller's thread.
void ZelVisMapping::FinishPendingLists() {}

void ZelVisMapping::SetColorList(int count, const ZelRGBA* colors) {
  if (!list_ || !list_->open) return;
  list_->colours = count > 0 ? colors : nullptr;
  list_->colourCount = colors && count > 0 ? count : 0;
}

void ZelVisMapping::AddPolygon(ZelRGBA colour, int vertexCount, const int* coordIndices,
                               const int* normalIndices, const int* colorIndices, int /*flags*/) {
  if (list_) list_->AddPolygon(colour, vertexCount, coordIndices, normalIndices, colorIndices);
}

ZelSurfacicRep* ZelVisMapping::EndFacetList(int facetObjectType) {
  if (!list_ || !list_->open) return nullptr;
  list_->open = 0;
  if (list_->polygons.empty() || !list_->points) {
    list_->Clear();
    return nullptr;
  }
  if (!builder_) builder_ = tSpareBuilder.release();
  if (!builder_) builder_ = new (std::nothrow) zel_facet_detail::FacetBuilder;
  ZelSurfacicRep* rep = nullptr;
  if (builder_) {
    const Zel4x4Matrix matrix = stack_.empty() ? Zel4x4Matrix() : stack_.back().matrix;
    rep = builder_->Build(*list_, matrix, facetObjectType);
  }
  list_->Clear();
  return rep;
}
