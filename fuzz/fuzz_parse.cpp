// libFuzzer target: the parser alone. The input bytes are read by QvDB::read
// through a memory stream, exactly as the load reads a file; the node graph
// (complete or partial) is destroyed afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parser/input.h"
#include "parser/node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen refuses an empty buffer; one NUL byte of size 0 still gives an
  // empty stream on glibc, so an empty input is read through a dummy byte.
  static char empty[1] = {0};
  void* bytes = size ? const_cast<uint8_t*>(data) : static_cast<void*>(empty);
  FILE* f = fmemopen(bytes, size ? size : 1, "r");
  if (!f) return 0;
  if (size == 0) std::fgetc(f);  // consume the dummy byte: the stream is at its end
  QvDB::init();
  QvNode* root = nullptr;
  {
    QvInput in;
    in.setFilePointer(f);
    QvDB::read(&in, root);
  }
  std::fclose(f);
  if (root) root->removeReference();
  return 0;
}
