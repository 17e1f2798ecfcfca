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

// Compressed files are not read: they fail the header check at once.
TEST(RealCorpus, CompressedFilesFailTheHeaderCheck) {
  const std::string dir = std::string(ZELVRML_SHARED_CORPUS) + "/gzip";
  const std::vector<std::string> files = corpusFiles(dir);
  if (files.empty()) GTEST_SKIP() << "compressed corpus not found under " << dir;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    parsertest::ReadResult r = parsertest::readFile(dir + "/" + name);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.root, nullptr);
    EXPECT_EQ(r.errors, parsertest::readError("File does not have a valid header string", 1));
  }
}

}  // namespace
