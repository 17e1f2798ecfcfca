// libFuzzer target: the parser alone, in both reading profiles. The first
// input byte is taken off the data: bit 0 chooses the profile (1 lenient),
// bit 1 the source (0 a memory stream read as a FILE*, as the load reads a
// file; 1 memory bound with setBuffer). The rest is read by QvDB::read; the
// node graph (complete or partial) is destroyed afterwards. gzip input is
// decompressed up to a small limit so that every input stays fast.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "parser/input.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace {
void Quiet(void*, int, int, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  ZelSetVrmlMessageHandler(Quiet, nullptr);
  ZelSetVrmlGzipLimit(8u << 20);
  QvDB::init();
  QvNode* root = nullptr;
  if (mode & 2) {
    QvInput in;
    in.setLenient(mode & 1);
    in.setBuffer(reinterpret_cast<const char*>(data), size);
    QvDB::read(&in, root);
  } else {
    // fmemopen refuses an empty buffer; one NUL byte of size 0 still gives
    // an empty stream on glibc, so an empty input is read through a dummy
    // byte.
    static char empty[1] = {0};
    void* bytes = size ? const_cast<uint8_t*>(data) : static_cast<void*>(empty);
    FILE* f = fmemopen(bytes, size ? size : 1, "r");
    if (!f) return 0;
    if (size == 0) std::fgetc(f);  // consume the dummy byte: the stream is at its end
    {
      QvInput in;
      in.setLenient(mode & 1);
      in.setFilePointer(f);
      QvDB::read(&in, root);
    }
    std::fclose(f);
  }
  if (root) root->removeReference();
  return 0;
}
