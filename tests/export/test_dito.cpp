// The table of reps already written and the stack of matrix scales.
#include <gtest/gtest.h>

#include "export/dito.h"
#include "platform/reps.h"

TEST(DitoTable, InsertsEachRepOnce) {
  ZelRep a, b;
  ZelDitoTable table;
  EXPECT_NE(table.Insert(&a), 0);
  EXPECT_EQ(table.Insert(&a), 0);
  EXPECT_NE(table.Insert(&b), 0);
  EXPECT_EQ(table.Insert(&b), 0);
  EXPECT_EQ(table.Insert(&a), 0);
}

// Addresses that differ only in their two alignment bits share a key and are
// still told apart (the table never reads through them).
TEST(DitoTable, SameKeyDifferentReps) {
  alignas(8) static char storage[8];
  ZelRep* first = reinterpret_cast<ZelRep*>(storage);
  ZelRep* second = reinterpret_cast<ZelRep*>(storage + 1);
  EXPECT_EQ(ZelDitoTable::GetKey(first), ZelDitoTable::GetKey(second));
  EXPECT_EQ(ZelDitoTable::Compare(first, first), 0);
  EXPECT_EQ(ZelDitoTable::Compare(first, second), 1);
  ZelDitoTable table;
  EXPECT_NE(table.Insert(first), 0);
  EXPECT_NE(table.Insert(second), 0);
  EXPECT_EQ(table.Insert(second), 0);
  EXPECT_EQ(table.Insert(first), 0);
}

TEST(DitoTable, ManyReps) {
  const int kReps = 5000;  // well past the initial size
  static ZelRep reps[kReps];
  ZelDitoTable table;
  for (ZelRep& rep : reps) EXPECT_NE(table.Insert(&rep), 0);
  for (ZelRep& rep : reps) EXPECT_EQ(table.Insert(&rep), 0);
}

TEST(FloatList, PushAndPop) {
  ZelFloatList list;
  EXPECT_EQ(list.PopFloat(), 0.0f);  // empty: 0, nothing changes
  list.PushFloat(1.0f);
  list.PushFloat(-1.0f);
  EXPECT_EQ(list.PopFloat(), -1.0f);
  EXPECT_EQ(list.PopFloat(), 1.0f);
  EXPECT_EQ(list.PopFloat(), 0.0f);
  list.PushFloat(2.5f);
  EXPECT_EQ(list.PopFloat(), 2.5f);
  EXPECT_EQ(list.PopFloat(), 0.0f);
}

// Values left on the list are freed with it (the sanitizer build checks).
TEST(FloatList, DestroysRemainingNodes) {
  ZelFloatList list;
  for (int i = 0; i < 1000; ++i) list.PushFloat(static_cast<float>(i));
  for (int i = 999; i >= 500; --i) EXPECT_EQ(list.PopFloat(), static_cast<float>(i));
}
