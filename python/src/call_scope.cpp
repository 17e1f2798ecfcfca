#include "call_scope.h"

#include "platform/messages.h"
#include "platform/units.h"

namespace zelvrml::python {

CallScope::CallScope(const CallOptions& options) {
  ZelInitVrmlReadOptions(&read_);
  ZelInitVrmlWriteOptions(&write_);
  read_.profile =
      options.profile == Profile::kExact ? ZEL_VRML_PROFILE_EXACT : ZEL_VRML_PROFILE_LENIENT;
  // As the tool's --unit: metre files scale into the framework's millimetres
  // and back on save; millimetre files keep their numbers both ways.
  keepUnits_ = options.unit == Unit::kMillimetre;
  read_.unit = keepUnits_ ? ZEL_VRML_IMPORT_UNIT_ONE : ZEL_VRML_IMPORT_UNIT_THOUSAND;
  read_.keepFileUnits = keepUnits_ ? 1 : 0;
  write_.keepSceneUnits = keepUnits_ ? 1 : 0;
  write_.textureFiles = options.textureFiles ? 1 : 0;
  read_.messageHandler = &CallScope::Handle;
  read_.messageContext = this;
  write_.messageHandler = &CallScope::Handle;
  write_.messageContext = this;
}

float CallScope::SaveUnitFactor() const {
  // As ZelVrmlSaveUnitFactor() within a call that keeps or scales units.
  return keepUnits_ ? 1.0f : 0.001f;
}

void CallScope::Handle(void* context, const ZelVrmlMessage* message) {
  CallScope* self = static_cast<CallScope*>(context);
  if (!message) return;
  if (self->messages_.size() >= kKeptMessages) {
    ++self->omitted_;
    return;
  }
  try {
    self->messages_.push_back(Message{message->severity, message->line,
                                      message->text ? message->text : "",
                                      message->file ? message->file : ""});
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

}  // namespace zelvrml::python
