// ZelDitoTable and ZelFloatList: the writer's table of reps already written
// and its stack of matrix scales.
//
// Usage:
//   ZelDitoTable written;
//   if (written.Insert(rep)) { /* first time: DEF */ } else { /* USE */ }
//   ZelFloatList scales;
//   scales.PushFloat(-1.0f); float s = scales.PopFloat();  // -1
//
// Ownership: the table stores rep addresses without references; reps are
// compared by identity. The list owns its nodes. PopFloat on an empty list
// returns 0 and changes nothing; when memory runs out Insert and PushFloat
// store nothing (Insert then reports the rep as new each time, so that a
// writer never references a name it did not define).
#pragma once

#include "platform/api.h"

#include <cstdint>

class ZelHashTable;
class ZelRep;

class ZEL_VRML_API ZelDitoTable {
 public:
  static constexpr int kInitialSize = 300;

  ZelDitoTable();
  virtual ~ZelDitoTable();
  ZelDitoTable(const ZelDitoTable&) = delete;
  ZelDitoTable& operator=(const ZelDitoTable&) = delete;

  // The rep's address without its two alignment bits, as 32 bits.
  static unsigned int GetKey(const void* rep);
  // 0 when a and b are the same rep, 1 otherwise.
  static int Compare(const void* a, const void* b);

  // Non-zero when the rep was not in the table and has been added; 0 when it
  // was already there.
  int Insert(ZelRep* rep);

 private:
  ZelHashTable* table;
};

class ZEL_VRML_API ZelFloatList {
 public:
  ZelFloatList();
  virtual ~ZelFloatList();
  ZelFloatList(const ZelFloatList&) = delete;
  ZelFloatList& operator=(const ZelFloatList&) = delete;

  void PushFloat(float value);
  // Removes and returns the most recent value; 0 on an empty list.
  float PopFloat();

 private:
  explicit ZelFloatList(float value);

  // Each node is itself a ZelFloatList; the list object heads its own chain.
  ZelFloatList* next;
  float value;
  ZelFloatList* last;
  ZelFloatList* previous;
};
