// The one place where the module enters the library.
//
//   {
//     pybind11::gil_scoped_release release;   // other Python threads run on
//     CallScope scope(options);                // the settings of this call alone
//     Zel3DBagRep* root = ZelLoadVrmlStreamWithOptions(file, name, scope.Read(), &info);
//     ...                                      // scope.Messages() holds what was said
//   }
//
// Every call into the library takes the settings of its own scope (reading
// profile, length unit, texture files) and sends its messages to the scope,
// so calls on several threads run at once without touching process-wide
// settings, the environment or the process-wide message handler. Code
// inside a scope must not touch Python objects: the GIL is not held there.
#pragma once

#include <string>
#include <vector>

#include "platform/settings.h"

namespace zelvrml::python {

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
  std::string file;  // "" when the message names none
};

class CallScope {
 public:
  // Messages kept per call; the rest are counted.
  static constexpr size_t kKeptMessages = 10000;

  explicit CallScope(const CallOptions& options);
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  const ZelVrmlReadOptions* Read() const { return &read_; }
  const ZelVrmlWriteOptions* Write() const { return &write_; }
  // Scene units to the file's: as a save of this call scales.
  float SaveUnitFactor() const;

  const std::vector<Message>& Messages() const { return messages_; }
  size_t Omitted() const { return omitted_; }
  // The cause of this thread's latest failed load and its line ("" when none).
  std::string LastError(int* line) const;

 private:
  static void Handle(void* context, const ZelVrmlMessage* message);

  ZelVrmlReadOptions read_;
  ZelVrmlWriteOptions write_;
  bool keepUnits_ = false;
  std::vector<Message> messages_;
  size_t omitted_ = 0;
};

}  // namespace zelvrml::python
