// libFuzzer target: gzip input. The first input byte is taken off the data:
// bit 0 chooses the reading profile, bit 1 the source (a FILE* or memory).
// Bit 2 set: the rest is a compressed stream as found in a file (the gzip
// magic is put in front when it is missing), so the decompressor meets
// damaged headers, blocks and trailers. Bit 2 clear: the rest is VRML text,
// compressed here (level 2 + bits 5-7) and then, by bits 3-4 (1 cut, 2 one
// byte changed), damaged at a place taken from the next two bytes, so the
// parser meets well-formed streams and the failures that come late. A small
// decompression limit keeps every input fast; a well-formed stream must
// never be reported as failed.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parser/input.h"
#include "parser/node.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace {

void Quiet(void*, int, int, const char*) {}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zelvrml fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

std::string Compress(const uint8_t* data, size_t size, int level) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, size), '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(r == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// Parses the bytes; 1 when the read succeeded.
int Parse(const std::string& bytes, int lenient, int useFile, int& sourceError) {
  QvDB::init();
  QvNode* root = nullptr;
  int ok = 0;
  QvInput in;
  in.setLenient(lenient);
  FILE* f = nullptr;
  if (useFile && !bytes.empty()) {
    f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (!f) return 0;
    in.setFilePointer(f);
  } else {
    in.setBuffer(bytes.data(), bytes.size());
  }
  ok = QvDB::read(&in, root);
  // Whatever was parsed, the stream must have been read to its end or its
  // failure known.
  char c;
  while (in.get(c)) {
  }
  sourceError = in.hasSourceError();
  if (f) std::fclose(f);
  if (root) root->removeReference();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  ZelSetVrmlMessageHandler(Quiet, nullptr);
  ZelSetVrmlGzipLimit(4u << 20);
  const int lenient = mode & 1;
  const int useFile = (mode >> 1) & 1;
  std::string stream;
  bool damaged = false;
  if (mode & 4) {
    stream.assign(reinterpret_cast<const char*>(data), size);
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) stream.insert(0, "\x1f\x8b");
  } else {
    // Two bytes of the input say where to cut or damage the stream.
    uint16_t place = 0;
    if (size >= 2) {
      place = static_cast<uint16_t>(data[0] | (data[1] << 8));
      data += 2;
      size -= 2;
    }
    stream = Compress(data, size, 2 + ((mode >> 5) & 7));
    if (stream.empty()) return 0;
    const size_t at = place % (stream.size() + 1);
    switch ((mode >> 3) & 3) {
      case 1:  // cut
        if (at < stream.size()) {
          stream.resize(at < 2 ? 2 : at);
          damaged = true;
        }
        break;
      case 2:  // one byte changed
        if (at < stream.size()) {
          stream[at] = static_cast<char>(stream[at] ^ (1 + (place >> 8) % 255));
          damaged = true;
        }
        break;
      default:
        break;
    }
  }
  int sourceError = 0;
  Parse(stream, lenient, useFile, sourceError);
  // A well-formed stream never fails as a stream (it may expand beyond the
  // limit, which is a failure of its own kind).
  if (!(mode & 4) && !damaged && sourceError && size < (4u << 20))
    Fail("a well-formed gzip stream was reported as failed");
  return 0;
}
