#include "call_scope.h"

#include <cstdlib>

#include "platform/messages.h"
#include "platform/settings.h"
#include "platform/units.h"

namespace zelvrml_py {

namespace {
std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

std::unique_lock<std::mutex> CallScope::LockLibrary() {
  return std::unique_lock<std::mutex>(LibraryMutex());
}

CallScope::CallScope(const CallOptions& options) : lock_(LibraryMutex()) {
  savedProfile_ = ZelGetVrmlImportProfile();
  savedUnit_ = ZelGetVrmlImportUnit();
  savedTextureFiles_ = ZelGetVrmlSaveTextureFiles();
  if (const char* value = std::getenv(kZelVrmlUnitVariable)) {
    hadVariable_ = true;
    savedVariable_ = value;
  }
  ZelSetVrmlImportProfile(options.profile == Profile::kExact ? ZEL_VRML_PROFILE_EXACT
                                                             : ZEL_VRML_PROFILE_LENIENT);
  // As the tool's --unit: metre files scale into the framework's millimetres
  // and back on save; millimetre files keep their numbers both ways.
  if (options.unit == Unit::kMetre) {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_THOUSAND);
    unsetenv(kZelVrmlUnitVariable);
  } else {
    ZelSetVrmlImportUnit(ZEL_VRML_IMPORT_UNIT_ONE);
    setenv(kZelVrmlUnitVariable, kZelVrmlUnitMillimetres, 1);
  }
  ZelSetVrmlSaveTextureFiles(options.textureFiles ? 1 : 0);
  ZelSetVrmlMessageHandler(&CallScope::Handle, this);
}

CallScope::~CallScope() {
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  ZelSetVrmlImportProfile(savedProfile_);
  ZelSetVrmlImportUnit(savedUnit_);
  ZelSetVrmlSaveTextureFiles(savedTextureFiles_);
  if (hadVariable_)
    setenv(kZelVrmlUnitVariable, savedVariable_.c_str(), 1);
  else
    unsetenv(kZelVrmlUnitVariable);
}

void CallScope::Handle(void* context, int severity, int line, const char* text) {
  CallScope* self = static_cast<CallScope*>(context);
  if (self->messages_.size() >= kKeptMessages) {
    ++self->omitted_;
    return;
  }
  try {
    self->messages_.push_back(Message{severity, line, text ? text : ""});
  } catch (...) {
    ++self->omitted_;
  }
}

std::string CallScope::LastError(int* line) const {
  int at = 0;
  const char* text = ZelVrmlLastError(&at);
  if (line) *line = text ? at : 0;
  return text ? text : "";
}

}  // namespace zelvrml_py
