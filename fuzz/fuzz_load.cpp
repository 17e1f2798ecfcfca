// libFuzzer target: the whole load, in both reading profiles. The first
// input byte is taken off the data and chooses the profile (bit 0: 1
// lenient); the rest is written to a scratch file and loaded with
// ZelLoadVrml; the returned scene is released. gzip input is decompressed up
// to a small limit so that every input stays fast.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "import/load.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/settings.h"

namespace {
void Quiet(void*, int, int, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zelvrml_fuzz::ScratchPath("load");
  if (size == 0) return 0;
  const int profile = (data[0] & 1) ? ZEL_VRML_PROFILE_LENIENT : ZEL_VRML_PROFILE_EXACT;
  if (!zelvrml_fuzz::WriteFile(path, data + 1, size - 1)) return 0;
  ZelSetVrmlMessageHandler(Quiet, nullptr);
  ZelSetVrmlGzipLimit(8u << 20);
  ZelSetVrmlImportProfile(profile);
  if (Zel3DBagRep* root = ZelLoadVrml(path.c_str())) root->Release();
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_EXACT);
  return 0;
}
