// Strings, interned names, dictionaries and pointer lists of the VRML parser.
//
// QvString   growable NUL-terminated string; texts up to 30 characters live in
//            an inline buffer, longer ones in a heap block of exactly the size
//            needed. The object owns its storage.
// QvName     handle to a text interned in the process-wide name table; equal
//            texts give the same entry, so names compare by identity. Names
//            stay valid until the library is unloaded.
// QvDict     chained hash dictionary from an unsigned key to an untyped pointer;
//            it never owns the values. Keys for names come from QvName::key().
// QvPointerList  growable array of untyped pointers; owns the array only.
//
// None of these types reports errors; they accept any text, including bytes
// above 127.
#ifndef ZELVRML_PARSER_NAMES_H
#define ZELVRML_PARSER_NAMES_H

#include <cstddef>
#include <cstdint>

#include "platform/api.h"

class ZEL_VRML_API QvString {
 public:
  QvString();
  QvString(const char* s);
  QvString(const QvString& s);
  ~QvString();

  QvString& operator=(const char* s);
  QvString& operator=(const QvString& s);
  QvString& operator+=(const char* s);

  // Empties the string; a heap block is released when releaseHeap is non-zero.
  void makeEmpty(int releaseHeap = 1);

  const char* getString() const { return text; }
  int getLength() const;
  int operator!() const { return text[0] == '\0'; }

  uint32_t hash() const { return hash(text); }
  // Name hash: each character (signed) shifted by 0, 5, 10, ... (wrapping
  // above 24) and XORed together. hash("abc") == 98337.
  static uint32_t hash(const char* s);

  // Inline buffer size; texts whose length plus one is below it stay inline.
  static constexpr int kInlineSize = 32;

 private:
  void expand(int n);

  char* text;
  int heapSize;
  char inlineBuffer[kInlineSize];
};

ZEL_VRML_API int operator==(const QvString& s, const char* t);
ZEL_VRML_API int operator!=(const QvString& s, const char* t);

struct QvNameChunk;

// One interned text. Entries are created only by insert and never move.
// The table starts with 1999 buckets and grows (about doubling) when it holds
// more than four names per bucket. Buckets are chosen by a keyed strong hash
// of the text (SipHash with a key drawn per process), not by hashCode, so
// that no set of texts, however chosen, shares a bucket more than chance
// allows: interning stays linear in the total length of the names.
class ZEL_VRML_API QvNameEntry {
 public:
  // Sets up the table (1999 buckets) on first use.
  ZEL_VRML_LOCAL static void initClass();
  // The one entry for the text, created when needed.
  static const QvNameEntry* insert(const char* s);
  // Releases the table, its entries and the interned texts (library unload).
  ZEL_VRML_LOCAL static void releaseAll();
  // Copies every name interned so far (the catalogue's type, field and
  // choice names, the syntax's words) into a fixed table that insert looks
  // in first, without the table's lock. Called once, after the node tables
  // are built; later calls do nothing.
  ZEL_VRML_LOCAL static void freezeKeywords();

  int isEmpty() const { return text[0] == '\0'; }
  int isEqual(const char* s) const;

  const char* text;
  uint32_t hashCode;  // QvString::hash(text)
  const QvNameEntry* nextInBucket;
  uint64_t bucketHash;  // the strong hash that picks the bucket

  // Keyed strong hash of n bytes, as used for the name table's buckets.
  static uint64_t strongHash(const char* s, size_t n);
  // 1 when an allocation for the table failed on this thread since the last
  // call (insert then returned the empty name for the text it could not
  // store); clears it.
  static int takeAllocationFailure();

  ZEL_VRML_LOCAL static const QvNameEntry** nameTable;
  ZEL_VRML_LOCAL static int nameTableSize;
  ZEL_VRML_LOCAL static QvNameChunk* chunk;

  static constexpr int kTableSize = 1999;  // initial bucket count
  static constexpr int kChunkSize = 4000;

 private:
  QvNameEntry(const char* s, uint32_t h, const QvNameEntry* next, uint64_t strong)
      : text(s), hashCode(h), nextInBucket(next), bucketHash(strong) {}

  ZEL_VRML_LOCAL static const QvNameEntry* emptyEntry();
  ZEL_VRML_LOCAL static const QvNameEntry* failedInsert();
  ZEL_VRML_LOCAL static const QvNameEntry* insertLocked(const char* s);
  ZEL_VRML_LOCAL static thread_local int outOfMemory;
};

struct QvNameChunk {
  char bytes[QvNameEntry::kChunkSize];
  char* freeSpot;
  int spaceLeft;
  QvNameChunk* previousChunk;
};

class ZEL_VRML_API QvName {
 public:
  // The empty name.
  QvName();
  QvName(const char* s) : entry(QvNameEntry::insert(s)) {}
  QvName(const QvString& s) : entry(QvNameEntry::insert(s.getString())) {}

  const char* getString() const { return entry->text; }
  int getLength() const;
  int operator!() const { return entry->isEmpty(); }

  // The dictionary key of this name: the address of its interned text.
  unsigned long key() const {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry->text));
  }
  const QvNameEntry* getEntry() const { return entry; }

  static int isIdentStartChar(char c);
  static int isIdentChar(char c);
  static int isNodeNameStartChar(char c);
  static int isNodeNameChar(char c);

  friend int operator==(const QvName& a, const QvName& b) { return a.entry == b.entry; }
  friend int operator!=(const QvName& a, const QvName& b) { return a.entry != b.entry; }

 private:
  const QvNameEntry* entry;
};

ZEL_VRML_API int operator==(const QvName& n, const char* s);
ZEL_VRML_API int operator!=(const QvName& n, const char* s);

struct QvDictEntry {
  unsigned long key;
  void* value;
  QvDictEntry* nextInBucket;
};

// The bucket array starts with the given count and grows (about doubling)
// when there are more than kMaxLoad entries per bucket, so that finds stay
// short however many names a file defines. A key's bucket comes from a keyed
// mix of the key, so keys that share a remainder do not share a bucket;
// entries of one bucket keep the order in which they were entered.
class ZEL_VRML_API QvDict {
 public:
  static constexpr int kDefaultBuckets = 251;
  static constexpr int kMaxLoad = 4;

  explicit QvDict(int entries = kDefaultBuckets);
  ~QvDict();
  QvDict(const QvDict&) = delete;
  QvDict& operator=(const QvDict&) = delete;

  // 1 when a new entry was made; 0 when the key was present (value replaced);
  // -1 when memory ran out (nothing entered).
  int enter(unsigned long key, void* value);
  // 1 and the value, or 0 with value null.
  int find(unsigned long key, void*& value) const;
  // Releases every entry (not the values).
  void clear();

  // Calls f(key, value, data) for every entry, bucket by bucket.
  void applyToAll(void (*f)(unsigned long key, void* value, void* data), void* data) const;
  int getNumEntries() const { return entryCount; }
  int getNumBuckets() const { return bucketCount; }
  // Entries in the fullest bucket (how well the keys spread).
  int getLongestChain() const;

 private:
  ZEL_VRML_LOCAL QvDictEntry*& findEntry(unsigned long key) const;
  ZEL_VRML_LOCAL void grow();

  int bucketCount;
  QvDictEntry** buckets;
  int entryCount;
};

class ZEL_VRML_API QvPointerList {
 public:
  QvPointerList() : items(nullptr), count(0), capacity(0) {}
  virtual ~QvPointerList();
  QvPointerList(const QvPointerList&) = delete;
  QvPointerList& operator=(const QvPointerList&) = delete;

  void append(void* p) {
    if (count + 1 > capacity) grow(count + 1);
    items[count++] = p;
  }
  int find(const void* p) const;
  void remove(int i);
  void* operator[](int i) const { return items[i]; }
  // Replaces the item at i (i below the count).
  void set(int i, void* p) { items[i] = p; }
  // Drops the items from index n on; the capacity is unchanged.
  void truncate(int n) {
    if (n >= 0 && n < count) count = n;
  }
  int getLength() const { return count; }
  int getCapacity() const { return capacity; }

 protected:
  void grow(int n);

  void** items;
  int count;
  int capacity;
};

#endif  // ZELVRML_PARSER_NAMES_H
