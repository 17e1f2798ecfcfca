// System services: hash table, paths, environment, reference counting of
// containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/reps.h"
#include "platform/system.h"

#if defined(__SANITIZE_ADDRESS__)
// Exercises the services beneath the geometry classes: a hash table with caller-supplied
// callbacks, path resolution, environment lookup and the reference counting of objects. The
// lifetime tests compare a global count of live objects with its value at the start of the test,
// so objects already alive elsewhere do not matter. Their order of Release calls is part of what
// is tested, because each step relies on a container still holding its child.
#define ZEL_TEST_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested because a compiler without __has_feature could not parse the call inside a combined
// condition.
#define ZEL_TEST_WITH_ASAN 1
#endif
#endif

namespace {

// Hashes the pointed-to value, not the address, so a separate int with an equal value finds the
// same entry. The product is unsigned and wraps on overflow.
unsigned int IntKey(const void* item) { return *static_cast<const int*>(item) * 2654435761u; }
// Only equality is reported: 0 for equal, 1 otherwise, with no ordering.
int IntCompare(const void* a, const void* b) {
  return *static_cast<const int*>(a) == *static_cast<const int*>(b) ? 0 : 1;
}

TEST(HashTable, InsertFindRemoveAndGrow) {
  ZelHashTable table(IntKey, IntCompare, 2);
  // The table keeps pointers to these ints, not copies, so the array has to outlive its entries.
  static int values[1000];
  for (int i = 0; i < 1000; ++i) {
    values[i] = i;
    ASSERT_NE(table.Insert(&values[i]), 0) << i;
  }
  int duplicate = 500;
  EXPECT_EQ(table.Insert(&duplicate), 0) << "equal item present";
  EXPECT_EQ(table.Size(), 1000);
  // Returns the stored item's address, not that of the equal probe.
  EXPECT_EQ(table.Find(&duplicate), &values[500]);
  EXPECT_EQ(table.Remove(&duplicate), 1);
  EXPECT_EQ(table.Find(&duplicate), nullptr);
  EXPECT_EQ(table.Remove(&duplicate), 0);
  table.RemoveAll();
  EXPECT_EQ(table.Size(), 0);
}

TEST(RealPath, ExistingMissingAndBad) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  // The last path component may be missing, but its folder must exist. With /work/build as current
  // folder, the dotted case reads ./../build/new.wrl and resolves to /work/build/new.wrl.
  const struct {
    const char* name;
    std::string input;
    int ok;
    std::string expected;
  } cases[] = {
      {"existing folder", ".", 1, here},
      {"file not yet there", "not_yet_there.wrl", 1, here + "/not_yet_there.wrl"},
      {"missing file in a folder with dots",
       "./../" + here.substr(here.rfind('/') + 1) + "/new.wrl", 1, here + "/new.wrl"},
      {"missing folder", "/no/such/folder/file.wrl", 0, ""},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    ZelUnicodeString* result = nullptr;
    int code = ZelGetRealPath(ZelUnicodeString(c.input), &result, 0);
    if (c.ok) {
      ASSERT_EQ(code, 0) << c.name;
      ASSERT_NE(result, nullptr) << c.name;
      EXPECT_EQ(result->Str(), c.expected) << c.name;
      // On success the caller owns the string; on failure the pointer stays null and there is
      // nothing to delete.
      delete result;
    } else {
      EXPECT_LT(code, 0) << c.name;
      EXPECT_EQ(result, nullptr) << c.name;
    }
  }
}

TEST(Environment, SetAndUnset) {
  setenv("ZEL_PLATFORM_TEST_VAR", "mm", 1);
  ASSERT_NE(ZelGetEnv("ZEL_PLATFORM_TEST_VAR"), nullptr);
  EXPECT_STREQ(ZelGetEnv("ZEL_PLATFORM_TEST_VAR"), "mm");
  unsetenv("ZEL_PLATFORM_TEST_VAR");
  EXPECT_EQ(ZelGetEnv("ZEL_PLATFORM_TEST_VAR"), nullptr);
  EXPECT_EQ(ZelGetEnv(nullptr), nullptr);
}

TEST(RefCount, SharedChildLivesUntilLastBag) {
  Zel3DBagRep* a = new Zel3DBagRep;
  Zel3DBagRep* b = new Zel3DBagRep;
  ZelSurfacicRep* shared = new ZelSurfacicRep;
  a->AddChild(shared);
  b->AddChild(shared);
  // A null child still takes a slot: the count becomes 2 and index 1 returns null, just as an
  // index out of range does.
  a->AddChild(nullptr);
  EXPECT_EQ(a->GetNumberOfChildren(), 2);
  EXPECT_EQ(a->GetChild(1), nullptr);
  EXPECT_EQ(a->GetChild(7), nullptr) << "out of range";
  // Three references exist, the creator's and one per bag, so 2 remain. Releasing a leaves 1,
  // which is why shared can still be read afterwards.
  EXPECT_EQ(shared->Release(), 2u);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(shared->GetRefCount(), 1u);
  EXPECT_EQ(b->Release(), 0u);  // the leak checker proves the child went too
}

// A base object that can be copied and assigned in the open.
class Copyable : public ZelBaseUnknown {
 public:
  Copyable() = default;
  // The base must be named here, since a hand-written copy constructor would otherwise
  // default-construct it and its copy behaviour would go untested.
  Copyable(const Copyable& other) : ZelBaseUnknown(other) {}
  Copyable& operator=(const Copyable& other) {
    ZelBaseUnknown::operator=(other);
    return *this;
  }
};

TEST(LiveObjects, CountsConstructionCopiesAndDestruction) {
  const long before = ZelBaseUnknown::GetLiveObjectCount();
  {
    Copyable a;
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 1);
    Copyable b(a);
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 2) << "a copy is one more object";
    b = a;
    EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 2) << "assignment makes none";
    EXPECT_EQ(b.GetRefCount(), 1u) << "a copy carries no references of the original";
  }
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before);

  // A bag holding a surface that holds a face over a vertex buffer: four
  // objects, alive until the last reference goes, whichever order.
  Zel3DBagRep* bag = new Zel3DBagRep;
  ZelSurfacicRep* surface = new ZelSurfacicRep;
  const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(xyz, 3, nullptr, 0);
  // Indices are offsets into the float array, not vertex numbers: 0, 3 and 6 are where the three
  // vertices start.
  const int triangle[3] = {0, 3, 6};
  Zel3DFaceGP* face =
      new Zel3DFaceGP(buffer, triangle, 1, nullptr, 0, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 4);
  surface->SetVertexBuffer(buffer);
  surface->AddGeomFace(face, nullptr);
  bag->AddChild(surface);
  // Gives up the creator's references while the bag holds the surface and the surface holds the
  // face and buffer, so the count stays at four.
  face->Release();
  buffer->Release();
  surface->Release();
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before + 4) << "all held by the bag";
  bag->Release();
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before);
}

// Larger than any address space: its allocation always fails.
struct Unallocatable : public ZelBaseUnknown {
  char payload[size_t{1} << 50];
};

TEST(LiveObjects, FailedAllocationCountsNothing) {
#ifdef ZEL_TEST_WITH_ASAN
  GTEST_SKIP() << "the address sanitizer reports an impossible allocation instead of failing it";
#else
  const long before = ZelBaseUnknown::GetLiveObjectCount();
  // Expects plain new to return null instead of throwing. The constructor is then skipped, so the
  // live count must not move.
  Unallocatable* nothing = new Unallocatable;
  EXPECT_EQ(nothing, nullptr);
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before);
  delete nothing;  // null: no effect
  EXPECT_EQ(ZelBaseUnknown::GetLiveObjectCount(), before);
#endif
}

}  // namespace
