// Conversion of the grouping nodes: each opens bags in the builder around its
// children; a node used at several places (DEF/USE) converts its children
// once and later occurrences reuse the bag of converted content.
#include <cstdint>
#include <new>

#include "import/shape_common.h"
#include "import/state.h"
#include "parser/nodes.h"
#include "parser/nodes_inventor.h"
#include "platform/mapping.h"

using namespace zelvrml::detail;

namespace {

// Switch values with a meaning of their own.
constexpr int kSwitchNoChild = -1;
constexpr int kSwitchAllChildren = -3;
// LOD sags: range[i] / 5000 for a level with its own range value, the last
// range value / 2500 for the levels beyond.
constexpr double kSagPerRange = 5000.0;
constexpr double kSagBeyondLastRange = 2500.0;

// Bags opened around the converted children of one occurrence.
struct OpenedBags {
  int instance;     // 1 when an instance bag was pushed
  ZelRep* content;  // the content bag (or level-of-detail bag); null: none
};

// Pushes the instance bag when wanted, then the content bag. When a push
// fails nothing is left open and `content` is null.
OpenedBags openBags(ZelVisMapping* mapping, int withInstanceBag, int levelOfDetail) {
  OpenedBags bags{0, nullptr};
  if (withInstanceBag) {
    if (!mapping->PushBag()) return bags;
    bags.instance = 1;
  }
  bags.content = levelOfDetail ? static_cast<ZelRep*>(mapping->PushLoDBag())
                               : static_cast<ZelRep*>(mapping->PushBag());
  if (!bags.content && bags.instance) {
    mapping->PopBag();
    bags.instance = 0;
  }
  return bags;
}

// Pops the content bag, then the instance bag if one was pushed.
void closeBags(ZelVisMapping* mapping, const OpenedBags& bags) {
  mapping->PopBag();
  if (bags.instance) mapping->PopBag();
}

// A further occurrence of a converted group: a bag of its own holding the
// one shared bag of converted content.
void reuseBag(ZelRep* bag, ZelVisMapping* mapping) {
  if (mapping->PushBag()) {
    mapping->AddChildToCurrentBag(bag);
    mapping->PopBag();
  }
}

// Reuses the node's cached bag; returns 1 when the node had one.
int reuseCachedBag(QvNode* node, ZelVisMapping* mapping) {
  if (!node->cachedRep) return 0;
  reuseBag(static_cast<ZelRep*>(node->cachedRep), mapping);
  return 1;
}

// Weights of conversion work (see QvState): one unit per polygon vertex
// handed to the builder or triangle corner of a solid's tessellation,
// kObjectWeight per rep or face created, kNodeWeight for any other node (the
// bags and entries it makes). A weight never takes longer to find than a
// field lookup: the conversions it guards may be skipped.
constexpr long long kNodeWeight = 16;
constexpr long long kObjectWeight = 16;
constexpr long long kTriangleCorners = 3;
constexpr long long kCubeFaceCount = 6;
constexpr long long kCubeTriangles = 12;
// A sphere of n bands and 2n meridians: a fan of 2n triangles at each pole,
// 4n triangles in each of the n - 2 other bands.
constexpr long long kSphereTriangles =
    2 * (2LL * kSphereParallels) + (kSphereParallels - 2) * (4LL * kSphereParallels);
// A cone: one side triangle and one base triangle per side.
constexpr long long kConeTriangles = 2LL * kConeSides;
// The strings of a text shape (AsciiText, Text2, Text3), or null.
const QvMFString* textStrings(const QvNode* node) {
  if (const QvAsciiText* t = dynamic_cast<const QvAsciiText*>(node)) return &t->string;
  if (const QvText2* t = dynamic_cast<const QvText2*>(node)) return &t->string;
  if (const QvText3* t = dynamic_cast<const QvText3*>(node)) return &t->string;
  return nullptr;
}

// A cylinder is shown with 32 sides of two wall and two cap triangles.
constexpr long long kCylinderShownSides = 32;
constexpr long long kCylinderTriangles = 4 * kCylinderShownSides;

// Placements of a drawn letter, at most (a letter's bags, or the stroke
// font's segments when no font is found).
constexpr long long kSegmentsPerLetter = 16;

constexpr long long kCubeWeight =
    kObjectWeight * (1 + kCubeFaceCount) + kTriangleCorners * kCubeTriangles;
constexpr long long kSphereWeight = kObjectWeight + kTriangleCorners * kSphereTriangles;
constexpr long long kConeWeight = kObjectWeight + kTriangleCorners * kConeTriangles;
constexpr long long kCylinderWeight = kObjectWeight + kTriangleCorners * kCylinderTriangles;

// The work one conversion of a node asks for.
struct Conversion {
  long long weight;
  int shape;                         // 1 for the nodes that make geometry
  const QvCoordinate3* coordinates;  // the list a point set turns into points
  long long pointCount;              // how many of its points
};

int64_t listLength(const QvMFLong& list) { return list.values ? list.valueCount : 0; }

Conversion weigh(QvNode* node, const QvState* state) {
  Conversion c{kNodeWeight, 1, nullptr, 0};
  if (const QvIndexedFaceSet* faces = dynamic_cast<const QvIndexedFaceSet*>(node)) {
    c.weight = kObjectWeight + listLength(faces->coordIndex);
  } else if (const QvIndexedLineSet* lines = dynamic_cast<const QvIndexedLineSet*>(node)) {
    // At most one line rep per index.
    c.weight = kObjectWeight * (1 + listLength(lines->coordIndex));
  } else if (const QvPointSet* points = dynamic_cast<const QvPointSet*>(node)) {
    // The points that the conversion makes, as it selects them.
    c.weight = kObjectWeight;
    const QvCoordinate3* coordinates = topNode<QvCoordinate3>(state, QvState::Coordinate3Index);
    const int64_t n = coordinates && coordinates->point.values ? coordinates->point.valueCount : 0;
    int64_t first = points->startIndex.value;
    if (first < 0) first = 0;
    if (first > n) first = n;
    int64_t end = points->numPoints.value == -1 ? n : first + points->numPoints.value;
    if (end > n) end = n;
    if (end > first) {
      c.coordinates = coordinates;
      c.pointCount = end - first;
      c.weight += kObjectWeight * c.pointCount;
    }
  } else if (dynamic_cast<const QvCube*>(node)) {
    c.weight = kCubeWeight;
  } else if (dynamic_cast<const QvSphere*>(node)) {
    c.weight = kSphereWeight;
  } else if (dynamic_cast<const QvCone*>(node)) {
    c.weight = kConeWeight;
  } else if (dynamic_cast<const QvCylinder*>(node)) {
    c.weight = kCylinderWeight;
  } else if (const QvMFString* strings = textStrings(node)) {
    // Drawn only in the lenient profile: a few placements per letter.
    if (!lenientProfile()) {
      c.shape = 0;
      return c;
    }
    long long letters = 0;
    for (int i = 0; strings->values && i < strings->valueCount; ++i)
      if (strings->values[i]) letters += strings->values[i]->getLength();
    c.weight = kObjectWeight * (1 + kSegmentsPerLetter * letters);
  } else {
    c.shape = 0;
  }
  return c;
}

// A multiply used node gets an instance bag around its content bag, so that
// its first occurrence has the same two-level shape as the later ones.
int isShared(const QvNode* node) { return node->refCount > 1; }

// How one occurrence of a group goes: a bag converted before under the same
// inherited state is reused; otherwise the children are converted, again
// when the group was converted before under another state.
struct Occurrence {
  int reused;    // 1: a converted bag was reused, nothing more to do
  int keep;      // 1: the conversion is kept for reuse under its state
  int repeated;  // 1: the children are converted again (repeated work)
  QvState::InheritedState inherited;
};

// A group may be reached again only when it, or a group open around it, is
// used at several places; only then is its inherited state compared and its
// conversion kept. Otherwise, and without a state, a cached bag is reused as
// it stands.
Occurrence beginOccurrence(QvNode* node, QvState* state, ZelVisMapping* mapping) {
  Occurrence o{0, 0, 0, {}};
  if (!state || !(isShared(node) || state->sharedGroupDepth > 0)) {
    o.reused = reuseCachedBag(node, mapping);
    return o;
  }
  o.keep = 1;
  o.inherited = state->inheritedState(mapping->GetCreaseAngle());
  if (!node->cachedRep) return o;
  if (ZelRep* bag = state->findConversion(node, o.inherited)) {
    reuseBag(bag, mapping);
    o.reused = 1;
    return o;
  }
  o.repeated = 1;
  return o;
}

// While a group converts its children: the shared-group depth and the
// repeated-work depth of the state.
class ChildrenScope {
 public:
  ChildrenScope(QvState* state, const QvNode* node, int repeated)
      : state_(state), shared_(isShared(node)), repeated_(repeated) {
    if (!state_) return;
    state_->sharedGroupDepth += shared_;
    state_->repeatDepth += repeated_;
  }
  ~ChildrenScope() {
    if (!state_) return;
    state_->sharedGroupDepth -= shared_;
    state_->repeatDepth -= repeated_;
  }
  ChildrenScope(const ChildrenScope&) = delete;
  ChildrenScope& operator=(const ChildrenScope&) = delete;

 private:
  QvState* state_;
  int shared_;
  int repeated_;
};

// Records the content bag as the node's conversion.
void finishOccurrence(QvNode* node, QvState* state, const Occurrence& o, ZelRep* content) {
  node->cachedRep = content;
  if (state && o.keep) state->keepConversion(node, o.inherited, content);
}

// A group converted before under another state converts again only while
// the allowance for repeated work lasts; beyond it the bag it converted last
// is shown. Returns 1 when that bag was reused.
int reuseWhenSpent(QvNode* node, QvState* state, ZelVisMapping* mapping, const Occurrence& o) {
  if (!o.repeated || state->mayConvertAgain()) return 0;
  return reuseCachedBag(node, mapping);
}

// Weighs the conversion of `node` and says whether it may go ahead (see
// admitShapeWork). Other nodes than shapes always go ahead: only used
// Separators repeat their children, and they watch the allowance themselves.
int admitConversion(QvNode* node, QvState* state) {
  const Conversion c = weigh(node, state);
  if (!c.shape) {
    state->addWork(c.weight);
    return 1;
  }
  return admitShapeWork(state, node, c.weight, c.coordinates, c.pointCount);
}

// One grouping level of the traversal (see QvState::enterGroup); when not
// entered, the traversal has stopped and the node converts nothing.
class GroupLevel {
 public:
  explicit GroupLevel(QvState* state) : state_(state), entered_(!state || state->enterGroup()) {}
  ~GroupLevel() {
    if (state_ && entered_) state_->leaveGroup();
  }
  GroupLevel(const GroupLevel&) = delete;
  GroupLevel& operator=(const GroupLevel&) = delete;
  int entered() const { return entered_; }

 private:
  QvState* state_;
  int entered_;
};

void traverseChildren(QvGroup* group, QvState* state) {
  const int count = group->getNumChildren();
  for (int i = 0; i < count; ++i) traverseChild(group, i, state);
}

}  // namespace

namespace zelvrml::detail {

int admitShapeWork(QvState* state, const QvNode* node, long long weight,
                   const QvCoordinate3* coordinates, long long pointCount) {
  if (!state) return 1;
  if (state->shapesHidden()) return 0;
  int repeated = state->repeatDepth > 0;
  if (node && isShared(node) && state->noteConversion(node)) repeated = 1;
  if (!repeated && coordinates &&
      !state->creditPoints(coordinates, pointCount, coordinates->point.valueCount))
    repeated = 1;
  if (!repeated) {
    state->firstWork += weight;
    return 1;
  }
  if (!state->mayRepeatShape(weight)) {
    ++state->droppedConversions;
    return 0;
  }
  state->repeatWork += weight;
  return 1;
}

// The node that traverseChild is about to convert: a Group converted
// otherwise is the top group of a file (the load's, or an inlined file's),
// whose transforms end with the file.
thread_local const QvNode* childInConversion = nullptr;

void traverseChild(QvGroup* group, int i, QvState* state) {
  QvNode* child = group->getChild(i);
  if (!child) return;
  if (state && state->traversalFailed()) return;
  if (state && !admitConversion(child, state)) return;
  childInConversion = child;
  child->traverse(state);
}

}  // namespace zelvrml::detail

// A Group leaves the state alone: property nodes inside it stay in effect,
// and so do its transforms. Its children convert in a bag of their own, so
// the transform they leave at the end of that bag is passed on to the bag
// around the Group. A Group that passes one on is not reused: each of its
// occurrences converts again and applies its transform again (as repeated
// work when it is used at several places). The top group of a file keeps
// its transforms: they end with the file.
void QvGroup::traverse(QvState* state) {
  const int isChild = childInConversion == this;
  childInConversion = nullptr;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused || reuseWhenSpent(this, state, mapping, o)) return;
  if (getNumChildren() == 0) return;
  const int repeated = o.repeated || (state && isShared(this) && state->noteConversion(this));
  if (repeated && o.repeated == 0 && !state->mayConvertAgain()) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  {
    ChildrenScope scope(state, this, repeated);
    traverseChildren(this, state);
  }
  const Zel4x4Matrix* inner = mapping->GetCurrentMatrix();
  const Zel4x4Matrix passed = inner ? *inner : Zel4x4Matrix();
  closeBags(mapping, bags);
  if (isChild && !passed.IsIdentity()) {
    if (Zel4x4Matrix* outer = mapping->GetCurrentMatrix()) *outer = passed * *outer;
    return;  // not kept for reuse: its transform must apply at every occurrence
  }
  finishOccurrence(this, state, o, bags.content);
}

void QvLOD::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused || reuseWhenSpent(this, state, mapping, o)) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  // Even without children an LOD adds its (empty) level-of-detail bag.
  const Zel4x4Matrix* current = mapping->GetCurrentMatrix();
  const Zel4x4Matrix outside = current ? *current : Zel4x4Matrix();
  const OpenedBags bags = openBags(mapping, isShared(this), 1);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  // The centre placed as the levels are: by the matrix in effect, unless an
  // instance bag took that matrix over.
  ZelMathPointf centre(center.value[0], center.value[1], center.value[2]);
  if (!bags.instance) outside.multiply(centre);
  static_cast<Zel3DLodRep*>(bags.content)->SetCentre(centre);
  const int rangeCount = range.values ? range.valueCount : 0;
  const int count = getNumChildren();
  {
    ChildrenScope scope(state, this, o.repeated);
    for (int i = 0; i < count; ++i) {
      double sag = 0.0;
      if (rangeCount > 0) {
        sag = i < rangeCount
                  ? static_cast<double>(range.values[i]) / kSagPerRange
                  : static_cast<double>(range.values[rangeCount - 1]) / kSagBeyondLastRange;
      }
      mapping->SetLoDSag(static_cast<float>(sag));
      traverseChild(this, i, state);
    }
  }
  closeBags(mapping, bags);
  finishOccurrence(this, state, o, bags.content);
}

// A Separator scopes the property nodes inside it. After reusing its cached
// bag it forgets it, so that its occurrences alternate between converting
// the children again and reusing the bag converted just before (when that
// was converted under the same inherited state); once the load's allowance
// for repeated conversions is spent it keeps reusing the bag it converted
// last.
void QvSeparator::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused) {
    if (!state || state->mayConvertAgain()) cachedRep = nullptr;
    return;
  }
  if (getNumChildren() == 0) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  const int shared = isShared(this);
  const int repeated = state && ((shared && state->noteConversion(this)) || o.repeated);
  if (repeated) {
    // Converting again only when the whole conversion fits in what is left
    // of the allowance; otherwise this occurrence shows the last bag
    // converted in full.
    long long work = 0;
    ZelRep* last = state->lastConvertedBag(this, &work);
    if (!last) last = static_cast<ZelRep*>(cachedRep);
    if (last && !(state->mayConvertAgain() && state->mayRepeat(work))) {
      cachedRep = last;
      reuseCachedBag(this, mapping);
      return;
    }
  }
  const OpenedBags bags = openBags(mapping, shared, 0);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  long long workBefore = 0;
  long long droppedBefore = 0;
  if (state) {
    state->push();
    workBefore = state->firstWork + state->repeatWork;
    droppedBefore = state->droppedConversions;
  }
  {
    ChildrenScope scope(state, this, repeated);
    traverseChildren(this, state);
  }
  closeBags(mapping, bags);
  if (state) {
    state->pop();
    if (shared && state->droppedConversions == droppedBefore)
      state->setLastConvertedBag(this, bags.content,
                                 state->firstWork + state->repeatWork - workBefore);
  }
  finishOccurrence(this, state, o, bags.content);
}

void QvSwitch::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused || reuseWhenSpent(this, state, mapping, o)) return;
  const int which = whichChild.value;
  const int count = getNumChildren();
  if (which == kSwitchNoChild || count == 0) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  {
    ChildrenScope scope(state, this, o.repeated);
    if (which == kSwitchAllChildren) {
      traverseChildren(this, state);
    } else if (which >= 0 && which < count) {
      traverseChild(this, which, state);
    }
  }
  closeBags(mapping, bags);
  finishOccurrence(this, state, o, bags.content);
}

// A TransformSeparator scopes only the transforms: its marker on the
// "Transformation" stack bounds the entries discarded after the children.
// The marker itself stays until the enclosing Separator ends.
void QvTransformSeparator::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused || reuseWhenSpent(this, state, mapping, o)) return;
  if (getNumChildren() == 0) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  QvElement* marker = nullptr;
  if (state) {
    marker = state->addElement(QvState::TransformationIndex,
                               new (std::nothrow) QvElement(this, QvElement::NoOpTransform));
  }
  {
    ChildrenScope scope(state, this, o.repeated);
    traverseChildren(this, state);
  }
  closeBags(mapping, bags);
  if (marker) {
    for (;;) {
      const QvElement* top = state->getTopElement(QvState::TransformationIndex);
      if (!top || top == marker) break;
      state->popElement(QvState::TransformationIndex);
    }
  }
  finishOccurrence(this, state, o, bags.content);
}

// A WWWAnchor converts like a Separator, always inside an instance bag.
void QvWWWAnchor::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  const Occurrence o = beginOccurrence(this, state, mapping);
  if (o.reused || reuseWhenSpent(this, state, mapping, o)) return;
  if (getNumChildren() == 0) return;
  GroupLevel level(state);
  if (!level.entered()) return;
  const OpenedBags bags = openBags(mapping, 1, 0);
  if (!bags.content) return;
  bags.content->SetName(defName(this));
  if (state) state->push();
  {
    ChildrenScope scope(state, this, o.repeated);
    traverseChildren(this, state);
  }
  closeBags(mapping, bags);
  if (state) state->pop();
  finishOccurrence(this, state, o, bags.content);
}
