// The one path of the library's messages: parse errors, load warnings, the
// "Read was bad" line and the warnings of the resource readers.
//
//   static void collect(void* ctx, int severity, int line, const char* text) {
//     static_cast<std::vector<std::string>*>(ctx)->push_back(text);
//   }
//   std::vector<std::string> messages;
//   ZelSetVrmlMessageHandler(collect, &messages);   // the library prints nothing
//   Zel3DBagRep* root = ZelLoadVrml("model.wrl");
//   ZelSetVrmlMessageHandler(nullptr, nullptr);     // back to the default output
//
// `message` is the formatted text alone (no "VRML read error: " prefix, no
// location line); `line` is the input's line, 0 where there is none. With no
// handler the library writes each message as it always has: parse errors on
// standard error with their location, "Read was bad" on standard output.
// The handler runs on the thread of the load; it must not call back into a
// load or a save.
#pragma once

#include <cstdio>

#include "platform/api.h"

enum { ZEL_VRML_ERROR = 0, ZEL_VRML_WARNING = 1 };

typedef void (*ZelVrmlMessageHandler)(void* context, int severity, int line, const char* message);

// Sets the handler (null: the default output) and the context passed to it.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlMessageHandler(ZelVrmlMessageHandler handler,
                                                          void* context);

// The last error reported since the latest load started (the cause of a
// failed load, not its closing "Read was bad"), or null when there was none;
// *line (when line is not null) receives its line, 0 for none.
// The text stays valid until the next load or the next error.
extern "C" ZEL_PLATFORM_API const char* ZelVrmlLastError(int* line);

// For the library's own reporting code.
namespace zel_messages {

// How an error takes part in ZelVrmlLastError.
enum LastError {
  kBecomesLastError = 0,
  // A closing summary ("Read was bad"): the last error only when the load
  // reported none before it, so that the cause and its line stay readable.
  kSummaryOfLastError = 1
};

// Reports one message: to the handler when one is set, else by writing
// `defaultText` to `defaultStream` (both may be null: then nothing is
// written by default). Errors are kept as the last error.
ZEL_PLATFORM_API void Emit(int severity, int line, const char* message, const char* defaultText,
                           std::FILE* defaultStream, LastError role = kBecomesLastError);

// True when a host handler is set (so the default output is not written).
ZEL_PLATFORM_API bool HasHandler();

// Forgets the last error; a load calls it when it starts.
ZEL_PLATFORM_API void ClearLastError();

}  // namespace zel_messages
