// The save entry: whole files, the unit variable, the locale, failures that
// must give 1 and keep the old file, and the protocol and class objects.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export/maker.h"
#include "export/makers.h"
#include "export/options.h"
#include "export/save.h"
#include "platform/reps.h"
#include "platform/viewer.h"

namespace {

const std::string kHeader = "#VRML V1.0 ascii\nSeparator{\n";
const std::string kClosing = "\n}\n";
const std::string kDefaultCamera =
    "DEF PerspectiveCamera0 PerspectiveCamera\n{\n"
    " position      0.000000 0.000000 10.000000\n"
    " orientation   1.000000 0.000000 0.000000 0.000000\n"
    " focalDistance 10.000000 \n"
    " heightAngle   0.785375 \n}\n";
const std::string kMetreUnit =
    "\nMatrixTransform { matrix\n 0.001 0 0 0\n0 0.001 0 0\n 0 0 0.001 0\n 0 0 0 1\n}\n";
const std::string kMillimetreUnit =
    "\nMatrixTransform { matrix\n 1 0 0 0\n0 1 0 0\n 0 0 1 0\n 0 0 0 1\n}\n";
const std::string kOldContent = "old content, must survive a failed save\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zelvrml-save-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
  }
  ~TempFolder() {
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (path_ != "/tmp") (void)std::system(command.c_str());
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, so that a test sees a temporary file left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

 private:
  std::string path_;
};

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A rep class of the test with a maker of its own: a Separator holding its
// DEF/USE line and, when asked, many markers.
class SaveTestRep : public ZelRep {
  ZEL_DECLARE_META()
 public:
  int markers = 0;
};
ZEL_DEFINE_META(SaveTestRep, ZelRep, 0x5a454cf0u, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 9})

class SaveTestMaker : public ZelProtocolVrmlMaker {
 public:
  static ZelVizBaseCodeExtension* Create() { return new SaveTestMaker; }
  int MakeVrml(ZelVrmlOptions* writer) override {
    SaveTestRep* rep = static_cast<SaveTestRep*>(GetImpl());
    if (!writer || !rep) return 0;
    if (!writer->IsDitoDefined(rep)) return 1;
    writer->OpenSeparator();
    std::vector<float> points(3 * static_cast<size_t>(rep->markers), 1.25f);
    writer->Make3DMarkerGP(points.data(), rep->markers);
    writer->CloseLevel();
    return 1;
  }
};
ZelVizBaseCodeExtensionID saveTestRegistration("SaveTestMaker", "SaveTestRep",
                                               "ZelProtocolVrmlMaker", &SaveTestMaker::Create);

// Keeps the numeric locale of the test process as it was.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = current ? current : "C";
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  std::string saved_;
  TempFolder folder_;
};

// A non-"C" numeric locale that exists here, to see it restored.
const char* OtherLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "C.UTF-8", "C.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) return name;
  }
  return nullptr;
}

// Switches LC_NUMERIC to a locale with a decimal comma and returns 1, or 0
// when none can be had. Without an installed one it is built once with
// localedef into the build folder and found through LOCPATH.
int UseCommaLocale() {
  const char* kName = "de_DE.UTF-8";
  if (std::setlocale(LC_NUMERIC, kName)) return 1;
  std::string folder = std::string(ZELVRML_BINARY_DIR) + "/test-locales";
  std::string command = "mkdir -p '" + folder + "' && (test -d '" + folder + "/" + kName +
                        "' || localedef -i de_DE -f UTF-8 '" + folder + "/" + kName +
                        "') >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return 0;
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_NUMERIC, kName) != nullptr;
}

// Runs `save` in a child process without root's rights over files and
// returns its result (-1 when the child could not run it).
int RunUnprivileged(const std::function<int()>& save) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0) {
      const gid_t kNobodyGroup = 65534;
      const uid_t kNobody = 65534;
      if (setgid(kNobodyGroup) != 0 || setuid(kNobody) != 0) _exit(100);
    }
    _exit(save());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST_F(SaveTest, NoRepsWithViewerGivesCameraAndUnitMatrix) {
  ScopedEnv unit("ZelVrmlUnit", nullptr);
  ZelViewer viewer;
  std::string path = folder_.File("empty.wrl");
  EXPECT_EQ(ZelSaveVrml(nullptr, 0, &viewer, path, 0), 0);
  EXPECT_EQ(ReadFile(path), kHeader + kDefaultCamera + kMetreUnit + kClosing);
}

TEST_F(SaveTest, UnitVariable) {
  struct Row {
    const char* name;
    const char* value;
    const std::string& matrix;
  } rows[] = {
      {"unset", nullptr, kMetreUnit},   {"exactly mm", "mm", kMillimetreUnit},
      {"upper case", "MM", kMetreUnit}, {"mm and more", "mm ", kMetreUnit},
      {"m", "m", kMetreUnit},           {"empty", "", kMetreUnit},
  };
  for (const Row& row : rows) {
    ScopedEnv unit("ZelVrmlUnit", row.value);
    std::string path = folder_.File("unit.wrl");
    EXPECT_EQ(ZelSaveVrml(nullptr, 0, nullptr, path, 0), 0) << row.name;
    EXPECT_EQ(ReadFile(path), kHeader + row.matrix + kClosing) << "case: " << row.name;
  }
}

// Reps in array order, a null entry skipped, shared reps referenced, the
// numbering of names the same in every save of the same scene.
TEST_F(SaveTest, RepsInOrderAndDeterministicNames) {
  ScopedEnv unit("ZelVrmlUnit", "mm");
  SaveTestRep a, b;
  ZelRep* reps[] = {&a, nullptr, &b, &a};
  const std::string expected = kHeader + kMillimetreUnit +
                               "DEF _1 \nSeparator {\n}\nDEF _2 \nSeparator {\n}\nUSE _1 \n" +
                               kClosing;
  std::string first = folder_.File("first.wrl"), second = folder_.File("second.wrl");
  EXPECT_EQ(ZelSaveVrml(reps, 4, nullptr, first, 0), 0);
  EXPECT_EQ(ZelSaveVrml(reps, 4, nullptr, second, 0), 0);
  EXPECT_EQ(ReadFile(first), expected);
  EXPECT_EQ(ReadFile(second), expected);
  EXPECT_EQ(ZelSaveVrml(reps, -3, nullptr, first, 0), 0);
  EXPECT_EQ(ReadFile(first), kHeader + kMillimetreUnit + kClosing);
}

TEST_F(SaveTest, PmxRepIsPreparedBeforeItsVisit) {
  ZelPmxRep* pmx = new ZelPmxRep;
  SaveTestRep* child = new SaveTestRep;
  pmx->AddPendingChild(child);
  ZelRep* reps[] = {pmx};
  EXPECT_EQ(ZelSaveVrml(reps, 1, nullptr, folder_.File("pmx.wrl"), 0), 0);
  EXPECT_EQ(pmx->GetNumberOfChildren(), 1);
  child->Release();
  pmx->Release();
}

// A rep tree with containers nested deeper than a save writes fails the save
// and the earlier file stays as it was; a tree at the limit is saved in full.
TEST_F(SaveTest, TreeTooDeepForAFileGivesOneAndKeepsTheFile) {
  struct Row {
    const char* name;
    int bags;
    int lodAtTheBottom;
    int result;
  } rows[] = {
      {"bags at the limit", kZelVrmlMaxContainerNesting, 0, 0},
      {"one bag more", kZelVrmlMaxContainerNesting + 1, 0, 1},
      {"a level of detail below the limit", kZelVrmlMaxContainerNesting, 1, 1},
  };
  for (const Row& row : rows) {
    Zel3DBagRep* top = new Zel3DBagRep;
    Zel3DBagRep* bag = top;
    for (int i = 1; i < row.bags; ++i) {
      Zel3DBagRep* child = new Zel3DBagRep;
      bag->AddChild(child);
      child->Release();
      bag = child;
    }
    SaveTestRep* leaf = new SaveTestRep;
    if (row.lodAtTheBottom) {
      Zel3DLodRep* lod = new Zel3DLodRep;
      lod->AddLevel(leaf, 0.0f);
      bag->AddChild(lod);
      lod->Release();
    } else {
      bag->AddChild(leaf);
    }
    leaf->Release();
    const std::string path = folder_.File("deep.wrl");
    WriteFile(path, kOldContent);
    ZelRep* reps[] = {top};
    EXPECT_EQ(row.result, ZelSaveVrml(reps, 1, nullptr, path, 0)) << row.name;
    top->Release();
    const std::string text = ReadFile(path);
    if (row.result) {
      EXPECT_EQ(kOldContent, text) << row.name;
    } else {
      EXPECT_NE(std::string::npos, text.find("DEF _1 \nSeparator {\n}\n")) << row.name;
    }
    EXPECT_EQ(folder_.Entries().size(), 1u) << row.name << ": temporary file left";
  }
}

// A replaced file keeps its permissions; a symbolic link stays a link and its
// target gets the text.
TEST_F(SaveTest, ReplacesExistingFileInPlace) {
  std::string real = folder_.File("real.wrl"), link = folder_.File("link.wrl");
  WriteFile(real, kOldContent);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(ZelSaveVrml(nullptr, 0, nullptr, link, 0), 0);
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(real).compare(0, kHeader.size(), kHeader), 0);
  EXPECT_EQ(folder_.Entries().size(), 2u);  // no temporary file left
}

TEST_F(SaveTest, UnwritablePathsGiveOneAndKeepTheLocale) {
  const char* other = OtherLocale();
  std::string expectedLocale = std::setlocale(LC_NUMERIC, nullptr);
  std::string plain = folder_.File("plain.wrl");
  WriteFile(plain, kOldContent);
  struct Row {
    const char* name;
    std::string path;
  } rows[] = {
      {"a directory", folder_.Path()},
      {"a folder that does not exist", folder_.File("missing/out.wrl")},
      {"a file used as a folder", plain + "/out.wrl"},
      {"an empty name", ""},
  };
  ZelViewer viewer;
  for (const Row& row : rows) {
    EXPECT_EQ(ZelSaveVrml(nullptr, 0, &viewer, row.path, 0), 1) << "case: " << row.name;
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), expectedLocale) << "case: " << row.name;
  }
  EXPECT_EQ(ReadFile(plain), kOldContent);
  EXPECT_EQ(folder_.Entries().size(), 1u);
  if (!other) std::printf("note: only the C locale exists here\n");
}

// Under a decimal-comma locale the file still has decimal points, and the
// caller's locale is back afterwards.
TEST_F(SaveTest, CommaLocaleIsRestoredAndNotUsed) {
  if (!UseCommaLocale()) GTEST_SKIP() << "no decimal-comma locale can be installed here";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const std::string commaLocale = std::setlocale(LC_NUMERIC, nullptr);
  ScopedEnv unit("ZelVrmlUnit", nullptr);
  ZelViewer viewer;
  std::string path = folder_.File("comma.wrl");
  EXPECT_EQ(ZelSaveVrml(nullptr, 0, &viewer, path, 0), 0);
  EXPECT_EQ(ReadFile(path), kHeader + kDefaultCamera + kMetreUnit + kClosing);
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), commaLocale);

  // The writer alone, used without the entry's switch to "C".
  {
    ZelVrmlOptions writer(nullptr, path, 0);
    float a[] = {0, 0.5f, 0}, b[] = {1.5f, 0, 0}, c[] = {0, 0, 1}, origin[] = {0.25f, 0, 0};
    writer.Make3DCylinderGP(a, b, c, 2.5f, 0.75f, origin);
    writer.InsertViewpoint(&viewer.GetMain3DViewpoint());
    EXPECT_EQ(writer.Close(), 1);
  }
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("radius 0.75\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" focalDistance 10.000000 \n"), std::string::npos) << text;
  EXPECT_EQ(text.find(','), text.find(",\n"));  // commas only as list separators
}

// Without the right to write the file or its folder: 1, the file untouched.
TEST_F(SaveTest, NoWriteRightGivesOneAndKeepsTheFile) {
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);
  std::string readOnly = folder_.File("read-only.wrl");
  WriteFile(readOnly, kOldContent);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(RunUnprivileged([&] { return ZelSaveVrml(nullptr, 0, nullptr, readOnly, 0); }), 1);
  EXPECT_EQ(ReadFile(readOnly), kOldContent);

  std::string closedFolder = folder_.File("closed");
  ASSERT_EQ(mkdir(closedFolder.c_str(), 0755), 0);
  std::string inside = closedFolder + "/out.wrl";
  WriteFile(inside, kOldContent);
  ASSERT_EQ(chmod(inside.c_str(), 0666), 0);
  ASSERT_EQ(chmod(closedFolder.c_str(), 0555), 0);
  EXPECT_EQ(RunUnprivileged([&] { return ZelSaveVrml(nullptr, 0, nullptr, inside, 0); }), 1);
  EXPECT_EQ(ReadFile(inside), kOldContent);
  EXPECT_EQ(folder_.Entries().size(), 2u);
}

namespace {

// Lets files grow to at most `bytes` while it lives: writes beyond fail as on
// a full disk (the signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  bool Active() const { return active_; }

 private:
  rlimit saved_;
  void (*previous_)(int);
  bool active_ = false;
};

}  // namespace

TEST_F(SaveTest, FullDiskGivesOneAndKeepsTheFile) {
  std::string target = folder_.File("target.wrl");
  WriteFile(target, kOldContent);
  SaveTestRep big;
  big.markers = 100000;  // several output blocks
  ZelRep* reps[] = {&big};
  ZelViewer viewer;
  struct Row {
    const char* name;
    rlim_t limit;
  } rows[] = {
      {"full from the first block", 100},
      {"full in the middle of the text", 600 * 1024},
  };
  for (const Row& row : rows) {
    int result;
    {
      FileSizeLimit limit(row.limit);
      ASSERT_TRUE(limit.Active());
      result = ZelSaveVrml(reps, 1, &viewer, target, 0);
    }
    EXPECT_EQ(result, 1) << "case: " << row.name;
    EXPECT_EQ(ReadFile(target), kOldContent) << "case: " << row.name;
    EXPECT_EQ(folder_.Entries().size(), 1u) << "case: " << row.name;
  }
  // Without the limit the same save succeeds.
  EXPECT_EQ(ZelSaveVrml(reps, 1, &viewer, target, 0), 0);
  EXPECT_GT(ReadFile(target).size(), 1000000u);
}

TEST_F(SaveTest, DeviceThatIsFullGivesOne) {
  struct stat info;
  if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "/dev/full is not available";
  EXPECT_EQ(ZelSaveVrml(nullptr, 0, nullptr, "/dev/full", 0), 1);
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(SaveRegistry, ProtocolAndMakerClass) {
  const ZelVizBaseCodeExtensionID* id = ZelProtocolVrmlMaker::ClassID();
  ASSERT_EQ(id, &ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID);
  EXPECT_EQ(id->GetExtensionName(), nullptr);
  EXPECT_EQ(id->GetClassName(), nullptr);
  EXPECT_STREQ(id->GetProtocolName(), "ZelProtocolVrmlMaker");
  EXPECT_EQ(id->GetCreator(), nullptr);

  const ZelMetaClass* meta = ZelVrmlMaker::MetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta, ZelFindInDictionary(IID_ZelVrmlMaker));
  EXPECT_STREQ(ZelVrmlMaker::ClassName(), "ZelVrmlMaker");
  EXPECT_TRUE(ZelVrmlMaker::ClassId() == IID_ZelVrmlMaker);
  EXPECT_EQ(meta->GetBase(), ZelBaseUnknown::MetaObject());
  EXPECT_EQ(meta->GetSecondBase(), nullptr);
  EXPECT_EQ(meta->GetClassKind(), 8);
  EXPECT_STREQ(meta->GetFWname(), "Visualization");
  const ZelGUID expected = {0x7EF4493Bu, 0xBA64, 0x0000, {0x02, 0x80, 0x03, 0x0B, 0xA6, 0, 0, 0}};
  EXPECT_TRUE(IID_ZelVrmlMaker == expected);

  // An object without a maker, and a null object, are skipped.
  ZelGraphicPrimitive* nothing = nullptr;
  EXPECT_EQ(ZelVrmlVisit(nothing, nullptr), 0);
}
