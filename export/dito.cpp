// The writer's table of reps already written and its stack of matrix scales.
#include "export/dito.h"

#include <new>

#include "platform/system.h"

namespace {
// Rep objects are at least 4-byte aligned: the two low address bits carry
// nothing and are dropped from the key.
constexpr unsigned kAlignmentBits = 2;
}  // namespace

ZelDitoTable::ZelDitoTable()
    : table(new (std::nothrow)
                ZelHashTable(&ZelDitoTable::GetKey, &ZelDitoTable::Compare, kInitialSize)) {}

ZelDitoTable::~ZelDitoTable() { delete table; }

unsigned int ZelDitoTable::GetKey(const void* rep) {
  return static_cast<unsigned int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rep)) >>
                                   kAlignmentBits);
}

int ZelDitoTable::Compare(const void* a, const void* b) { return a == b ? 0 : 1; }

int ZelDitoTable::Insert(ZelRep* rep) {
  // Without memory for the table (or a new entry) the rep cannot be
  // remembered: it is reported as new, so that the writer defines it again
  // rather than referencing a name that was never defined.
  if (!table) return 1;
  if (table->Insert(rep)) return 1;
  return table->Find(rep) ? 0 : 1;
}

ZelFloatList::ZelFloatList() : next(nullptr), value(0.0f), last(this), previous(this) {}

ZelFloatList::ZelFloatList(float v) : next(nullptr), value(v), last(this), previous(this) {}

ZelFloatList::~ZelFloatList() {
  // Only the head owns the chain; nodes are unlinked before they are deleted.
  ZelFloatList* node = next;
  next = nullptr;
  while (node) {
    ZelFloatList* following = node->next;
    node->next = nullptr;
    delete node;
    node = following;
  }
}

void ZelFloatList::PushFloat(float v) {
  ZelFloatList* node = new (std::nothrow) ZelFloatList(v);
  if (!node) return;
  node->previous = last;
  last->next = node;
  last = node;
}

float ZelFloatList::PopFloat() {
  if (last == this) return 0.0f;
  ZelFloatList* node = last;
  float v = node->value;
  last = node->previous;
  last->next = nullptr;
  node->next = nullptr;
  delete node;
  return v;
}
