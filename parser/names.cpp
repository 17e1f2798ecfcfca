// QvString, the interned name table, QvDict and QvPointerList.
#include "parser/names.h"

#include <cstdlib>
#include <cstring>
#include <new>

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
  } else if (text == inlineBuffer) {
    text = new char[size];
    heapSize = static_cast<int>(size);
  } else if (static_cast<size_t>(heapSize) < size) {
    delete[] text;
    text = new char[size];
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
  char* block = new char[needed];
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
  expand(static_cast<int>(add));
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

// ---------------------------------------------------------------- name table

const QvNameEntry** QvNameEntry::nameTable = nullptr;
int QvNameEntry::nameTableSize = 0;
QvNameChunk* QvNameEntry::chunk = nullptr;

namespace {

// Number of interned names; the table grows when there are more than
// kMaxLoad per bucket.
int nameCount = 0;
constexpr int kMaxLoad = 4;

// Rebuilds the table with about twice the buckets; chains keep their order.
void growNameTable() {
  const int oldSize = QvNameEntry::nameTableSize;
  const int newSize = oldSize * 2 + 1;
  const QvNameEntry** table = new const QvNameEntry*[newSize];
  for (int i = 0; i < newSize; ++i) table[i] = nullptr;
  for (int i = 0; i < oldSize; ++i) {
    const QvNameEntry* e = QvNameEntry::nameTable[i];
    while (e != nullptr) {
      const QvNameEntry* next = e->nextInBucket;
      // Entries are made by insert as non-const objects, so their links may change.
      const QvNameEntry** link = &table[e->hashCode % static_cast<uint32_t>(newSize)];
      while (*link != nullptr) link = &const_cast<QvNameEntry*>(*link)->nextInBucket;
      const_cast<QvNameEntry*>(e)->nextInBucket = nullptr;
      *link = e;
      e = next;
    }
  }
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

void QvNameEntry::initClass() {
  nameTableSize = kTableSize;
  nameTable = new const QvNameEntry*[kTableSize];
  for (int i = 0; i < kTableSize; ++i) nameTable[i] = nullptr;
  chunk = nullptr;
}

int QvNameEntry::isEqual(const char* s) const { return std::strcmp(text, s) == 0; }

const QvNameEntry* QvNameEntry::insert(const char* s) {
  if (s == nullptr) s = "";
  const uint32_t h = QvString::hash(s);
  if (nameTableSize == 0) initClass();
  const uint32_t bucket = h % static_cast<uint32_t>(nameTableSize);
  for (const QvNameEntry* e = nameTable[bucket]; e != nullptr; e = e->nextInBucket)
    if (e->hashCode == h && std::strcmp(e->text, s) == 0) return e;

  const size_t len = std::strlen(s) + 1;
  const char* stored;
  if (len < static_cast<size_t>(kChunkSize)) {
    if (chunk == nullptr || static_cast<size_t>(chunk->spaceLeft) < len) {
      QvNameChunk* fresh = new QvNameChunk;
      fresh->freeSpot = fresh->bytes;
      fresh->spaceLeft = kChunkSize;
      fresh->previousChunk = chunk;
      chunk = fresh;
    }
    std::memcpy(chunk->freeSpot, s, len);
    stored = chunk->freeSpot;
    chunk->freeSpot += len;
    chunk->spaceLeft -= static_cast<int>(len);
  } else {
    char* copy = new char[len];
    std::memcpy(copy, s, len);
    stored = copy;
  }
  const QvNameEntry* entry = new QvNameEntry(stored, h, nameTable[bucket]);
  nameTable[bucket] = entry;  // newest first
  if (++nameCount > nameTableSize * kMaxLoad) growNameTable();
  return entry;
}

void QvNameEntry::releaseAll() {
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

QvName::QvName() : entry(QvNameEntry::insert("")) {}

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
  QvDictEntry** link = &buckets[key % static_cast<unsigned long>(bucketCount)];
  while (*link != nullptr && (*link)->key != key) link = &(*link)->nextInBucket;
  return *link;
}

int QvDict::enter(unsigned long key, void* value) {
  QvDictEntry*& link = findEntry(key);
  if (link != nullptr) {
    link->value = value;
    return 0;
  }
  link = new QvDictEntry{key, value, nullptr};
  if (++entryCount > bucketCount * kMaxLoad) grow();
  return 1;
}

void QvDict::grow() {
  constexpr int kMaxBuckets = 1 << 28;
  if (bucketCount >= kMaxBuckets) return;
  const int newCount = bucketCount * 2 + 1;
  QvDictEntry** newBuckets = new QvDictEntry*[newCount];
  for (int i = 0; i < newCount; ++i) newBuckets[i] = nullptr;
  // Entries keep their relative order within each new bucket.
  for (int i = 0; i < bucketCount; ++i) {
    QvDictEntry* e = buckets[i];
    while (e != nullptr) {
      QvDictEntry* next = e->nextInBucket;
      QvDictEntry** link = &newBuckets[e->key % static_cast<unsigned long>(newCount)];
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
