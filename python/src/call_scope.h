// The one place where the module enters the library.
//
//   {
//     pybind11::gil_scoped_release release;   // other Python threads run on
//     CallScope scope(options);                // one library call at a time
//     Zel3DBagRep* root = ZelLoadVrmlStream(file, name, &info);
//     ...                                      // scope.Messages() holds what was said
//   }
//
// The library keeps its settings and its message handler process-wide, so a
// scope serializes every call with one mutex, applies the call's settings
// (reading profile, length unit) under it and collects the messages of the
// call. Code inside a scope must not touch Python objects: the GIL is not
// held there.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zelvrml_py {

enum class Profile { kLenient, kExact };
enum class Unit { kMetre, kMillimetre };

struct CallOptions {
  Profile profile = Profile::kLenient;
  Unit unit = Unit::kMetre;
  bool textureFiles = false;  // VRML saves write textures as files beside
};

struct Message {
  int severity = 0;  // ZEL_VRML_ERROR or ZEL_VRML_WARNING
  int line = 0;
  std::string text;
};

class CallScope {
 public:
  // Messages kept per call; the rest are counted.
  static constexpr size_t kKeptMessages = 10000;

  explicit CallScope(const CallOptions& options);
  // The library's lock alone, for what needs no settings (releasing a scene).
  static std::unique_lock<std::mutex> LockLibrary();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  const std::vector<Message>& Messages() const { return messages_; }
  size_t Omitted() const { return omitted_; }
  // The last error of the call and its line ("" when none).
  std::string LastError(int* line) const;

 private:
  static void Handle(void* context, int severity, int line, const char* text);

  std::unique_lock<std::mutex> lock_;
  std::vector<Message> messages_;
  size_t omitted_ = 0;
  int savedProfile_ = 0, savedUnit_ = 0, savedTextureFiles_ = 0;
  bool hadVariable_ = false;
  std::string savedVariable_;
};

}  // namespace zelvrml_py
