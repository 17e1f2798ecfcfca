// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "import/node_counts.h"
#include "import/state.h"
#include "parser/input.h"
#include "parser/node.h"
#include "platform/mapping.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/system.h"
#include "platform/units.h"

namespace {

constexpr size_t kStreamBufferSize = 0x10000;  // 64 KiB, fully buffered
constexpr const char kReadWasBad[] = "Read was bad";
constexpr const char kReadWasBadLine[] = "Read was bad\n";

// Everything one load creates for the conversion. Released in the load's
// order: file (before its buffer), buffer, input, node graph, builder, state.
// A stream handed in by the caller is never closed here.
struct LoadResources {
  std::FILE* file = nullptr;
  int ownsFile = 0;
  char* buffer = nullptr;
  QvInput* input = nullptr;
  QvNode* root = nullptr;
  ZelVisMapping* mapping = nullptr;
  QvState* state = nullptr;

  void closeFile() {
    if (file && ownsFile) std::fclose(file);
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

// Parses the stream in `res` and converts the graph; the numeric locale is
// already "C" and the last error cleared.
Zel3DBagRep* loadOpenStream(LoadResources& res, const char* path, ZelVrmlLoadInfo* info) {
  res.input = new (std::nothrow) QvInput;
  if (!res.input) return nullptr;
  res.input->setFilePointer(res.file);

  // A partial graph handed back with a failed read is released unconverted.
  const int readOk = QvDB::read(res.input, res.root);
  if (info && res.root) zelvrml_detail::countNodes(res.root, info->nodeCounts);
  if (!readOk || !res.root) {
    zel_messages::Emit(ZEL_VRML_ERROR, 0, kReadWasBad, kReadWasBadLine, stdout);
    std::fflush(stdout);
    return nullptr;
  }
  res.closeFile();  // the whole graph is in memory

  res.state = new (std::nothrow) QvState;
  if (!res.state || !res.state->stacks) return nullptr;
  const int namedStream = path && std::strcmp(path, "-") != 0;
  if (!res.state->setFileFolder(namedStream ? path : nullptr)) return nullptr;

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
  if (res.state->traversalFailed()) {
    // The conversion stopped (a graph nested too deeply through USE): no
    // partial scene is returned.
    sceneRoot->Release();
    return nullptr;
  }
  return sceneRoot;
}

}  // namespace

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path) { return ZelLoadVrmlWithInfo(path, nullptr); }

Zel3DBagRep* ZelLoadVrmlWithInfo(const char* path, ZelVrmlLoadInfo* info) {
  ZelNumericLocaleGuard locale;
  zel_messages::ClearLastError();
  if (info) info->nodeCounts.clear();
  QvDB::init();
  if (!path) return nullptr;

  LoadResources res;
  res.file = std::fopen(path, "r");
  if (!res.file) return nullptr;
  res.ownsFile = 1;
  res.buffer = static_cast<char*>(std::malloc(kStreamBufferSize));
  if (res.buffer) std::setvbuf(res.file, res.buffer, _IOFBF, kStreamBufferSize);
  return loadOpenStream(res, path, info);
}

Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info) {
  ZelNumericLocaleGuard locale;
  zel_messages::ClearLastError();
  if (info) info->nodeCounts.clear();
  QvDB::init();
  if (!file) return nullptr;

  // The caller's stream keeps its own buffering: it may have been read from
  // already, and a buffer of ours would not outlive this call.
  LoadResources res;
  res.file = file;
  return loadOpenStream(res, path, info);
}
