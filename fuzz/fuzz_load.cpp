// libFuzzer target: the whole load. The input is written to a scratch file
// and loaded with ZelLoadVrml; the returned scene is released.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "import/load.h"
#include "platform/reps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zelvrml_fuzz::ScratchPath("load");
  if (!zelvrml_fuzz::WriteFile(path, data, size)) return 0;
  if (Zel3DBagRep* root = ZelLoadVrml(path.c_str())) root->Release();
  return 0;
}
