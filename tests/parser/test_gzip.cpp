// gzip input: compressed files read exactly as their uncompressed twins,
// from files, pipes and memory; truncated, corrupt and oversized streams fail
// with their message.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parser/fields.h"
#include "parser/gzip_source.h"
#include "parser/input.h"
#include "parser/node.h"
#include "platform/settings.h"
#include "tests/parser/support_messages.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::MessageLog;

const std::string kGzipCorpus = std::string(ZELVRML_SHARED_CORPUS) + "/gzip";
const std::string kRealCorpus = std::string(ZELVRML_SHARED_CORPUS) + "/real";

std::string gzipOf(const std::string& text, int level = 6) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string gunzip(const std::string& data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[65536];
  int r;
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  } while (r == Z_OK);
  EXPECT_EQ(r, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Every value of every field of the graph, as text, so that two parses can
// be compared beyond their node types.
void digestInto(const QvNode* node, std::set<const QvNode*>& seen, std::string& out) {
  out += parsertest::typeName(node) + "{";
  if (!seen.insert(node).second) {
    out += "*}";
    return;
  }
  if (const QvFieldData* data = node->getFieldData()) {
    for (int i = 0; i < data->getNumFields(); ++i) {
      const QvField* f = data->getField(node, i);
      out += data->getFieldName(i).getString();
      out += '=';
      auto bytes = [&out](const void* p, size_t n) {
        out.append(static_cast<const char*>(p), n);
        out += ';';
      };
      if (auto* v3 = dynamic_cast<const QvMFVec3f*>(f))
        bytes(v3->values, sizeof(float) * 3 * v3->valueCount);
      else if (auto* v2 = dynamic_cast<const QvMFVec2f*>(f))
        bytes(v2->values, sizeof(float) * 2 * v2->valueCount);
      else if (auto* fl = dynamic_cast<const QvMFFloat*>(f))
        bytes(fl->values, sizeof(float) * fl->valueCount);
      else if (auto* lo = dynamic_cast<const QvMFLong*>(f))
        bytes(lo->values, sizeof(int32_t) * lo->valueCount);
      else if (auto* st = dynamic_cast<const QvMFString*>(f))
        for (int k = 0; k < st->valueCount; ++k)
          out += std::string(st->values[k]->getString()) + ";";
      else if (auto* im = dynamic_cast<const QvSFImage*>(f))
        bytes(im->pixels, im->getByteCount());
      else if (auto* s = dynamic_cast<const QvSFString*>(f))
        out += std::string(s->value.getString()) + ";";
      else if (auto* sf = dynamic_cast<const QvSFFloat*>(f))
        bytes(&sf->value, sizeof sf->value);
      else if (auto* sv = dynamic_cast<const QvSFVec3f*>(f))
        bytes(sv->value, sizeof sv->value);
      else if (auto* e = dynamic_cast<const QvSFEnum*>(f))
        out += std::to_string(e->value) + ";";
    }
  }
  if (const QvGroup* g = dynamic_cast<const QvGroup*>(node))
    for (int i = 0; i < g->getNumChildren(); ++i) digestInto(g->getChild(i), seen, out);
  out += "}";
}

struct Parsed {
  int ok = 0;
  std::string digest;
  std::string errors;
  std::string warnings;
  int compressed = 0;
  int sourceError = 0;
};

// Reads through a FILE* (a file or a pipe's end) or from memory.
Parsed parseWith(QvInput& in) {
  Parsed p;
  MessageLog log;
  QvDB::init();
  QvNode* root = nullptr;
  p.ok = QvDB::read(&in, root);
  if (root != nullptr) {
    std::set<const QvNode*> seen;
    digestInto(root, seen, p.digest);
    root->unref();
  }
  p.errors = log.errorText();
  p.warnings = log.warningText();
  p.compressed = in.isCompressed();
  p.sourceError = in.hasSourceError();
  return p;
}

Parsed parseMemory(const std::string& data) {
  QvInput in;
  in.setBuffer(data.data(), data.size());
  return parseWith(in);
}

Parsed parseFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return Parsed();
  QvInput in;
  in.setFilePointer(f);
  Parsed p = parseWith(in);
  std::fclose(f);
  return p;
}

// Through a pipe, which cannot seek: a thread writes the bytes.
Parsed parsePipe(const std::string& data) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&data, fd = fds[1]] {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  FILE* f = fdopen(fds[0], "rb");
  QvInput in;
  in.setFilePointer(f);
  Parsed p = parseWith(in);
  // Drain what the reader left (a failed read stops early).
  char sink[4096];
  while (std::fread(sink, 1, sizeof sink, f) > 0) {
  }
  std::fclose(f);
  writer.join();
  return p;
}

const char* const kScene =
    "#VRML V1.0 ascii\n"
    "Separator {\n"
    "  Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
    "  Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n"
    "  Info { string \"compressed \\\"text\\\"\" }\n"
    "}\n";

TEST(GzipInput, CorpusFilesReadAsTheirUncompressedTwins) {
  const std::vector<std::string> names = {
      "chair_gzipped_vrml1.wrl", "flwchair_gzipped_vrml1.wrl.gz",
      "mantleclock_gzipped_vrml1.wrl.gz", "table_texture2_inline_image_gzipped_vrml1.wrl.gz",
      "tiziotli_gzipped_vrml1.wrl.gz"};
  const std::string twin049 =
      kRealCorpus + "/049_thadbeier_table_texture2_inline_image_gunzipped.wrl";
  if (parsertest::readTextFile(twin049).empty())
    GTEST_SKIP() << "corpus not found under " << ZELVRML_SHARED_CORPUS;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = kGzipCorpus + "/" + name;
    const std::string compressed = parsertest::readTextFile(path);
    ASSERT_TRUE(zelvrml::detail::GzipSource::isGzip(compressed.data(), compressed.size()));
    // The twin: the corpus's own gunzipped copy where it has one, else the
    // bytes zlib gives here.
    const std::string plain =
        name.rfind("table_", 0) == 0 ? parsertest::readTextFile(twin049) : gunzip(compressed);
    ASSERT_EQ(plain.compare(0, 16, "#VRML V1.0 ascii"), 0);
    const Parsed expected = parseMemory(plain);
    ASSERT_EQ(expected.ok, 1) << expected.errors;
    for (const Parsed& got : {parseFile(path), parsePipe(compressed), parseMemory(compressed)}) {
      EXPECT_EQ(got.compressed, 1);
      EXPECT_EQ(got.ok, expected.ok);
      EXPECT_EQ(got.errors, expected.errors);
      EXPECT_EQ(got.warnings, expected.warnings);
      EXPECT_TRUE(got.digest == expected.digest);
    }
  }
}

TEST(GzipInput, BothProfilesAndConcatenatedMembers) {
  const Parsed plain = parseMemory(kScene);
  ASSERT_EQ(plain.ok, 1);
  for (int lenient : {0, 1}) {
    SCOPED_TRACE(lenient);
    QvInput in;
    in.setLenient(lenient);
    const std::string gz = gzipOf(kScene);
    in.setBuffer(gz.data(), gz.size());
    const Parsed p = parseWith(in);
    EXPECT_EQ(p.ok, 1);
    EXPECT_TRUE(p.digest == plain.digest);
  }
  // Two members read as their concatenation, as gzip itself does; bytes
  // after the last member are ignored with a warning.
  const std::string text = kScene;
  const size_t cut = text.find("  Coordinate3");
  const std::string two = gzipOf(text.substr(0, cut)) + gzipOf(text.substr(cut), 1);
  for (const Parsed& p : {parseMemory(two), parsePipe(two)}) {
    EXPECT_EQ(p.ok, 1) << p.errors;
    EXPECT_TRUE(p.digest == plain.digest);
    EXPECT_EQ(p.warnings, "");
  }
  const Parsed trailing = parseMemory(gzipOf(kScene) + "junk");
  EXPECT_EQ(trailing.ok, 1);
  EXPECT_TRUE(trailing.digest == plain.digest);
  EXPECT_NE(trailing.warnings.find("Data after the end of the gzip stream ignored"),
            std::string::npos);
  // In the exact profile a 255 in the decompressed text still ends the data.
  const Parsed marked = parseMemory(gzipOf("#VRML V1.0 ascii\nCube { }\xff garbage"));
  EXPECT_EQ(marked.ok, 1) << marked.errors;
}

TEST(GzipInput, TruncatedAndCorruptStreamsFail) {
  const std::string gz = gzipOf(kScene);
  const std::string truncated =
      "The gzip-compressed data ends before its end of stream (the file is truncated)";
  struct Row {
    const char* name;
    std::string data;
    std::string message;  // start of the expected first error
    int cutInsideText;    // the text delivered ends inside a node
  } rows[] = {
      {"magic only", gz.substr(0, 2), truncated, 1},
      {"inside the header", gz.substr(0, 6), truncated, 1},
      {"half the data", gz.substr(0, gz.size() / 2), truncated, 1},
      {"without the size", gz.substr(0, gz.size() - 4), truncated, 0},
      {"last byte missing", gz.substr(0, gz.size() - 1), truncated, 0},
      {"wrong checksum",
       gz.substr(0, gz.size() - 8) + std::string(4, '\x55') + gz.substr(gz.size() - 4),
       "The gzip-compressed data is corrupt (incorrect data check)", 0},
      {"wrong method", gz.substr(0, 2) + "\x07" + gz.substr(3),
       "The gzip-compressed data is corrupt (unknown compression method)", 1},
      {"bad block", gz.substr(0, 10) + "\xff\xff\xff\xff" + gz.substr(14),
       "The gzip-compressed data is corrupt (", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const Parsed& p : {parseMemory(r.data), parsePipe(r.data)}) {
      // Also where the whole text was decoded before the fault showed (in
      // the trailer): the input's source error fails the read.
      EXPECT_EQ(p.ok, 0) << (r.cutInsideText ? "cut inside the text" : "cut in the trailer");
      EXPECT_EQ(p.sourceError, 1);
      EXPECT_EQ(p.errors.rfind("VRML read error: " + r.message, 0), 0u) << p.errors;
    }
  }
  // A stream cut exactly after a complete node: the data read so far parses,
  // but the input knows that its source failed.
  const std::string text = kScene;
  const std::string cutAtNode = gzipOf(text + "Cube { }\n" + std::string(5000, ' '));
  QvInput in;
  const std::string half = cutAtNode.substr(0, cutAtNode.size() - 6);
  in.setBuffer(half.data(), half.size());
  MessageLog log;
  char c;
  while (in.get(c)) {
  }
  EXPECT_EQ(in.hasSourceError(), 1);
  EXPECT_EQ(log.all().size(), 1u);
}

// Every truncation of a compressed fixture, read from memory: the stream's
// failure is always known and reported once, and the read never succeeds.
TEST(GzipInput, EveryTruncationOfACompressedFileFails) {
  const std::string text =
      parsertest::readTextFile(std::string(ZELVRML_TEST_DATA) + "/parser/rich.wrl");
  ASSERT_FALSE(text.empty());
  const std::string gz = gzipOf(text, 9);
  for (size_t n = 2; n < gz.size(); ++n) {
    const Parsed p = parseMemory(gz.substr(0, n));
    ASSERT_EQ(p.sourceError, 1) << n;
    ASSERT_EQ(p.errors.rfind("VRML read error: The gzip-compressed data ", 0), 0u) << n;
    ASSERT_EQ(p.ok, 0) << n;
  }
}

TEST(GzipInput, DecompressedSizeIsBounded) {
  // An explicit limit.
  const std::string big = std::string("#VRML V1.0 ascii\n") + std::string(200000, ' ') + "Cube { }";
  const std::string gz = gzipOf(big, 9);
  ZelSetVrmlGzipLimit(100000);
  const Parsed refused = parseMemory(gz);
  ZelSetVrmlGzipLimit(0);
  EXPECT_EQ(refused.ok, 0);
  EXPECT_EQ(refused.errors.rfind("VRML read error: The gzip-compressed data expands to more than "
                                 "100000 bytes, the limit for decompressed input",
                                 0),
            0u)
      << refused.errors;
  EXPECT_EQ(parseMemory(gz).ok, 1);

  // The built-in rule: 4 GiB, at most 256 times a known compressed size,
  // never below 64 MiB.
  using zelvrml::detail::GzipSource;
  EXPECT_EQ(GzipSource::defaultLimit(0), 4ull << 30);
  EXPECT_EQ(GzipSource::defaultLimit(1000), 64ull << 20);
  EXPECT_EQ(GzipSource::defaultLimit(1ull << 20), 256ull << 20);
  EXPECT_EQ(GzipSource::defaultLimit(1ull << 30), 4ull << 30);

  // A bomb: 80 MiB of blanks in about 80 KB (80 gzip members of 1 MiB each,
  // read one after another), far beyond 256 times its size.
  std::string bomb = gzipOf("#VRML V1.0 ascii\n", 9);
  const std::string member = gzipOf(std::string(1 << 20, ' '), 9);
  for (int i = 0; i < 80; ++i) bomb += member;
  bomb += gzipOf("Cube { }", 9);
  ASSERT_LT(bomb.size(), (64u << 20) / 256);
  const Parsed p = parseMemory(bomb);
  EXPECT_EQ(p.ok, 0);
  EXPECT_EQ(p.errors.rfind("VRML read error: The gzip-compressed data expands to more than " +
                               std::to_string(64ull << 20) + " bytes",
                           0),
            0u)
      << p.errors;
}

}  // namespace
