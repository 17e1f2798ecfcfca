// Strings, interned names, dictionaries and pointer lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "parser/names.h"
#include "parser/node.h"

namespace {

TEST(QvStringHash, KnownValues) {
  struct Row {
    const char* text;
    uint32_t hash;
  } rows[] = {
      {"", 0u},
      {"abc", 98337u},
      {"a", 97u},
      // Shifts 0,5,10,15,20 then 1: the sixth character is shifted by 1.
      {"\x01\x01\x01\x01\x01\x01", 1u ^ 32u ^ 1024u ^ 32768u ^ 1048576u ^ 2u},
      // Bytes above 127 count as negative values.
      {"\xff", 0xFFFFFFFFu},
  };
  for (const Row& r : rows)
    EXPECT_EQ(QvString::hash(r.text), r.hash) << "text \"" << r.text << "\"";
  EXPECT_EQ(QvString("abc").hash(), 98337u);
}

TEST(QvString, InlineAndHeapStorage) {
  const std::string thirty(30, 'x');
  QvString s(thirty.c_str());
  EXPECT_EQ(s.getLength(), 30);
  s += "y";  // 31 characters move to a heap block of exactly 32 bytes
  EXPECT_EQ(std::string(s.getString()), thirty + "y");
  s.makeEmpty(1);
  EXPECT_TRUE(!s);
  EXPECT_EQ(s.getLength(), 0);

  // Long texts in both directions, and appends growing the heap block.
  const std::string big(5000, 'q');
  QvString b(big.c_str());
  b += big.c_str();
  EXPECT_EQ(std::string(b.getString()), big + big);
  b = "short";
  EXPECT_STREQ(b.getString(), "short");

  QvString copy(b);
  EXPECT_TRUE(copy == "short");
  EXPECT_TRUE(copy != "shorter");
}

TEST(QvString, AssignFromOwnText) {
  QvString inlineText("abcdef");
  inlineText = inlineText.getString() + 2;
  EXPECT_STREQ(inlineText.getString(), "cdef");

  const std::string longText = std::string(40, 'a') + "tail";
  QvString heapText(longText.c_str());
  heapText = heapText.getString() + 40;
  EXPECT_STREQ(heapText.getString(), "tail");

  QvString self(longText.c_str());
  self += self.getString();
  EXPECT_EQ(std::string(self.getString()), longText + longText);
}

TEST(QvName, InterningGivesOneEntry) {
  QvName a("interned-a");
  QvName b(QvString("interned-a"));
  EXPECT_EQ(a.getEntry(), b.getEntry());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "interned-a");
  EXPECT_FALSE(a == "interned-b");
  EXPECT_EQ(a.key(), b.key());
  EXPECT_NE(a.key(), QvName("interned-b").key());

  QvName empty;
  EXPECT_TRUE(!empty);
  EXPECT_EQ(empty.getEntry(), QvName("").getEntry());
  EXPECT_STREQ(empty.getString(), "");
  EXPECT_EQ(a.getLength(), 10);
}

TEST(QvName, ChunkedStorage) {
  // A text of 3998 characters (4000 bytes with the NUL would not fit:
  // len 3999 < 4000) goes into a chunk; 3999 characters get their own copy.
  const std::string inChunk(3998, 'c');
  const std::string ownCopy(3999, 'd');
  QvName first(inChunk.c_str());
  QvNameChunk* chunk = QvNameEntry::chunk;
  ASSERT_NE(chunk, nullptr);
  EXPECT_GE(first.getString(), chunk->bytes);
  EXPECT_LT(first.getString(), chunk->bytes + QvNameEntry::kChunkSize);

  QvName second(ownCopy.c_str());
  EXPECT_EQ(QvNameEntry::chunk, chunk);  // no chunk used
  const char* text = second.getString();
  EXPECT_TRUE(text < chunk->bytes || text >= chunk->bytes + QvNameEntry::kChunkSize);
  EXPECT_EQ(std::string(text), ownCopy);

  // The current chunk has at most 2 bytes left: the next name starts a new
  // chunk and the old remainder stays unused.
  const int leftBefore = chunk->spaceLeft;
  EXPECT_LT(leftBefore, 4);
  QvName third("chunk-overflow-name");
  EXPECT_NE(QvNameEntry::chunk, chunk);
  EXPECT_EQ(QvNameEntry::chunk->previousChunk, chunk);
  EXPECT_EQ(chunk->spaceLeft, leftBefore);
  EXPECT_GE(QvNameEntry::nameTableSize, QvNameEntry::kTableSize);
}

TEST(QvName, ManyNamesStayUnique) {
  // Far more names than the table's initial buckets: the table grows and
  // every name still maps to its one entry.
  constexpr int kNames = 30000;
  std::vector<const QvNameEntry*> entries;
  for (int i = 0; i < kNames; ++i)
    entries.push_back(QvName(("many-" + std::to_string(i)).c_str()).getEntry());
  EXPECT_GT(QvNameEntry::nameTableSize, QvNameEntry::kTableSize);
  for (int i = 0; i < kNames; ++i) {
    const QvName again(("many-" + std::to_string(i)).c_str());
    ASSERT_EQ(again.getEntry(), entries[i]) << i;
    ASSERT_EQ(std::string(again.getString()), "many-" + std::to_string(i));
  }
}

TEST(QvName, CharacterClasses) {
  struct Row {
    char c;
    int identStart, ident, nodeNameStart, nodeName;
  } rows[] = {
      {'a', 1, 1, 1, 1}, {'Z', 1, 1, 1, 1},  {'_', 1, 1, 1, 1},    {'7', 0, 1, 0, 1},
      {'.', 0, 0, 0, 1}, {'-', 0, 0, 0, 1},  {'+', 0, 0, 0, 0},    {'\'', 0, 0, 0, 0},
      {'"', 0, 0, 0, 0}, {'\\', 0, 0, 0, 0}, {'{', 0, 0, 0, 0},    {'}', 0, 0, 0, 0},
      {' ', 0, 0, 0, 0}, {'\t', 0, 0, 0, 0}, {'\x7f', 0, 0, 0, 0}, {'\xe9', 0, 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "character " << static_cast<int>(static_cast<unsigned char>(r.c)));
    EXPECT_EQ(QvName::isIdentStartChar(r.c), r.identStart);
    EXPECT_EQ(QvName::isIdentChar(r.c), r.ident);
    EXPECT_EQ(QvName::isNodeNameStartChar(r.c), r.nodeNameStart);
    EXPECT_EQ(QvName::isNodeNameChar(r.c), r.nodeName);
  }
}

TEST(QvDict, EnterFindReplace) {
  QvDict d;
  int x = 1, y = 2, z = 3;
  EXPECT_EQ(d.enter(10, &x), 1);
  EXPECT_EQ(d.enter(10, &y), 0);  // replaced
  void* v = &z;
  EXPECT_EQ(d.find(10, v), 1);
  EXPECT_EQ(v, &y);
  EXPECT_EQ(d.find(11, v), 0);
  EXPECT_EQ(v, nullptr);

  // Keys 251 apart (one remainder for the initial bucket count): both found,
  // both visited.
  EXPECT_EQ(d.enter(10 + 251, &z), 1);
  EXPECT_EQ(d.find(10 + 251, v), 1);
  EXPECT_EQ(v, &z);
  std::vector<unsigned long> visited;
  d.applyToAll([](unsigned long key, void*,
                  void* data) { static_cast<std::vector<unsigned long>*>(data)->push_back(key); },
               &visited);
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<unsigned long>{10, 261}));

  // Keys beyond 32 bits stay distinct.
  const unsigned long high = (1ul << 40) + 10;
  if (sizeof(unsigned long) > 4) {
    EXPECT_EQ(d.enter(high, &x), 1);
    EXPECT_EQ(d.find(10, v), 1);
    EXPECT_EQ(v, &y);
  }
  d.clear();
  EXPECT_EQ(d.find(10, v), 0);
  EXPECT_EQ(d.getNumEntries(), 0);
}

TEST(QvDict, GrowsWithItsEntries) {
  QvDict d;
  static int values[5000];
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(d.enter(static_cast<unsigned long>(i) * 7919u, &values[i]), 1);
  EXPECT_GT(d.getNumBuckets(), QvDict::kDefaultBuckets);
  EXPECT_EQ(d.getNumEntries(), 5000);
  for (int i = 0; i < 5000; ++i) {
    void* v = nullptr;
    ASSERT_EQ(d.find(static_cast<unsigned long>(i) * 7919u, v), 1) << i;
    ASSERT_EQ(v, &values[i]) << i;
  }
  EXPECT_EQ(d.enter(0, &values[1]), 0);
}

// Texts whose QvString::hash is one value: the hash's shifts repeat every 24
// characters after the first, so swapping the characters at i and i + 24
// keeps it. 16 such pairs give 65536 names.
std::vector<std::string> collidingNames(int count) {
  std::vector<std::string> names;
  for (int bits = 0; static_cast<int>(names.size()) < count; ++bits) {
    std::string n(41, 'z');
    n[0] = 'n';
    for (int i = 0; i < 16; ++i) {
      const bool on = (bits >> i) & 1;
      n[1 + i] = on ? 'a' : 'b';
      n[25 + i] = on ? 'b' : 'a';
    }
    names.push_back(n);
  }
  return names;
}

int longestNameChain() {
  int longest = 0;
  for (int i = 0; i < QvNameEntry::nameTableSize; ++i) {
    int n = 0;
    for (const QvNameEntry* e = QvNameEntry::nameTable[i]; e != nullptr; e = e->nextInBucket) ++n;
    longest = std::max(longest, n);
  }
  return longest;
}

// 45 000 names that share one QvString::hash still spread over the name
// table's buckets (so interning them is linear), and so do the DEF
// references and keys a fixed distance apart in the dictionaries.
TEST(HashCollisions, NamesAndKeysSpreadOverTheBuckets) {
  const std::vector<std::string> names = collidingNames(45000);
  const uint32_t shared = QvString::hash(names[0].c_str());
  std::vector<QvName> interned;
  for (const std::string& n : names) {
    ASSERT_EQ(QvString::hash(n.c_str()), shared) << n;
    interned.emplace_back(n.c_str());
  }
  EXPECT_EQ(interned[0].getEntry()->hashCode, shared);  // the stored hash is unchanged
  EXPECT_LE(longestNameChain(), 24);
  for (size_t i = 0; i < names.size(); i += 997)
    ASSERT_EQ(QvName(names[i].c_str()).getEntry(), interned[i].getEntry());

  QvDict references;
  for (const QvName& n : interned) ASSERT_EQ(references.enter(n.key(), nullptr), 1);
  EXPECT_LE(references.getLongestChain(), 24);

  // Keys that are all multiples of every bucket count the dictionary goes
  // through (a product of them) would share one bucket under a plain
  // remainder.
  QvDict multiples;
  const unsigned long step = 251ul * 503ul;
  for (unsigned long i = 0; i < 20000; ++i) ASSERT_EQ(multiples.enter(i * step, nullptr), 1);
  EXPECT_LE(multiples.getLongestChain(), 24);
}

// A file that DEFines 45 000 names sharing one QvString::hash reads, and
// every USE finds its node (the per-file references and the node name
// dictionary spread them too).
TEST(HashCollisions, FileWithCollidingDefNames) {
  const std::vector<std::string> names = collidingNames(45000);
  std::string text = "#VRML V1.0 ascii\nSeparator {\n";
  for (const std::string& n : names) text += "DEF " + n + " Info { }\n";
  for (size_t i = 0; i < names.size(); i += 4999) text += "USE " + names[i] + "\n";
  text += "}\n";
  QvDB::init();
  QvNode* root = nullptr;
  ASSERT_EQ(QvDB::readBuffer(text.data(), text.size(), root), 1);
  QvGroup* top = dynamic_cast<QvGroup*>(root);
  ASSERT_NE(top, nullptr);
  QvGroup* sep = dynamic_cast<QvGroup*>(top->getChild(0));
  ASSERT_NE(sep, nullptr);
  ASSERT_EQ(sep->getNumChildren(), 45000 + 10);
  for (int k = 0; k < 10; ++k) {
    QvNode* used = sep->getChild(45000 + k);
    EXPECT_EQ(used, sep->getChild(k * 4999)) << k;
    EXPECT_STREQ(used->getName().getString(), names[static_cast<size_t>(k) * 4999].c_str());
  }
  const QvPointerList* named = QvNode::findNodesNamed(QvName(names[44999].c_str()));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->getLength(), 1);
  root->unref();
}

TEST(QvPointerList, GrowthAndRemoval) {
  QvPointerList l;
  EXPECT_EQ(l.getCapacity(), 0);
  int items[10];
  const int expectedCapacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16};
  for (int i = 0; i < 10; ++i) {
    l.append(&items[i]);
    EXPECT_EQ(l.getCapacity(), expectedCapacity[i]) << "after append " << i + 1;
  }
  EXPECT_EQ(l.find(&items[3]), 3);
  EXPECT_EQ(l.find(nullptr), -1);

  QvPointerList three;
  for (int i = 0; i < 3; ++i) three.append(&items[i]);
  three.remove(0);
  ASSERT_EQ(three.getLength(), 2);
  EXPECT_EQ(three[0], &items[1]);
  EXPECT_EQ(three[1], &items[2]);
  EXPECT_EQ(three.getCapacity(), 4);
}

}  // namespace
