// Traversal state: the 13 stacks of property entries and the depth rule.
#include "import/state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr unsigned long kFirstConvertedCapacity = 64;

unsigned long slotOf(const QvNode* node, unsigned long capacity) {
  // Fibonacci hashing of the address; nodes are at least 8-byte aligned.
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 3;
  return static_cast<unsigned long>((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

}  // namespace

const char* const QvElement::nodeTypeName[QvElement::kNumNodeTypes] = {
    "Unknown",       "OrthographicCamera", "PerspectiveCamera", "DirectionalLight",
    "PointLight",    "SpotLight",          "NoOpTransform",     "MatrixTransform",
    "Rotation",      "Scale",              "Transform",         "Translation"};

const char* const QvState::stackNames[QvState::kNumStacks] = {
    "Camera",     "Coordinate3", "FontStyle",              "Light",
    "MaterialBinding", "Material", "NormalBinding",        "Normal",
    "ShapeHints", "Texture2",    "Texture2Transformation", "TextureCoordinate2",
    "Transformation"};

QvElement::QvElement(QvNode* recordedNode, int nodeKind)
    : depth(-1), next(nullptr), node(recordedNode), kind(nodeKind) {}

QvElement::~QvElement() {
  node = nullptr;
  next = nullptr;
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
  std::free(converted_);
  converted_ = nullptr;
}

QvElement* QvState::addElement(int stackIndex, QvElement* element) {
  if (!element) return nullptr;
  if (!stacks || stackIndex < 0 || stackIndex >= kNumStacks) {
    delete element;
    return nullptr;
  }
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
  --depth;
  if (!stacks) return;
  for (int i = 0; i < kNumStacks; ++i) {
    while (stacks[i] && stacks[i]->depth > depth) popElement(i);
  }
}

void QvState::popElement(int stackIndex) {
  if (!stacks || stackIndex < 0 || stackIndex >= kNumStacks) return;
  QvElement* top = stacks[stackIndex];
  if (!top) return;
  stacks[stackIndex] = top->next;
  delete top;
}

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

int QvState::growConverted() {
  const unsigned long capacity = convertedCapacity_ ? 2 * convertedCapacity_ : kFirstConvertedCapacity;
  const QvNode** slots = static_cast<const QvNode**>(std::calloc(capacity, sizeof(const QvNode*)));
  if (!slots) return 0;
  for (unsigned long i = 0; i < convertedCapacity_; ++i) {
    const QvNode* node = converted_[i];
    if (!node) continue;
    unsigned long slot = slotOf(node, capacity);
    while (slots[slot]) slot = (slot + 1) & (capacity - 1);
    slots[slot] = node;
  }
  std::free(converted_);
  converted_ = slots;
  convertedCapacity_ = capacity;
  return 1;
}

int QvState::noteConversion(const QvNode* node) {
  if (!node) return 1;
  // Kept at most half full, so that a probe always ends at a free slot.
  if (2 * (convertedCount_ + 1) > convertedCapacity_ && !growConverted()) return 1;
  unsigned long slot = slotOf(node, convertedCapacity_);
  while (converted_[slot]) {
    if (converted_[slot] == node) return 1;
    slot = (slot + 1) & (convertedCapacity_ - 1);
  }
  converted_[slot] = node;
  ++convertedCount_;
  return 0;
}
