// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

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
#include "platform/units.h"

namespace {

constexpr size_t kStreamBufferSize = 0x10000;  // 64 KiB, fully buffered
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

}  // namespace

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path) {
  ZelNumericLocaleGuard locale;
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

  const float factor = ZelVrmlImportUnitFactor();
  res.mapping->SetCreaseAngle(ZelGetVrmlImportCreaseAngle());

  sceneRoot->SetMatrix(
      Zel4x4Matrix(ZelMathVectorf(factor, 0.0f, 0.0f), ZelMathVectorf(0.0f, factor, 0.0f),
                   ZelMathVectorf(0.0f, 0.0f, factor), ZelMathVectorf(0.0f, 0.0f, 0.0f)));
  res.mapping->SetBagRepRoot(sceneRoot);

  res.root->traverse(res.state);
  return sceneRoot;
}
