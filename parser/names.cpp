// QvString, the interned name table, QvDict and QvPointerList.
#include "parser/names.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "parser/chars.h"
#include "parser/node.h"

// ---------------------------------------------------------------- QvString

QvString::QvString() : text(inlineBuffer), heapSize(0) { inlineBuffer[0] = '\0'; }

QvString::QvString(const char* s) : text(inlineBuffer), heapSize(0) {
  inlineBuffer[0] = '\0';
  *this = s;
}

QvString::QvString(const QvString& s) : text(inlineBuffer), heapSize(0) {
  inlineBuffer[0] = '\0';
  *this = s.text;
}

QvString::~QvString() {
  if (text != inlineBuffer) delete[] text;
}

int QvString::getLength() const { return static_cast<int>(std::strlen(text)); }

void QvString::makeEmpty(int releaseHeap) {
  if (text != inlineBuffer) {
    if (!releaseHeap) {
      text[0] = '\0';
      return;
    }
    delete[] text;
    text = inlineBuffer;
    heapSize = 0;
  }
  inlineBuffer[0] = '\0';
}

QvString& QvString::operator=(const QvString& s) { return *this = s.text; }

QvString& QvString::operator=(const char* s) {
  if (s == nullptr) s = "";
  // A text inside our own storage would be overwritten while copied.
  const bool inInline = s >= inlineBuffer && s < inlineBuffer + kInlineSize;
  const bool inHeap = text != inlineBuffer && s >= text && s < text + heapSize;
  if (inInline || inHeap) {
    QvString copy(s);
    return *this = copy.text;
  }
  const size_t size = std::strlen(s) + 1;
  if (size < static_cast<size_t>(kInlineSize)) {
    if (text != inlineBuffer) delete[] text;
    text = inlineBuffer;
    heapSize = 0;
  } else if (text == inlineBuffer || static_cast<size_t>(heapSize) < size) {
    char* block = size <= static_cast<size_t>(INT_MAX) ? new (std::nothrow) char[size] : nullptr;
    if (block == nullptr) {
      // Out of memory: the string becomes empty (callers that need the
      // text compare lengths).
      makeEmpty(1);
      return *this;
    }
    if (text != inlineBuffer) delete[] text;
    text = block;
    heapSize = static_cast<int>(size);
  }
  std::memcpy(text, s, size);
  return *this;
}

void QvString::expand(int n) {
  const size_t length = std::strlen(text);
  const size_t needed = length + static_cast<size_t>(n) + 1;
  if (text == inlineBuffer) {
    if (needed < static_cast<size_t>(kInlineSize)) return;
  } else if (static_cast<size_t>(heapSize) >= needed) {
    return;
  }
  char* block = needed <= static_cast<size_t>(INT_MAX) ? new (std::nothrow) char[needed] : nullptr;
  if (block == nullptr) return;  // the caller sees that there is no room
  std::memcpy(block, text, length + 1);
  if (text != inlineBuffer) delete[] text;
  text = block;
  heapSize = static_cast<int>(needed);
}

QvString& QvString::operator+=(const char* s) {
  if (s == nullptr) return *this;
  // Appending our own text: copy first, expand may move the storage.
  if (s >= text && s <= text + std::strlen(text)) {
    QvString copy(s);
    return *this += copy.text;
  }
  const size_t add = std::strlen(s);
  const size_t length = std::strlen(text);
  if (add > static_cast<size_t>(INT_MAX) - length - 1) return *this;
  expand(static_cast<int>(add));
  // Without room (memory ran out) the text stays as it was.
  const size_t room = text == inlineBuffer ? kInlineSize : static_cast<size_t>(heapSize);
  if (length + add + 1 > room) return *this;
  std::memcpy(text + length, s, add + 1);
  return *this;
}

uint32_t QvString::hash(const char* s) {
  constexpr int kShiftStep = 5;
  constexpr int kShiftLimit = 24;
  uint32_t total = 0;
  int shift = 0;
  for (; *s != '\0'; ++s) {
    const int32_t c = static_cast<signed char>(*s);
    total ^= static_cast<uint32_t>(c) << shift;
    shift += kShiftStep;
    if (shift > kShiftLimit) shift -= kShiftLimit;
  }
  return total;
}

int operator==(const QvString& s, const char* t) { return std::strcmp(s.getString(), t) == 0; }
int operator!=(const QvString& s, const char* t) { return std::strcmp(s.getString(), t) != 0; }

// ---------------------------------------------------------------- strong hashing
//
// Buckets of the name table and of the dictionaries are picked by hashes
// keyed with 128 random bits drawn once per process, so that a file cannot
// be built to pile its names or keys into one bucket.

namespace {

struct HashKey {
  uint64_t k0;
  uint64_t k1;
};

uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= UINT64_C(0xff51afd7ed558ccd);
  x ^= x >> 33;
  x *= UINT64_C(0xc4ceb9fe1a85ec53);
  x ^= x >> 33;
  return x;
}

HashKey drawKey() {
  uint64_t words[2] = {0, 0};
  bool drawn = false;
#if defined(__unix__) || defined(__APPLE__)
  drawn = getentropy(words, sizeof words) == 0;
#endif
  if (!drawn) {
    // No entropy source: time and addresses still differ between runs.
    const uint64_t t =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    words[0] = mix64(t ^ reinterpret_cast<uintptr_t>(&words));
    words[1] = mix64(words[0] ^ reinterpret_cast<uintptr_t>(&drawKey));
  }
  return HashKey{words[0], words[1]};
}

const HashKey& hashKey() {
  static const HashKey key = drawKey();
  return key;
}

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// SipHash-1-3 of n bytes.
uint64_t sipHash13(const unsigned char* p, size_t n, const HashKey& key) {
  SipState s{key.k0 ^ UINT64_C(0x736f6d6570736575), key.k1 ^ UINT64_C(0x646f72616e646f6d),
             key.k0 ^ UINT64_C(0x6c7967656e657261), key.k1 ^ UINT64_C(0x7465646279746573)};
  const size_t whole = n & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | p[i + static_cast<size_t>(k)];
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  uint64_t last = static_cast<uint64_t>(n) << 56;
  for (size_t i = whole; i < n; ++i) last |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Bucket of a dictionary key: a keyed mix, so that keys with a common
// remainder (addresses a fixed distance apart) spread over the buckets.
inline unsigned long dictBucket(unsigned long key, int bucketCount) {
  const uint64_t h = mix64(static_cast<uint64_t>(key) ^ hashKey().k0) + hashKey().k1;
  return static_cast<unsigned long>(mix64(h) % static_cast<uint64_t>(bucketCount));
}

}  // namespace

uint64_t QvNameEntry::strongHash(const char* s, size_t n) {
  return sipHash13(reinterpret_cast<const unsigned char*>(s), n, hashKey());
}

// ---------------------------------------------------------------- name table

const QvNameEntry** QvNameEntry::nameTable = nullptr;
int QvNameEntry::nameTableSize = 0;
QvNameChunk* QvNameEntry::chunk = nullptr;
thread_local int QvNameEntry::outOfMemory = 0;

namespace {

// Number of interned names; the table grows when there are more than
// kMaxLoad per bucket.
int nameCount = 0;
constexpr int kMaxLoad = 4;

// Rebuilds the table with about twice the buckets; chains keep their order.
// Without memory for the new table the old one stays (only longer chains).
void growNameTable() {
  const int oldSize = QvNameEntry::nameTableSize;
  constexpr int kMaxBuckets = 1 << 28;
  if (oldSize >= kMaxBuckets) return;
  const int newSize = oldSize * 2 + 1;
  const QvNameEntry** table = new (std::nothrow) const QvNameEntry*[newSize];
  if (table == nullptr) return;
  // The last entry of each new chain, so that appending keeps the order
  // without walking the chain.
  const QvNameEntry** tails = new (std::nothrow) const QvNameEntry*[newSize];
  if (tails == nullptr) {
    delete[] table;
    return;
  }
  for (int i = 0; i < newSize; ++i) table[i] = tails[i] = nullptr;
  for (int i = 0; i < oldSize; ++i) {
    const QvNameEntry* e = QvNameEntry::nameTable[i];
    while (e != nullptr) {
      const QvNameEntry* next = e->nextInBucket;
      const uint64_t b = e->bucketHash % static_cast<uint64_t>(newSize);
      // Entries are made by insert as non-const objects, so their links may change.
      const_cast<QvNameEntry*>(e)->nextInBucket = nullptr;
      if (tails[b] == nullptr)
        table[b] = e;
      else
        const_cast<QvNameEntry*>(tails[b])->nextInBucket = e;
      tails[b] = e;
      e = next;
    }
  }
  delete[] tails;
  delete[] QvNameEntry::nameTable;
  QvNameEntry::nameTable = table;
  QvNameEntry::nameTableSize = newSize;
}

// Releases the process-wide parser tables when the library is unloaded: the
// node name dictionary first, then the names it is keyed by.
struct ParserTablesCleanup {
  ~ParserTablesCleanup() {
    QvNode::releaseNameDict();
    QvNameEntry::releaseAll();
  }
};
ParserTablesCleanup parserTablesCleanup;

}  // namespace

int QvNameEntry::takeAllocationFailure() {
  const int failed = outOfMemory;
  outOfMemory = 0;
  return failed;
}

void QvNameEntry::initClass() {
  nameTable = new (std::nothrow) const QvNameEntry*[kTableSize];
  if (nameTable == nullptr) {
    outOfMemory = 1;
    return;
  }
  nameTableSize = kTableSize;
  for (int i = 0; i < kTableSize; ++i) nameTable[i] = nullptr;
  chunk = nullptr;
}

int QvNameEntry::isEqual(const char* s) const { return std::strcmp(text, s) == 0; }

namespace {
// Interning, growth and release of the table hold this.
std::mutex& nameTableMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

namespace {

// The fixed keyword table: open addressing over a power-of-two slot array,
// at most a quarter full, so that every probe sequence is short. Its hash
// need not resist chosen texts: the table never grows and a miss ends at the
// first free slot.
struct KeywordTable {
  size_t mask = 0;
  std::vector<const QvNameEntry*> slots;
};
std::atomic<const KeywordTable*> gKeywords{nullptr};

inline size_t keywordHash(const char* s, size_t n) {
  uint64_t h = UINT64_C(0xcbf29ce484222325);
  for (size_t i = 0; i < n; ++i)
    h = (h ^ static_cast<unsigned char>(s[i])) * UINT64_C(0x100000001b3);
  return static_cast<size_t>(h ^ (h >> 29));
}

const QvNameEntry* findKeyword(const KeywordTable& table, const char* s) {
  const size_t n = std::strlen(s);
  for (size_t i = keywordHash(s, n) & table.mask;; i = (i + 1) & table.mask) {
    const QvNameEntry* e = table.slots[i];
    if (e == nullptr) return nullptr;
    if (std::strncmp(e->text, s, n) == 0 && e->text[n] == '\0') return e;
  }
}

// The syntax's own words, interned before the table is frozen.
constexpr const char* kSyntaxWords[] = {
    "DEF",        "USE",      "NULL",       "fields",    "TRUE",     "FALSE",
    "SFBool",     "SFFloat",  "SFLong",     "SFVec2f",   "SFVec3f",  "SFColor",
    "SFRotation", "SFString", "SFEnum",     "SFBitMask", "SFMatrix", "SFImage",
    "SFNode",     "MFFloat",  "MFLong",     "MFVec2f",   "MFVec3f",  "MFColor",
    "MFString",   "MFNode",   "MFRotation", "MFInt32",   "SFInt32"};

}  // namespace

const QvNameEntry* QvNameEntry::insert(const char* s) {
  if (s == nullptr) s = "";
  if (const KeywordTable* keywords = gKeywords.load(std::memory_order_acquire))
    if (const QvNameEntry* e = findKeyword(*keywords, s)) return e;
  std::lock_guard<std::mutex> lock(nameTableMutex());
  return insertLocked(s);
}

void QvNameEntry::freezeKeywords() {
  for (const char* word : kSyntaxWords) insert(word);
  std::lock_guard<std::mutex> lock(nameTableMutex());
  if (gKeywords.load(std::memory_order_relaxed) != nullptr || nameTableSize == 0) return;
  KeywordTable* table = new (std::nothrow) KeywordTable;
  if (table == nullptr) return;
  size_t size = 64;
  while (size < static_cast<size_t>(nameCount) * 4) size *= 2;
  try {
    table->slots.assign(size, nullptr);
  } catch (const std::bad_alloc&) {
    delete table;
    return;
  }
  table->mask = size - 1;
  for (int b = 0; b < nameTableSize; ++b)
    for (const QvNameEntry* e = nameTable[b]; e != nullptr; e = e->nextInBucket) {
      size_t i = keywordHash(e->text, std::strlen(e->text)) & table->mask;
      while (table->slots[i] != nullptr) i = (i + 1) & table->mask;
      table->slots[i] = e;
    }
  gKeywords.store(table, std::memory_order_release);
}

const QvNameEntry* QvNameEntry::insertLocked(const char* s) {
  if (s == nullptr) s = "";
  if (nameTableSize == 0) {
    initClass();
    if (nameTableSize == 0) return emptyEntry();
  }
  const size_t len = std::strlen(s) + 1;
  const uint64_t strong = strongHash(s, len - 1);
  const uint64_t bucket = strong % static_cast<uint64_t>(nameTableSize);
  for (const QvNameEntry* e = nameTable[bucket]; e != nullptr; e = e->nextInBucket)
    if (e->bucketHash == strong && std::strcmp(e->text, s) == 0) return e;

  const char* stored;
  const bool inChunk = len < static_cast<size_t>(kChunkSize);
  if (inChunk) {
    if (chunk == nullptr || static_cast<size_t>(chunk->spaceLeft) < len) {
      QvNameChunk* fresh = new (std::nothrow) QvNameChunk;
      if (fresh == nullptr) return failedInsert();
      fresh->freeSpot = fresh->bytes;
      fresh->spaceLeft = kChunkSize;
      fresh->previousChunk = chunk;
      chunk = fresh;
    }
    std::memcpy(chunk->freeSpot, s, len);
    stored = chunk->freeSpot;
  } else {
    char* copy = new (std::nothrow) char[len];
    if (copy == nullptr) return failedInsert();
    std::memcpy(copy, s, len);
    stored = copy;
  }
  const QvNameEntry* entry =
      new (std::nothrow) QvNameEntry(stored, QvString::hash(s), nameTable[bucket], strong);
  if (entry == nullptr) {
    if (!inChunk) delete[] stored;
    return failedInsert();
  }
  if (inChunk) {
    chunk->freeSpot += len;
    chunk->spaceLeft -= static_cast<int>(len);
  }
  nameTable[bucket] = entry;  // newest first
  if (++nameCount > nameTableSize * kMaxLoad) growNameTable();
  return entry;
}

const QvNameEntry* QvNameEntry::emptyEntry() {
  // The empty name, kept outside the table, for texts that could not be
  // stored when memory ran out.
  static const QvNameEntry empty("", 0, nullptr, 0);
  outOfMemory = 1;
  return &empty;
}

const QvNameEntry* QvNameEntry::failedInsert() {
  // Prefer the table's own empty name, so that it compares equal to QvName().
  outOfMemory = 1;
  const uint64_t strong = strongHash("", 0);
  for (const QvNameEntry* e = nameTable[strong % static_cast<uint64_t>(nameTableSize)];
       e != nullptr; e = e->nextInBucket)
    if (e->text[0] == '\0') return e;
  return emptyEntry();
}

void QvNameEntry::releaseAll() {
  std::lock_guard<std::mutex> lock(nameTableMutex());
  delete gKeywords.exchange(nullptr);
  if (nameTableSize == 0) return;
  // Every entry lies in exactly one chain.
  for (int i = 0; i < nameTableSize; ++i) {
    const QvNameEntry* e = nameTable[i];
    while (e != nullptr) {
      const QvNameEntry* next = e->nextInBucket;
      // Texts too long for a chunk are heap copies of their own.
      if (std::strlen(e->text) + 1 >= static_cast<size_t>(kChunkSize)) delete[] e->text;
      delete e;
      e = next;
    }
  }
  delete[] nameTable;
  nameTable = nullptr;
  nameTableSize = 0;
  nameCount = 0;
  while (chunk != nullptr) {
    QvNameChunk* previous = chunk->previousChunk;
    delete chunk;
    chunk = previous;
  }
}

// ---------------------------------------------------------------- QvName

QvName::QvName() {
  // Made once: empty names are made for every field and node.
  static const QvNameEntry* const empty = QvNameEntry::insert("");
  entry = empty;
}

int QvName::getLength() const { return static_cast<int>(std::strlen(entry->text)); }

int QvName::isIdentStartChar(char c) { return zelvrml::detail::isIdentStart(c); }
int QvName::isIdentChar(char c) { return zelvrml::detail::isIdent(c); }
int QvName::isNodeNameStartChar(char c) { return zelvrml::detail::isIdentStart(c); }
int QvName::isNodeNameChar(char c) { return zelvrml::detail::isNodeName(c); }

int operator==(const QvName& n, const char* s) { return std::strcmp(n.getString(), s) == 0; }
int operator!=(const QvName& n, const char* s) { return std::strcmp(n.getString(), s) != 0; }

// ---------------------------------------------------------------- QvDict

QvDict::QvDict(int entries) : bucketCount(entries > 0 ? entries : kDefaultBuckets), entryCount(0) {
  buckets = new QvDictEntry*[bucketCount];
  for (int i = 0; i < bucketCount; ++i) buckets[i] = nullptr;
}

QvDict::~QvDict() {
  clear();
  delete[] buckets;
}

QvDictEntry*& QvDict::findEntry(unsigned long key) const {
  QvDictEntry** link = &buckets[dictBucket(key, bucketCount)];
  while (*link != nullptr && (*link)->key != key) link = &(*link)->nextInBucket;
  return *link;
}

int QvDict::enter(unsigned long key, void* value) {
  QvDictEntry*& link = findEntry(key);
  if (link != nullptr) {
    link->value = value;
    return 0;
  }
  link = new (std::nothrow) QvDictEntry{key, value, nullptr};
  if (link == nullptr) return -1;
  if (++entryCount > bucketCount * kMaxLoad) grow();
  return 1;
}

void QvDict::grow() {
  constexpr int kMaxBuckets = 1 << 28;
  if (bucketCount >= kMaxBuckets) return;
  const int newCount = bucketCount * 2 + 1;
  QvDictEntry** newBuckets = new (std::nothrow) QvDictEntry*[newCount];
  if (newBuckets == nullptr) return;  // the old buckets stay: longer chains only
  for (int i = 0; i < newCount; ++i) newBuckets[i] = nullptr;
  // Entries keep their relative order within each new bucket.
  for (int i = 0; i < bucketCount; ++i) {
    QvDictEntry* e = buckets[i];
    while (e != nullptr) {
      QvDictEntry* next = e->nextInBucket;
      QvDictEntry** link = &newBuckets[dictBucket(e->key, newCount)];
      while (*link != nullptr) link = &(*link)->nextInBucket;
      e->nextInBucket = nullptr;
      *link = e;
      e = next;
    }
  }
  delete[] buckets;
  buckets = newBuckets;
  bucketCount = newCount;
}

int QvDict::find(unsigned long key, void*& value) const {
  QvDictEntry* e = findEntry(key);
  if (e == nullptr) {
    value = nullptr;
    return 0;
  }
  value = e->value;
  return 1;
}

void QvDict::clear() {
  for (int i = 0; i < bucketCount; ++i) {
    QvDictEntry* e = buckets[i];
    while (e != nullptr) {
      QvDictEntry* next = e->nextInBucket;
      delete e;
      e = next;
    }
    buckets[i] = nullptr;
  }
  entryCount = 0;
}

int QvDict::getLongestChain() const {
  int longest = 0;
  for (int i = 0; i < bucketCount; ++i) {
    int n = 0;
    for (const QvDictEntry* e = buckets[i]; e != nullptr; e = e->nextInBucket) ++n;
    if (n > longest) longest = n;
  }
  return longest;
}

void QvDict::applyToAll(void (*f)(unsigned long, void*, void*), void* data) const {
  for (int i = 0; i < bucketCount; ++i)
    for (QvDictEntry* e = buckets[i]; e != nullptr; e = e->nextInBucket) f(e->key, e->value, data);
}

// ---------------------------------------------------------------- QvPointerList

QvPointerList::~QvPointerList() { delete[] items; }

void QvPointerList::grow(int n) {
  int newCapacity = capacity == 0 ? 4 : capacity;
  while (newCapacity < n) newCapacity *= 2;
  void** grown = new void*[newCapacity];
  if (count > 0) std::memcpy(grown, items, sizeof(void*) * count);
  delete[] items;
  items = grown;
  capacity = newCapacity;
}

int QvPointerList::find(const void* p) const {
  for (int i = 0; i < count; ++i)
    if (items[i] == p) return i;
  return -1;
}

void QvPointerList::remove(int i) {
  if (i < 0 || i >= count) return;
  if (i + 1 < count) std::memmove(items + i, items + i + 1, sizeof(void*) * (count - i - 1));
  --count;
}
