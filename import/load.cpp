// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "import/state.h"
#include "parser/input.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/reps.h"
#include "platform/system.h"

namespace {

constexpr size_t kStreamBufferSize = 0x10000;  // 64 KiB, fully buffered
// Unit factors by the host's import-unit setting.
constexpr int kUnitSettingTimesTen = 1;
constexpr int kUnitSettingTimesThousand = 2;
constexpr float kUnitFactorOne = 1.0f;
constexpr float kUnitFactorTen = 10.0f;
constexpr float kUnitFactorThousand = 1000.0f;
constexpr const char kUnitVariable[] = "ZelVrmlUnit";
// Compared with its terminating NUL: exactly "mm", case-sensitive.
constexpr const char kMillimetres[] = "mm";

// Keeps the caller's numeric locale and puts it back, whatever path the load
// takes; in between the parser reads a decimal point as such.
class NumericLocaleGuard {
 public:
  NumericLocaleGuard() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (current) {
      const size_t size = std::strlen(current) + 1;
      saved_ = static_cast<char*>(std::malloc(size));
      if (saved_) std::memcpy(saved_, current, size);
    }
    std::setlocale(LC_NUMERIC, "C");
  }
  ~NumericLocaleGuard() {
    if (saved_) {
      std::setlocale(LC_NUMERIC, saved_);
      std::free(saved_);
    }
  }
  NumericLocaleGuard(const NumericLocaleGuard&) = delete;
  NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

 private:
  char* saved_ = nullptr;
};

// Everything one load creates for the conversion. Released in the load's
// order: file (before its buffer), buffer, input, node graph, builder, state.
struct LoadResources {
  std::FILE* file = nullptr;
  char* buffer = nullptr;
  QvInput* input = nullptr;
  QvNode* root = nullptr;
  ZelVisMapping* mapping = nullptr;
  QvState* state = nullptr;

  void closeFile() {
    if (file) std::fclose(file);
    file = nullptr;
  }
  ~LoadResources() {
    closeFile();
    std::free(buffer);
    delete input;
    if (root) root->unref();
    delete mapping;
    delete state;
  }
};

float unitFactor() {
  float factor = kUnitFactorOne;
  const int setting = ZelGetVrmlImportUnit();
  if (setting == kUnitSettingTimesTen) {
    factor = kUnitFactorTen;
  } else if (setting == kUnitSettingTimesThousand) {
    factor = kUnitFactorThousand;
  }
  return factor;
}

int unitOverriddenToMillimetres() {
  const char* value = ZelGetEnv(kUnitVariable);
  return value && std::strcmp(value, kMillimetres) == 0;
}

}  // namespace

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path) {
  NumericLocaleGuard locale;
  QvDB::init();
  if (!path) return nullptr;

  LoadResources res;
  res.file = std::fopen(path, "r");
  if (!res.file) return nullptr;
  res.buffer = static_cast<char*>(std::malloc(kStreamBufferSize));
  if (res.buffer) std::setvbuf(res.file, res.buffer, _IOFBF, kStreamBufferSize);

  res.input = new (std::nothrow) QvInput;
  if (!res.input) return nullptr;
  res.input->setFilePointer(res.file);

  // A partial graph handed back with a failed read is released unconverted.
  const int readOk = QvDB::read(res.input, res.root);
  if (!readOk || !res.root) {
    std::printf("Read was bad\n");
    std::fflush(stdout);
    return nullptr;
  }
  res.closeFile();  // the whole graph is in memory

  res.state = new (std::nothrow) QvState;
  if (!res.state || !res.state->stacks) return nullptr;
  if (!res.state->setFileFolder(path)) return nullptr;

  res.mapping = new (std::nothrow) ZelVisMapping;
  if (!res.mapping) return nullptr;
  res.mapping->SetFlagLevelOfDetail(1);
  ZelVisMapping::SetCurrentMapping(res.mapping);

  Zel3DBagRep* sceneRoot = new Zel3DBagRep;
  if (!sceneRoot) return nullptr;

  float factor = unitFactor();
  res.mapping->SetCreaseAngle(ZelGetVrmlImportCreaseAngle());
  if (unitOverriddenToMillimetres()) factor = kUnitFactorOne;

  sceneRoot->SetMatrix(
      Zel4x4Matrix(ZelMathVectorf(factor, 0.0f, 0.0f), ZelMathVectorf(0.0f, factor, 0.0f),
                   ZelMathVectorf(0.0f, 0.0f, factor), ZelMathVectorf(0.0f, 0.0f, 0.0f)));
  res.mapping->SetBagRepRoot(sceneRoot);

  res.root->traverse(res.state);
  return sceneRoot;
}
