// System layer: reference counting, meta classes, the class dictionary,
// environment and path lookup, and the hash table.
#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

// Keeps the lifetime and class identity of reference-counted objects. An object starts with one
// reference; the Release that drops the last one hands it to Destroy, which deletes it at once or
// queues it on the current thread. Class descriptions point to their bases, so kind tests follow
// pointers, and a mutex-guarded map that ZelFillDictionary objects fill and empty finds those
// descriptions by identifier. Path resolution and the chained hash table stand apart and share no
// state with the rest.
bool operator==(const ZelGUID& a, const ZelGUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// ---------------------------------------------------------------------------
// ZelBaseUnknown

namespace {
// Objects alive now. Relaxed atomic steps: one uncontended add per
// construction and destruction, correct should objects ever be made on
// several threads.
std::atomic<long> gLiveObjects{0};

// Objects waiting to be deleted on this thread (linked through their own
// nextToDestroy_), and whether a deletion is running here.
thread_local ZelBaseUnknown* tToDestroy = nullptr;
thread_local bool tDestroying = false;
}  // namespace

ZelBaseUnknown::ZelBaseUnknown() : refCount_(1) {
  gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}
ZelBaseUnknown::ZelBaseUnknown(const ZelBaseUnknown&) : refCount_(1) {
  gLiveObjects.fetch_add(1, std::memory_order_relaxed);
}
ZelBaseUnknown::~ZelBaseUnknown() { gLiveObjects.fetch_sub(1, std::memory_order_relaxed); }

long ZelBaseUnknown::GetLiveObjectCount() { return gLiveObjects.load(std::memory_order_relaxed); }

unsigned long ZelBaseUnknown::AddRef() { return ++refCount_; }

unsigned long ZelBaseUnknown::Release() {
  if (refCount_ == 0) return 0;  // already being destroyed
  // The new count is kept in a local because Destroy may free this object, after which refCount_
  // can no longer be read.
  unsigned long left = --refCount_;
  if (left == 0) Destroy(this);
  return left;
}

// Example: A holds the last reference to B, and B the last to C. Deleting A queues B; the loop
// then deletes B, whose destructor queues C, and the next pass deletes C. No destructor runs
// inside another.
void ZelBaseUnknown::Destroy(ZelBaseUnknown* object) {
  if (tDestroying) {
    // Inside another object's destructor: later, so that a chain of
    // containers is deleted one after the other and not one inside the other.
    object->nextToDestroy_ = tToDestroy;
    tToDestroy = object;
    return;
  }
  tDestroying = true;
  delete object;
  // The head is read afresh on each pass because the delete below can push further objects. The
  // list is last in, first out.
  while (tToDestroy) {
    ZelBaseUnknown* next = tToDestroy;
    // Unlink first: nextToDestroy_ shares its storage with refCount_, so the next line wipes the
    // link. The zero makes a Release on this object during its own destructor return early instead
    // of destroying it twice.
    tToDestroy = next->nextToDestroy_;
    next->refCount_ = 0;  // being destroyed
    delete next;
  }
  tDestroying = false;
}

const ZelMetaClass* ZelBaseUnknown::MetaObject() {
  // One static instance per class lets IsAKindOf compare addresses instead of identifiers. The
  // null bases end each walk that reaches this root.
  static const ZelMetaClass meta(ZelGUID{0x5a454c00u, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}},
                                 "ZelBaseUnknown", nullptr, nullptr, 0);
  return &meta;
}

const ZelMetaClass* ZelBaseUnknown::GetMetaObject() const { return MetaObject(); }

int ZelBaseUnknown::IsAKindOf(const ZelMetaClass* meta) const {
  // GetMetaObject is virtual, so the test starts from the object's actual class, not the static
  // type of the pointer.
  const ZelMetaClass* mine = GetMetaObject();
  return mine && meta ? mine->IsAKindOf(meta) : 0;
}

void* ZelBaseUnknown::operator new(std::size_t size) noexcept {
  // malloc(0) may return null, which callers would take for exhausted memory, so at least one byte
  // is requested. Because this operator is noexcept, a null result makes the new expression yield
  // null without running the constructor.
  return std::malloc(size ? size : 1);
}
void ZelBaseUnknown::operator delete(void* p) noexcept { std::free(p); }
void* ZelBaseUnknown::operator new[](std::size_t size) noexcept {
  return std::malloc(size ? size : 1);
}
void ZelBaseUnknown::operator delete[](void* p) noexcept { std::free(p); }

// ---------------------------------------------------------------------------
// ZelMetaClass

ZelMetaClass::ZelMetaClass(const ZelGUID& iid, const char* className, const ZelMetaClass* base,
                           const ZelMetaClass* secondBase, int classKind)
    : iid_(iid),
      className_(className ? className : ""),
      base_(base),
      secondBase_(secondBase),
      classKind_(classKind) {}

int ZelMetaClass::IsAKindOf(const ZelMetaClass* other) const {
  if (!other) return 0;
  // Walk the primary chain iteratively; second bases are followed recursively
  // (they are rare and shallow).
  for (const ZelMetaClass* m = this; m; m = m->base_) {
    if (m == other) return 1;
    if (m->secondBase_ && m->secondBase_->IsAKindOf(other)) return 1;
  }
  return 0;
}

void ZelMetaClass::SetFWname(const char* frameworkName) {
  fwName_ = frameworkName ? frameworkName : "";
}

// ---------------------------------------------------------------------------
// The class dictionary

const ZelGUID CLSID_ZelMetaClass = {0x5a454c00u, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// Orders field by field, data1 first and the bytes of data4 last. Two identifiers are equivalent
// here exactly when operator== finds them equal, so the map holds one entry per identifier.
struct GuidLess {
  bool operator()(const ZelGUID& a, const ZelGUID& b) const {
    if (a.data1 != b.data1) return a.data1 < b.data1;
    if (a.data2 != b.data2) return a.data2 < b.data2;
    if (a.data3 != b.data3) return a.data3 < b.data3;
    return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
  }
};

struct DictionaryEntry {
  ZelGUID clsid;
  std::string name;
  const ZelMetaClass* meta;
};

typedef std::map<ZelGUID, DictionaryEntry, GuidLess> Dictionary;

// Built on first use, so static ZelFillDictionary objects in other modules can register whatever
// the initialisation order. As it is complete before their constructors finish, it is also
// destroyed after them, and their destructors can still erase from it.
Dictionary& TheDictionary() {
  static Dictionary dictionary;
  return dictionary;
}

// Classes may be entered or removed (a module loaded) while other threads
// look them up.
std::shared_mutex& DictionaryMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

}  // namespace

int AddDictionary(const ZelGUID& iid, const ZelGUID& clsid, const char* entryName,
                  const ZelMetaClass* meta) {
  std::unique_lock<std::shared_mutex> lock(DictionaryMutex());
  Dictionary& d = TheDictionary();
  DictionaryEntry entry{clsid, entryName ? entryName : "", meta};
  auto found = d.find(iid);
  if (found != d.end()) {
    found->second = entry;
    return 0;
  }
  d.emplace(iid, entry);
  return 1;
}

// The shared lock lets lookups run side by side but covers only the map; the returned meta object
// is used after the lock is gone. Null also comes back for an entry that was registered with a
// null meta object.
const ZelMetaClass* ZelFindInDictionary(const ZelGUID& iid) {
  std::shared_lock<std::shared_mutex> lock(DictionaryMutex());
  const Dictionary& d = TheDictionary();
  auto found = d.find(iid);
  return found == d.end() ? nullptr : found->second.meta;
}

void ZelRemoveFromDictionary(const ZelGUID& iid) {
  std::unique_lock<std::shared_mutex> lock(DictionaryMutex());
  TheDictionary().erase(iid);
}

ZelFillDictionary::ZelFillDictionary(const ZelGUID& iid, const ZelMetaClass* (*metaFunction)())
    : iid_(iid) {
  // The meta object is obtained before AddDictionary takes the exclusive lock, so metaFunction
  // runs without it held.
  const ZelMetaClass* meta = metaFunction ? metaFunction() : nullptr;
  AddDictionary(iid, CLSID_ZelMetaClass, meta ? meta->GetClassName() : "", meta);
}

ZelFillDictionary::~ZelFillDictionary() { ZelRemoveFromDictionary(iid_); }

// ---------------------------------------------------------------------------
// Environment and paths

const char* ZelGetEnv(const char* name) {
  if (!name || !*name) return nullptr;
  return std::getenv(name);
}

namespace {

constexpr int kPathNotResolved = -1;
constexpr int kPathNoMemory = -2;

// realpath() into a std::string; false when the path cannot be resolved.
bool ResolveExisting(const std::string& path, std::string& out) {
  // With a null buffer realpath allocates the result, which must go back through free. On failure
  // errno is left as realpath set it, and ZelGetRealPath reads it.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

}  // namespace

int ZelGetRealPath(const ZelUnicodeString& name, ZelUnicodeString** result, int /*flags*/) {
  if (!result) return kPathNotResolved;
  const std::string& path = name.Str();
  if (path.empty()) return kPathNotResolved;

  std::string resolved;
  if (!ResolveExisting(path, resolved)) {
    // Only a missing path gets the second attempt; other errors, such as denied access, fail here.
    // "/tmp/new.wrl" splits into "/tmp" and "new.wrl", and the folder itself must exist.
    if (errno != ENOENT) return kPathNotResolved;
    // A file that does not exist yet: resolve its folder, keep its name.
    std::string folder, leaf;
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      folder = ".";
      leaf = path;
    } else {
      // For "/new.wrl" the slash is at 0 and substr would give an empty folder, so the root is
      // named explicitly.
      folder = slash == 0 ? "/" : path.substr(0, slash);
      leaf = path.substr(slash + 1);
    }
    // A trailing slash leaves an empty leaf, and "." or ".." appended as text would leave the
    // result unresolved.
    if (leaf.empty() || leaf == "." || leaf == "..") return kPathNotResolved;
    if (!ResolveExisting(folder, resolved)) return kPathNotResolved;
    // The root resolves to "/", which already ends in a slash; adding another would give
    // "//new.wrl".
    if (resolved.empty() || resolved.back() != '/') resolved += '/';
    resolved += leaf;
  }
  ZelUnicodeString* out = new (std::nothrow) ZelUnicodeString(resolved);
  if (!out) return kPathNoMemory;
  *result = out;
  return 0;
}

// ---------------------------------------------------------------------------
// Hash table

ZelCollecRoot::~ZelCollecRoot() = default;

struct ZelHashTable::Node {
  void* item;
  unsigned int key;
  Node* next;
};

namespace {
constexpr int kMinimumBuckets = 8;
}

ZelHashTable::ZelHashTable(KeyFunction key, CompareFunction compare, int initialSize)
    : key_(key), compare_(compare) {
  // Bucket counts stay powers of two so that masking with size - 1 picks a slot. An initialSize of
  // 20 gives 32; zero or a negative value gives 8.
  int size = kMinimumBuckets;
  while (size < initialSize && size < (INT_MAX / 4)) size *= 2;
  buckets_ = new (std::nothrow) Node*[size]();
  bucketCount_ = buckets_ ? size : 0;
}

ZelHashTable::~ZelHashTable() {
  RemoveAll();
  delete[] buckets_;
}

void ZelHashTable::Grow() {
  if (bucketCount_ > INT_MAX / 4) return;
  // A count of zero means the constructor's allocation failed, so this is also where the table
  // gets a second chance at memory.
  int size = bucketCount_ ? bucketCount_ * 2 : kMinimumBuckets;
  Node** grown = new (std::nothrow) Node*[size]();
  if (!grown) return;  // keep working with longer chains
  for (int b = 0; b < bucketCount_; ++b) {
    Node* n = buckets_[b];
    while (n) {
      Node* next = n->next;
      // Nodes are relinked using the stored key, without calling key_ or allocating. Key 13 sits
      // in slot 5 of 8 buckets and moves to slot 13 of 16.
      unsigned slot = n->key & static_cast<unsigned>(size - 1);
      n->next = grown[slot];
      grown[slot] = n;
      n = next;
    }
  }
  delete[] buckets_;
  buckets_ = grown;
  bucketCount_ = size;
}

int ZelHashTable::Insert(void* item) {
  if (!key_ || !compare_) return 0;
  if (Find(item)) return 0;
  // Growing comes before the slot is computed, since the mask depends on bucketCount_. With 8
  // buckets the ninth item triggers it.
  if (count_ >= bucketCount_) Grow();
  if (!bucketCount_) return 0;
  Node* n = new (std::nothrow) Node;
  if (!n) return 0;
  n->item = item;
  n->key = key_(item);
  unsigned slot = n->key & static_cast<unsigned>(bucketCount_ - 1);
  n->next = buckets_[slot];
  buckets_[slot] = n;
  ++count_;
  return 1;
}

void* ZelHashTable::Find(const void* item) const {
  if (!bucketCount_ || !key_ || !compare_) return nullptr;
  unsigned key = key_(item);
  for (Node* n = buckets_[key & static_cast<unsigned>(bucketCount_ - 1)]; n; n = n->next) {
    // Comparing the stored keys first spares compare_ calls on items that merely share a bucket.
    if (n->key == key && compare_(n->item, item) == 0) return n->item;
  }
  return nullptr;
}

int ZelHashTable::Remove(const void* item) {
  if (!bucketCount_ || !key_ || !compare_) return 0;
  unsigned key = key_(item);
  // link addresses the pointer that leads to the current node, be it the bucket head or a previous
  // next, so unlinking needs no special case for the first node.
  Node** link = &buckets_[key & static_cast<unsigned>(bucketCount_ - 1)];
  while (*link) {
    Node* n = *link;
    if (n->key == key && compare_(n->item, item) == 0) {
      *link = n->next;
      delete n;
      --count_;
      return 1;
    }
    link = &n->next;
  }
  return 0;
}

// Frees the nodes but not the items, and keeps the bucket array at its grown size for reuse.
void ZelHashTable::RemoveAll() {
  for (int b = 0; b < bucketCount_; ++b) {
    Node* n = buckets_[b];
    while (n) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    buckets_[b] = nullptr;
  }
  count_ = 0;
}
