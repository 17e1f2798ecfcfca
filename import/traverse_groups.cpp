// Conversion of the grouping nodes: each opens bags in the builder around its
// children; a node used at several places (DEF/USE) converts its children
// once and later occurrences reuse the bag of converted content.
#include <new>

#include "import/state.h"
#include "parser/nodes.h"
#include "platform/mapping.h"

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
// one shared bag of converted content. Returns 1 when the node had one.
int reuseCachedBag(QvNode* node, ZelVisMapping* mapping) {
  if (!node->cachedRep) return 0;
  if (mapping->PushBag()) {
    mapping->AddChildToCurrentBag(static_cast<ZelRep*>(node->cachedRep));
    mapping->PopBag();
  }
  return 1;
}

// Weight of converting a node once, for the repeated-work allowance: a fixed
// part for the bags, entries and small reps of any node, plus what can grow
// with the file: the polygon and polyline vertices of an indexed set, the
// points that a point set turns into reps.
constexpr long long kNodeWeight = 16;

long long conversionWeight(QvNode* node, const QvState* state) {
  long long weight = kNodeWeight;
  if (const QvIndexedFaceSet* faces = dynamic_cast<const QvIndexedFaceSet*>(node)) {
    weight += faces->coordIndex.valueCount;
  } else if (const QvIndexedLineSet* lines = dynamic_cast<const QvIndexedLineSet*>(node)) {
    weight += lines->coordIndex.valueCount;
  } else if (dynamic_cast<const QvPointSet*>(node)) {
    const QvElement* top = state->getTopElement(QvState::Coordinate3Index);
    if (top && top->node) weight += static_cast<const QvCoordinate3*>(top->node)->point.valueCount;
  }
  return weight;
}

void traverseChild(QvGroup* group, int i, QvState* state) {
  QvNode* child = group->getChild(i);
  if (!child) return;
  if (state) state->addWork(conversionWeight(child, state));
  child->traverse(state);
}

void traverseChildren(QvGroup* group, QvState* state) {
  const int count = group->getNumChildren();
  for (int i = 0; i < count; ++i) traverseChild(group, i, state);
}

// A multiply used node gets an instance bag around its content bag, so that
// its first occurrence has the same two-level shape as the later ones.
int isShared(const QvNode* node) { return node->refCount > 1; }

}  // namespace

// A Group leaves the state alone: property nodes inside it stay in effect.
void QvGroup::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) return;
  if (getNumChildren() == 0) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  traverseChildren(this, state);
  closeBags(mapping, bags);
  cachedRep = bags.content;
}

void QvLOD::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) return;
  // Even without children an LOD adds its (empty) level-of-detail bag.
  const OpenedBags bags = openBags(mapping, isShared(this), 1);
  if (!bags.content) return;
  const int rangeCount = range.values ? range.valueCount : 0;
  const int count = getNumChildren();
  for (int i = 0; i < count; ++i) {
    double sag = 0.0;
    if (rangeCount > 0) {
      sag = i < rangeCount ? static_cast<double>(range.values[i]) / kSagPerRange
                           : static_cast<double>(range.values[rangeCount - 1]) / kSagBeyondLastRange;
    }
    mapping->SetLoDSag(static_cast<float>(sag));
    traverseChild(this, i, state);
  }
  closeBags(mapping, bags);
  cachedRep = bags.content;
}

// A Separator scopes the property nodes inside it. After reusing its cached
// bag it forgets it, so that its occurrences alternate between converting
// the children again and reusing the bag converted just before; once the
// load's allowance for repeated conversions is spent it keeps reusing it.
void QvSeparator::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) {
    if (!state || state->mayConvertAgain()) cachedRep = nullptr;
    return;
  }
  if (getNumChildren() == 0) return;
  const int shared = isShared(this);
  const OpenedBags bags = openBags(mapping, shared, 0);
  if (!bags.content) return;
  int repeated = 0;
  if (state) {
    state->push();
    repeated = shared && state->noteConversion(this);
    state->repeatDepth += repeated;
  }
  traverseChildren(this, state);
  closeBags(mapping, bags);
  if (state) {
    state->repeatDepth -= repeated;
    state->pop();
  }
  cachedRep = bags.content;
}

void QvSwitch::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) return;
  const int which = whichChild.value;
  const int count = getNumChildren();
  if (which == kSwitchNoChild || count == 0) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  if (which == kSwitchAllChildren) {
    traverseChildren(this, state);
  } else if (which >= 0 && which < count) {
    traverseChild(this, which, state);
  }
  closeBags(mapping, bags);
  cachedRep = bags.content;
}

// A TransformSeparator scopes only the transforms: its marker on the
// "Transformation" stack bounds the entries discarded after the children.
// The marker itself stays until the enclosing Separator ends.
void QvTransformSeparator::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) return;
  if (getNumChildren() == 0) return;
  const OpenedBags bags = openBags(mapping, isShared(this), 0);
  if (!bags.content) return;
  QvElement* marker = nullptr;
  if (state) {
    marker = state->addElement(QvState::TransformationIndex,
                               new (std::nothrow) QvElement(this, QvElement::NoOpTransform));
  }
  traverseChildren(this, state);
  closeBags(mapping, bags);
  if (marker) {
    for (;;) {
      const QvElement* top = state->getTopElement(QvState::TransformationIndex);
      if (!top || top == marker) break;
      state->popElement(QvState::TransformationIndex);
    }
  }
  cachedRep = bags.content;
}

// A WWWAnchor converts like a Separator, always inside an instance bag.
void QvWWWAnchor::traverse(QvState* state) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!mapping) return;
  if (reuseCachedBag(this, mapping)) return;
  if (getNumChildren() == 0) return;
  const OpenedBags bags = openBags(mapping, 1, 0);
  if (!bags.content) return;
  if (state) state->push();
  traverseChildren(this, state);
  closeBags(mapping, bags);
  if (state) state->pop();
  cachedRep = bags.content;
}
