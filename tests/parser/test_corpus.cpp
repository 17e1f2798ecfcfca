// Real third-party files: each one either reads or fails with the parser's
// messages, and never crashes. The files named in the corpus notes as holding
// nodes of other toolkits, field connections or malformed text are expected
// to fail; every other file reads completely.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/settings.h"
#include "tests/parser/support_parse.h"

namespace {

const std::string kCorpus = std::string(ZELVRML_SHARED_CORPUS) + "/real";

std::vector<std::string> corpusFiles(const std::string& dir = kCorpus) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.find(".wrl") != std::string::npos) files.push_back(n);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Number prefixes of the files that are expected to fail: no nodes (005),
// nodes of other toolkits without a `fields [ ... ]` list (010, 011 DrawStyle,
// 013, 015, 016, 024, 025, 026, 035), malformed text (028), field connections
// (029, 030), a list without commas (040), a Cone with a "radius" field (043)
// and a template with placeholder syntax (046).
const std::set<std::string> kExpectedFailures = {"005", "010", "011", "013", "015", "016",
                                                 "024", "025", "026", "028", "029", "030",
                                                 "035", "040", "043", "046"};

TEST(RealCorpus, EveryFileReadsOrFailsWithAMessage) {
  const std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "real corpus not found under " << kCorpus;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    parsertest::ReadResult r = parsertest::readFile(kCorpus + "/" + name);
    const bool expectFailure = kExpectedFailures.count(name.substr(0, 3)) != 0;
    if (expectFailure) {
      EXPECT_EQ(r.ok, 0);
      EXPECT_NE(r.errors.find("VRML read error: "), std::string::npos);
    } else {
      EXPECT_EQ(r.ok, 1) << r.errors;
      EXPECT_NE(r.root, nullptr);
    }
  }
}

// Compressed files read like the text they hold.
TEST(RealCorpus, CompressedFilesRead) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/gzip";
  const std::vector<std::string> files = corpusFiles(dir);
  if (files.empty()) GTEST_SKIP() << "compressed corpus not found under " << dir;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    parsertest::ReadResult r = parsertest::readFile(dir + "/" + name);
    EXPECT_EQ(r.ok, 1);
    EXPECT_NE(r.root, nullptr);
    EXPECT_EQ(r.errors, "");
  }
}

}  // namespace

namespace {

class LenientScope {
 public:
  LenientScope() : saved_(ZelGetVrmlImportProfile()) {
    ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  }
  ~LenientScope() { ZelSetVrmlImportProfile(saved_); }

 private:
  int saved_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The quoted subject of a warning ("Foo" in: Unknown node type "Foo" skipped).
std::string subjectOf(const std::string& warning) {
  const size_t open = warning.find('"');
  const size_t close = open == std::string::npos ? open : warning.find('"', open + 1);
  if (close == std::string::npos) return "";
  return warning.substr(open + 1, close - open - 1);
}

// Files broken beyond skipping: malformed numbers and names run together
// (028), a template with placeholder syntax and a misspelt USE (046).
const std::set<std::string> kLenientFailures = {"028", "046"};
const std::string kListWithoutCommas = "040";

// Every file reads in the lenient profile except those broken beyond
// skipping, and each warning names a line of the file that shows what it is
// about (the type or field it quotes).
TEST(RealCorpus, LenientReadsAndWarnsAtRealLines) {
  const std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "real corpus not found under " << kCorpus;
  LenientScope lenient;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string text = parsertest::readTextFile(kCorpus + "/" + name);
    const std::vector<std::string> lines = linesOf(text);
    parsertest::ReadResult r = parsertest::readFile(kCorpus + "/" + name);
    const std::string number = name.substr(0, 3);
    if (kLenientFailures.count(number) != 0) {
      EXPECT_EQ(r.ok, 0);
      EXPECT_NE(r.errors, "");
    } else if (number == kListWithoutCommas && r.ok == 0) {
      // Reads once lists without commas are read; until then only that fails.
      EXPECT_NE(r.errors.find("Expected ',' or ']' but got"), std::string::npos) << r.errors;
    } else {
      EXPECT_EQ(r.ok, 1) << r.errors;
      EXPECT_EQ(r.errors, "");
    }
    // The files the exact profile reads give no warning.
    if (kExpectedFailures.count(number) == 0) {
      EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    }
    for (const parsertest::Message& m : r.messages) {
      if (m.severity != ZEL_VRML_WARNING) continue;
      ASSERT_GE(m.line, 1) << m.text;
      ASSERT_LE(m.line, static_cast<int>(lines.size())) << m.text;
      const std::string subject = subjectOf(m.text);
      if (!subject.empty()) {
        EXPECT_NE(lines[m.line - 1].find(subject), std::string::npos)
            << m.text << " at line " << m.line << ": " << lines[m.line - 1];
      }
    }
  }
}

}  // namespace
