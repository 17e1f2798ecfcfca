// Helpers shared by the libFuzzer targets: a per-process scratch file that
// holds the current input, because the load entry reads from a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelvrml_fuzz {

// A path in $TMPDIR (or /tmp) unique to this process; `tag` tells the files
// of one target apart.
inline std::string ScratchPath(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zelvrml_fuzz_" + tag + "_" +
         std::to_string(static_cast<long>(getpid())) + ".wrl";
}

// Replaces the file's contents with the bytes; false when it cannot.
inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Stops the run with a message that libFuzzer records as a finding.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "zelvrml fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zelvrml_fuzz
