/*
 * Sends a message either to the installed handler or to the caller's default stream, never both,
 * and first records errors in process-wide globals that stay until they are cleared or replaced.
 */
#include "platform/messages.h"

#include <string>

namespace {
ZelVrmlMessageHandler gHandler = nullptr;
void* gContext = nullptr;
std::string gLastError;
int gLastErrorLine = 0;
bool gHasLastError = false;
}  // namespace

void ZelSetVrmlMessageHandler(ZelVrmlMessageHandler handler, void* context) {
  gHandler = handler;
  // A null handler drops the context too, so no stale pointer is kept.
  gContext = handler != nullptr ? context : nullptr;
}

const char* ZelVrmlLastError(int* line) {
  if (line != nullptr) *line = gHasLastError ? gLastErrorLine : 0;
  return gHasLastError ? gLastError.c_str() : nullptr;
}

namespace zel_messages {

void Emit(int severity, int line, const char* message, const char* defaultText,
          std::FILE* defaultStream, LastError role) {
  if (message == nullptr) message = "";
  if (severity == ZEL_VRML_ERROR && (role == kBecomesLastError || !gHasLastError)) {
    try {
      // The copy comes first because it alone can throw; the line and flag then change only
      // together with the text.
      gLastError.assign(message);
      gLastErrorLine = line;
      gHasLastError = true;
    } catch (...) {
      // Out of memory: keep the previous text rather than fail the report.
    }
  }
  if (gHandler != nullptr) {
    gHandler(gContext, severity, line, message);
    return;
  }
  if (defaultText != nullptr && defaultStream != nullptr) std::fputs(defaultText, defaultStream);
}

bool HasHandler() { return gHandler != nullptr; }

void ClearLastError() {
  gLastError.clear();
  gLastErrorLine = 0;
  gHasLastError = false;
}

}  // namespace zel_messages
