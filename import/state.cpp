// Traversal state: the 13 stacks of property entries and the depth rule.
#include "import/state.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "parser/node.h"
#include "platform/material.h"
#include "import/colour.h"
#include "platform/messages.h"
#include "platform/settings.h"

// The kept conversions of one group; once kConversionsPerGroup are kept,
// each new one replaces the oldest. Most groups keep one: the list grows as
// needed.
struct QvState::Conversions {
  struct Entry {
    InheritedState inherited;
    ZelRep* bag;
  };
  std::vector<Entry> entries;
  int next = 0;  // entry the next conversion replaces when full
};

namespace {

// Must be a power of two: slotOf and the probes use capacity - 1 as a bit mask, and growRecords
// only ever doubles this value.
constexpr unsigned long kFirstRecordCapacity = 64;

unsigned long slotOf(const QvNode* node, unsigned long capacity) {
  // Fibonacci hashing of the address; nodes are at least 8-byte aligned.
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 3;
  // The product wraps modulo 2^64, and the slot comes from its upper half, where all address bits
  // have mixed. With capacity 64 the mask is 63, giving slots 0 to 63. A capacity of 0 would mask
  // nothing, so callers rule it out first.
  return static_cast<unsigned long>((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

}  // namespace

const char* const QvElement::nodeTypeName[QvElement::kNumNodeTypes] = {
    "Unknown",   "OrthographicCamera", "PerspectiveCamera", "DirectionalLight", "PointLight",
    "SpotLight", "NoOpTransform",      "MatrixTransform",   "Rotation",         "Scale",
    "Transform", "Translation"};

// Indexed by StackIndex, so both orders must change together. A stack added to the enum without a
// name here still compiles and leaves a null pointer at the end.
const char* const QvState::stackNames[QvState::kNumStacks] = {"Camera",
                                                              "Coordinate3",
                                                              "FontStyle",
                                                              "Light",
                                                              "MaterialBinding",
                                                              "Material",
                                                              "NormalBinding",
                                                              "Normal",
                                                              "ShapeHints",
                                                              "Texture2",
                                                              "Texture2Transformation",
                                                              "TextureCoordinate2",
                                                              "Transformation"};

static_assert(QvState::kMaxTraversalDepth == QvNode::kMaxNestingDepth + 1,
              "the traversal takes every graph of nested bodies and its wrapping group");

// The limit is spelled out here and again in the text passed to Emit. The assertion above checks
// only the constants, so both texts must be edited by hand when kMaxTraversalDepth changes.
const char QvState::kTooDeepMessage[] = "Nodes nested deeper than 2001 levels through USE";

int QvState::enterGroup() {
  if (traversalFailed_) return 0;
  // Tested before counting: groupDepth_ runs from 0 to 2000 for the 2001 calls that succeed, and
  // the next call fails. A refused call leaves the count alone, so it must not be paired with
  // leaveGroup.
  if (groupDepth_ >= kMaxTraversalDepth) {
    // Never reset, so later calls return at the first test and the error is not emitted again
    // while the open groups unwind.
    traversalFailed_ = 1;
    zelvrml::messages::Emit(ZEL_VRML_ERROR, 0, kTooDeepMessage,
                            "VRML import error: Nodes nested deeper than 2001 levels through USE\n",
                            stderr);
    return 0;
  }
  ++groupDepth_;
  return 1;
}

namespace {
// One count shared by the entries of all states in the process; atomic so that states on different
// threads can create and destroy entries at once.
std::atomic<long> liveElements{0};
}  // namespace

long QvElement::liveCount() { return liveElements.load(); }

QvElement::QvElement(QvNode* recordedNode, int nodeKind)
    : depth(-1), next(nullptr), node(recordedNode), kind(nodeKind) {
  ++liveElements;
}

QvElement::~QvElement() {
  node = nullptr;
  next = nullptr;
  --liveElements;
}

QvState::QvState() : depth(0), stacks(new (std::nothrow) QvElement*[kNumStacks]) {
  if (stacks) {
    for (int i = 0; i < kNumStacks; ++i) stacks[i] = nullptr;
  }
}

QvState::~QvState() {
  while (depth > 0) pop();
  if (stacks) {
    for (int i = 0; i < kNumStacks; ++i) {
      while (stacks[i]) popElement(i);
    }
    delete[] stacks;
    stacks = nullptr;
  }
  std::free(fileFolder_);
  fileFolder_ = nullptr;
  // The table is raw calloc memory, so no destructor runs for its records and what they own is
  // given up by hand. Bags are plain references and stay untouched.
  for (unsigned long i = 0; i < recordCapacity_; ++i) {
    if (!records_[i].node) continue;
    if (records_[i].texture) records_[i].texture->Release();
    delete records_[i].conversions;
  }
  std::free(records_);
  records_ = nullptr;
}

QvElement* QvState::addElement(int stackIndex, QvElement* element) {
  if (!element) return nullptr;
  if (!stacks || stackIndex < 0 || stackIndex >= kNumStacks) {
    delete element;
    return nullptr;
  }
  // This stamp is what pop tests. As depth moves only through push and pop, depths never increase
  // from the top of a stack downwards, so pop can stop at the first entry that is not deeper.
  element->depth = depth;
  element->next = stacks[stackIndex];
  stacks[stackIndex] = element;
  return element;
}

QvElement* QvState::getTopElement(int stackIndex) const {
  if (!stacks || stackIndex < 0 || stackIndex >= kNumStacks) return nullptr;
  return stacks[stackIndex];
}

void QvState::push() { ++depth; }

void QvState::pop() {
  // Lowered first, so entries of the level being left compare as deeper. With A added at depth 0
  // and B at depth 1, pop sets depth to 0, removes B (1 > 0) and keeps A.
  --depth;
  while (!drawStyles_.empty() && drawStyles_.back().depth > depth) drawStyles_.pop_back();
  if (!stacks) return;
  for (int i = 0; i < kNumStacks; ++i) {
    while (stacks[i] && stacks[i]->depth > depth) popElement(i);
  }
}

void QvState::setShapesHidden(int hidden) {
  // A second style at the same level overwrites the first, which keeps at most one entry per
  // level. Once pop drops it, the style of the enclosing level applies again.
  if (!drawStyles_.empty() && drawStyles_.back().depth == depth) {
    drawStyles_.back().hidden = hidden;
    return;
  }
  try {
    drawStyles_.push_back(DrawStyleEntry{depth, hidden});
  } catch (...) {
    // Out of memory: the style below stays in effect.
  }
}

void QvState::popElement(int stackIndex) {
  if (!stacks || stackIndex < 0 || stackIndex >= kNumStacks) return;
  QvElement* top = stacks[stackIndex];
  if (!top) return;
  // Unlinked before the delete, because the destructor clears next.
  stacks[stackIndex] = top->next;
  delete top;
}

// For "models/car.wrl" the slash is at offset 6, so 7 characters are kept, "models/", in 8 bytes.
// The old folder is freed before `path` is read, so `path` must not be the pointer getFileFolder
// returned. When allocation fails the folder ends up empty, not unchanged.
int QvState::setFileFolder(const char* path) {
  std::free(fileFolder_);
  fileFolder_ = nullptr;
  if (!path) return 1;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return 1;
  size_t length = static_cast<size_t>(slash - path) + 1;  // keep the '/'
  fileFolder_ = static_cast<char*>(std::malloc(length + 1));
  if (!fileFolder_) return 0;
  std::memcpy(fileFolder_, path, length);
  fileFolder_[length] = '\0';
  return 1;
}

// Doubles the table and places every record anew, since a slot depends on the capacity. Pointers
// to records become invalid, so a result of recordOf must not be held across another call to it.
// On failure the old table stays as it was.
int QvState::growRecords() {
  const unsigned long capacity = recordCapacity_ ? 2 * recordCapacity_ : kFirstRecordCapacity;
  // Zeroed memory makes every slot's node null, the mark of a free slot.
  NodeRecord* slots = static_cast<NodeRecord*>(std::calloc(capacity, sizeof(NodeRecord)));
  if (!slots) return 0;
  for (unsigned long i = 0; i < recordCapacity_; ++i) {
    const NodeRecord& record = records_[i];
    if (!record.node) continue;
    unsigned long slot = slotOf(record.node, capacity);
    while (slots[slot].node) slot = (slot + 1) & (capacity - 1);
    // The plain copy moves the texture reference and the conversions to the new table, which is
    // why the old one is freed without releasing them.
    slots[slot] = record;
  }
  std::free(records_);
  records_ = slots;
  recordCapacity_ = capacity;
  return 1;
}

const QvState::NodeRecord* QvState::findRecord(const QvNode* node) const {
  if (!node || recordCapacity_ == 0) return nullptr;
  unsigned long slot = slotOf(node, recordCapacity_);
  // Linear probing may stop at the first free slot because records are never removed singly. The
  // mask wraps the probe: after slot 63 of 64 comes slot 0.
  while (records_[slot].node) {
    if (records_[slot].node == node) return &records_[slot];
    slot = (slot + 1) & (recordCapacity_ - 1);
  }
  return nullptr;
}

QvState::NodeRecord* QvState::recordOf(const QvNode* node) {
  if (!node) return nullptr;
  if (NodeRecord* found = const_cast<NodeRecord*>(findRecord(node))) return found;
  // Kept at most half full, so that a probe always ends at a free slot.
  if (2 * (recordCount_ + 1) > recordCapacity_ && !growRecords()) return nullptr;
  // Computed only after a possible growth, as the capacity decides the slot. With 64 slots the
  // 32nd record still fits (64 > 64 is false); the 33rd doubles the table to 128.
  unsigned long slot = slotOf(node, recordCapacity_);
  while (records_[slot].node) slot = (slot + 1) & (recordCapacity_ - 1);
  records_[slot] = NodeRecord{node, 0, 0, 0, nullptr, 0, nullptr, nullptr};
  ++recordCount_;
  return &records_[slot];
}

int QvState::noteConversion(const QvNode* node) {
  NodeRecord* record = recordOf(node);
  if (!record) return 1;
  const int before = record->converted;
  record->converted = 1;
  return before;
}

int QvState::creditPoints(const QvNode* coordinates, long long count, long long pointCount) {
  NodeRecord* record = recordOf(coordinates);
  // With 100 points, a credit of 60 passes, then 50 is refused because only 40 remain, and a later
  // 40 still passes: a refusal credits nothing. Subtracting keeps a large count from overflowing a
  // sum.
  if (!record || count > pointCount - record->pointsCredited) return 0;
  record->pointsCredited += count;
  return 1;
}

ZelRep* QvState::lastConvertedBag(const QvNode* node, long long* work) const {
  const NodeRecord* record = findRecord(node);
  if (work) *work = record ? record->lastWork : 0;
  return record ? record->lastBag : nullptr;
}

void QvState::setLastConvertedBag(const QvNode* node, ZelRep* bag, long long work) {
  if (NodeRecord* record = recordOf(node)) {
    record->lastBag = bag;
    record->lastWork = work;
  }
}

// When 0 is returned `image` is left unset. No reference is added for the caller; the one the
// state holds keeps the image alive until the state is destroyed.
int QvState::findTextureImage(const QvNode* texture, ZelTexturePixelImage*& image) const {
  const NodeRecord* record = findRecord(texture);
  if (!record || !record->textureKnown) return 0;
  image = record->texture;
  return 1;
}

void QvState::keepTextureImage(const QvNode* texture, ZelTexturePixelImage* image) {
  NodeRecord* record = recordOf(texture);
  // The first outcome stands. Overwriting it would lose the reference already held on the earlier
  // image.
  if (!record || record->textureKnown) return;
  // Kept apart from the pointer so that a null outcome is remembered too and findTextureImage can
  // report it as known.
  record->textureKnown = 1;
  record->texture = image;
  if (image) image->AddRef();
}

// Nodes are compared by address, so two Material nodes with equal contents count as different
// states. That costs a reuse but never gives a wrong one.
bool QvState::InheritedState::operator==(const InheritedState& other) const {
  for (int i = 0; i < kNumStacks; ++i)
    if (tops[i] != other.tops[i]) return false;
  // Compared as stored: a NaN crease angle equals itself.
  return std::memcmp(&creaseAngle, &other.creaseAngle, sizeof creaseAngle) == 0 &&
         transparent == other.transparent && hidden == other.hidden;
}

QvState::InheritedState QvState::inheritedState(float creaseAngle) const {
  InheritedState inherited;
  for (int i = 0; i < kNumStacks; ++i) {
    // Cameras and lights convert to nothing; transforms place the bag.
    const int read = i != TransformationIndex && i != CameraIndex && i != LightIndex;
    const QvElement* top = read ? getTopElement(i) : nullptr;
    // Skipped stacks are stored as null just like empty ones, so a differing light, camera or
    // transform does not prevent a match.
    inherited.tops[i] = top ? top->node : nullptr;
  }
  inherited.creaseAngle = creaseAngle;
  // The flag is read only by a shape that resolves its colour with no
  // Material in effect, and only in the exact profile (which leaves the flag
  // as the previous shape set it).
  const int flagRead =
      !inherited.tops[MaterialIndex] && ZelGetVrmlImportProfile() != ZEL_VRML_PROFILE_LENIENT;
  // Stored as 0 when it would not be read, so that states differing only in an irrelevant flag
  // compare equal.
  inherited.transparent = flagRead ? transparentFlag : 0;
  inherited.hidden = shapesHidden();
  return inherited;
}

ZelRep* QvState::findConversion(const QvNode* node, const InheritedState& inherited) const {
  const NodeRecord* record = findRecord(node);
  if (!record || !record->conversions) return nullptr;
  for (const Conversions::Entry& entry : record->conversions->entries)
    if (entry.inherited == inherited) return entry.bag;
  return nullptr;
}

void QvState::keepConversion(const QvNode* node, const InheritedState& inherited, ZelRep* bag) {
  NodeRecord* record = recordOf(node);
  // A null bag is not kept, since null is how findConversion says that nothing was found.
  if (!record || !bag) return;
  if (!record->conversions) {
    record->conversions = new (std::nothrow) Conversions;
    if (!record->conversions) return;
  }
  Conversions& kept = *record->conversions;
  for (Conversions::Entry& entry : kept.entries) {
    if (entry.inherited == inherited) {
      // Replaced in place, so each inherited state appears at most once and the order of
      // replacement is unchanged.
      entry.bag = bag;
      return;
    }
  }
  if (kept.entries.size() < static_cast<size_t>(kConversionsPerGroup)) {
    try {
      kept.entries.push_back(Conversions::Entry{inherited, bag});
    } catch (...) {
      // Out of memory: the conversion is simply not kept for reuse.
    }
    return;
  }
  // With 8 entries kept, the ninth distinct state replaces entry 0 and the tenth entry 1; after
  // entry 7 the index returns to 0.
  kept.entries[static_cast<size_t>(kept.next)] = Conversions::Entry{inherited, bag};
  kept.next = (kept.next + 1) % kConversionsPerGroup;
}
