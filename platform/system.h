// System layer of the framework: reference-counted base objects, meta classes
// and the class dictionary, UTF-8 strings, environment and path lookup, and a
// small hash table.
//
// Ownership: every ZelBaseUnknown starts with one reference, held by whoever
// created it. Containers AddRef what they keep and Release it when they drop
// it; the creator Releases its own reference once it has handed the object
// over. Release() deletes the object when the count reaches zero.
// Allocation: operator new of these objects never throws; it returns null when
// memory runs out, so `new Zel...` must be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/api.h"

struct ZEL_PLATFORM_API ZelGUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
ZEL_PLATFORM_API bool operator==(const ZelGUID& a, const ZelGUID& b);
inline bool operator!=(const ZelGUID& a, const ZelGUID& b) { return !(a == b); }

class ZelMetaClass;

// Declares the meta-object statics of a class derived from ZelBaseUnknown.
#define ZEL_DECLARE_META()                 \
 public:                                   \
  static const ZelMetaClass* MetaObject(); \
  const ZelMetaClass* GetMetaObject() const override;

// Defines them: Class's meta class carries the name #Class and derives from
// Base's meta class.
#define ZEL_DEFINE_META(Class, Base, ...)                                                         \
  const ZelMetaClass* Class::MetaObject() {                                                       \
    static const ZelMetaClass meta(ZelGUID{__VA_ARGS__}, #Class, Base::MetaObject(), nullptr, 1); \
    return &meta;                                                                                 \
  }                                                                                               \
  const ZelMetaClass* Class::GetMetaObject() const { return MetaObject(); }

class ZEL_PLATFORM_API ZelBaseUnknown {
 public:
  ZelBaseUnknown();
  virtual ~ZelBaseUnknown();

  virtual unsigned long AddRef();
  // Drops one reference; deletes the object at zero. Returns the new count.
  // Objects whose last reference goes while another object is being
  // destroyed on this thread are deleted after it, one after the other, so
  // releasing a graph of any depth never nests destructors.
  virtual unsigned long Release();
  unsigned long GetRefCount() const { return refCount_; }
  // The number of ZelBaseUnknown objects alive now (constructed, copies
  // included, and not yet destroyed). An allocation that fails constructs
  // nothing and counts nothing. Tests compare it before and after a piece of
  // work to show that everything made was released.
  static long GetLiveObjectCount();

  static const ZelMetaClass* MetaObject();
  virtual const ZelMetaClass* GetMetaObject() const;
  // Non-zero when this object's class is `meta` or derives from it.
  int IsAKindOf(const ZelMetaClass* meta) const;

  // Never throws: null when memory runs out.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete[](void* p) noexcept;

 protected:
  // Copies carry no references of the original.
  ZelBaseUnknown(const ZelBaseUnknown&);
  // Assignment keeps this object's references (and counts no new object).
  ZelBaseUnknown& operator=(const ZelBaseUnknown&) { return *this; }

 private:
  // Deletes the object now, or after the object being destroyed.
  static void Destroy(ZelBaseUnknown* object);
  union {
    unsigned long refCount_;
    ZelBaseUnknown* nextToDestroy_;  // while waiting to be deleted
  };
};

// Describes one class: identifier, name, bases and kind.
class ZEL_PLATFORM_API ZelMetaClass {
 public:
  ZelMetaClass(const ZelGUID& iid, const char* className, const ZelMetaClass* base,
               const ZelMetaClass* secondBase, int classKind);
  ZelMetaClass(const ZelMetaClass&) = delete;
  ZelMetaClass& operator=(const ZelMetaClass&) = delete;

  const ZelGUID& GetIID() const { return iid_; }
  const char* GetClassName() const { return className_; }
  const ZelMetaClass* GetBase() const { return base_; }
  const ZelMetaClass* GetSecondBase() const { return secondBase_; }
  int GetClassKind() const { return classKind_; }
  // Non-zero when this class is `other` or derives from it (through either base).
  int IsAKindOf(const ZelMetaClass* other) const;
  void SetFWname(const char* frameworkName);
  const char* GetFWname() const { return fwName_.c_str(); }

 private:
  ZelGUID iid_;
  const char* className_;
  const ZelMetaClass* base_;
  const ZelMetaClass* secondBase_;
  int classKind_;
  std::string fwName_;
};

// Class identifier under which meta classes are entered in the dictionary.
extern ZEL_PLATFORM_API const ZelGUID CLSID_ZelMetaClass;

// The framework dictionary: identifier -> meta object. AddDictionary returns 1
// when the entry was added, 0 when the identifier was already present (the
// entry is then replaced).
ZEL_PLATFORM_API int AddDictionary(const ZelGUID& iid, const ZelGUID& clsid, const char* entryName,
                                   const ZelMetaClass* meta);
// The meta object entered under `iid`, or null.
ZEL_PLATFORM_API const ZelMetaClass* ZelFindInDictionary(const ZelGUID& iid);
// Removes the entry; nothing when absent.
ZEL_PLATFORM_API void ZelRemoveFromDictionary(const ZelGUID& iid);

// A static object of this type enters `iid` with the meta object returned by
// `metaFunction` when the module loads, and removes it when the module unloads.
class ZEL_PLATFORM_API ZelFillDictionary {
 public:
  ZelFillDictionary(const ZelGUID& iid, const ZelMetaClass* (*metaFunction)());
  ~ZelFillDictionary();
  ZelFillDictionary(const ZelFillDictionary&) = delete;
  ZelFillDictionary& operator=(const ZelFillDictionary&) = delete;

 private:
  ZelGUID iid_;
};

// A UTF-8 text.
class ZEL_PLATFORM_API ZelUnicodeString {
 public:
  ZelUnicodeString() = default;
  ZelUnicodeString(const char* utf8) : text_(utf8 ? utf8 : "") {}  // NOLINT: implicit on purpose
  ZelUnicodeString(const std::string& utf8) : text_(utf8) {}       // NOLINT
  // The UTF-8 bytes, NUL-terminated, valid while the string lives unchanged.
  const char* ConvertToChar() const { return text_.c_str(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  int IsEmpty() const { return text_.empty(); }
  const std::string& Str() const { return text_; }
  bool operator==(const ZelUnicodeString& o) const { return text_ == o.text_; }

 private:
  std::string text_;
};

// The value of an environment variable, or null when it is not set.
ZEL_PLATFORM_API const char* ZelGetEnv(const char* name);

// Resolves `name` to an absolute path without symbolic links. For a file that
// does not exist yet, its folder is resolved and the last component appended.
// Returns 0 and a new string in *result (the caller deletes it), or a negative
// code with *result untouched when the path cannot be resolved.
ZEL_PLATFORM_API int ZelGetRealPath(const ZelUnicodeString& name, ZelUnicodeString** result,
                                    int flags);

// Base of the framework's collections.
class ZEL_PLATFORM_API ZelCollecRoot {
 public:
  virtual ~ZelCollecRoot();
  virtual int Size() const = 0;
};

// Open hash set of untyped items with caller-given key and comparison
// functions. Items are not owned. Grows as needed.
class ZEL_PLATFORM_API ZelHashTable : public ZelCollecRoot {
 public:
  typedef unsigned int (*KeyFunction)(const void* item);
  // 0 when the two items are equal.
  typedef int (*CompareFunction)(const void* a, const void* b);

  ZelHashTable(KeyFunction key, CompareFunction compare, int initialSize);
  ~ZelHashTable() override;
  ZelHashTable(const ZelHashTable&) = delete;
  ZelHashTable& operator=(const ZelHashTable&) = delete;

  // 0 when an equal item is already present (nothing changes); otherwise
  // stores the item and returns non-zero.
  int Insert(void* item);
  // The stored item equal to `item`, or null.
  void* Find(const void* item) const;
  // 1 when an equal item was removed.
  int Remove(const void* item);
  void RemoveAll();
  int Size() const override { return count_; }

 private:
  struct Node;
  void Grow();
  KeyFunction key_;
  CompareFunction compare_;
  Node** buckets_ = nullptr;
  int bucketCount_ = 0;
  int count_ = 0;
};
