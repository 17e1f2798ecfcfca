// A rich fixture file reads into the expected graph; every truncation of it
// fails or succeeds cleanly (run under the sanitizers for memory faults).
#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"
#include "tests/parser/support_parse.h"

namespace {

const std::string kRich = std::string(ZELVRML_TEST_DATA) + "/parser/rich.wrl";
const char* const kRichGraph =
    "Group(Separator:Root(Info,ShapeHints,Material:Red,MaterialBinding,Transform,Coordinate3,"
    "IndexedFaceSet,"
    "Texture2,Cone,Switch(Cube,Material:Red*),LOD(Sphere,Group),Extra,FontStyle,AsciiText,PointSet)"
    ")";

TEST(RichFixture, ReadsCompletely) {
  parsertest::ReadResult r = parsertest::readFile(kRich);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.graph, kRichGraph);
  QvIndexedFaceSet* ifs = parsertest::firstOfType<QvIndexedFaceSet>(r.root);
  ASSERT_NE(ifs, nullptr);
  ASSERT_EQ(ifs->coordIndex.valueCount, 8);
  EXPECT_EQ(ifs->coordIndex.values[6], 3);
  QvMaterial* m = parsertest::firstOfType<QvMaterial>(r.root);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getRefCount(), 2);
  EXPECT_EQ(m->diffuseColor.valueCount, 2);
  QvInfo* info = parsertest::firstOfType<QvInfo>(r.root);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->string.value.getString(), "quoted \"text\" with\\nnewline");
  QvPointSet* ps = parsertest::firstOfType<QvPointSet>(r.root);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->numPoints.value, -1);
  EXPECT_EQ(ps->numPoints.isIgnored(), 1);
  QvFontStyle* fs = parsertest::firstOfType<QvFontStyle>(r.root);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->style.value, 3);
}

TEST(RichFixture, EveryTruncationEndsCleanly) {
  const std::string text = parsertest::readTextFile(kRich);
  ASSERT_FALSE(text.empty());
  const size_t end = text.rfind('}') + 1;  // after this only white space and a comment
  for (size_t n = 0; n < text.size(); ++n) {
    parsertest::ReadResult r = parsertest::readText(text.substr(0, n));
    if (n < end) {
      EXPECT_EQ(r.ok, 0) << "prefix of " << n << " bytes";
      EXPECT_NE(r.errors.find("VRML read error: "), std::string::npos)
          << "prefix of " << n << " bytes";
    } else {
      EXPECT_EQ(r.graph, kRichGraph) << "prefix of " << n << " bytes";
    }
  }
}

// The lenient profile goes past more, but every truncation still ends
// cleanly: a failure comes with an error, and only prefixes holding the
// whole scene read it all.
TEST(RichFixture, EveryTruncationEndsCleanlyWhenLenient) {
  const std::string text = parsertest::readTextFile(kRich);
  ASSERT_FALSE(text.empty());
  const int saved = ZelGetVrmlImportProfile();
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);
  const size_t end = text.rfind('}') + 1;
  for (size_t n = 0; n < text.size(); ++n) {
    parsertest::ReadResult r = parsertest::readText(text.substr(0, n));
    if (r.ok == 0) {
      EXPECT_NE(r.errors.find("VRML read error: "), std::string::npos)
          << "prefix of " << n << " bytes";
    }
    if (n < end) {
      EXPECT_NE(r.graph, kRichGraph) << "prefix of " << n << " bytes";
    }
    for (const parsertest::Message& m : r.messages)
      EXPECT_GE(m.line, 1) << m.text << " (prefix of " << n << " bytes)";
  }
  ZelSetVrmlImportProfile(saved);
}

}  // namespace
