// The one path of the library's messages: parse errors, load warnings, the
// "Read was bad" line and the warnings of the resource readers.
//
//   static void collect(void* ctx, const ZelVrmlMessage* m) {
//     static_cast<std::vector<std::string>*>(ctx)->push_back(m->text);
//   }
//   std::vector<std::string> messages;
//   ZelSetVrmlMessageHandlerEx(collect, &messages);  // the library prints nothing
//   Zel3DBagRep* root = ZelLoadVrml("model.wrl");
//   ZelSetVrmlMessageHandlerEx(nullptr, nullptr);    // back to the default output
//
// `text` is the formatted message alone (no "VRML read error: " prefix, no
// location line); `line` is the line in `file`, 0 where there is none;
// `file` names the file the message is about: the path handed to the load,
// or the path of an inlined file as it was found (null for a stream read
// without a name, and for messages outside a load). With no handler the
// library writes each message as it always has: parse errors on standard
// error with their location (plus a line naming the file for messages of
// inlined files), "Read was bad" on standard output.
//
// A handler set here serves every thread; a call with its own handler
// (ZelVrmlReadOptions::messageHandler, platform/settings.h) sends its
// messages there alone. A handler runs on the thread of the call; it must
// not call back into a load or a save.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/api.h"

enum { ZEL_VRML_ERROR = 0, ZEL_VRML_WARNING = 1 };

struct ZelVrmlMessage {
  int severity;      // ZEL_VRML_ERROR or ZEL_VRML_WARNING
  int line;          // 0 for none
  const char* text;  // never null
  const char* file;  // null when the message names no file
};

typedef void (*ZelVrmlMessageHandlerEx)(void* context, const ZelVrmlMessage* message);

// The earlier form, without the file: still served.
typedef void (*ZelVrmlMessageHandler)(void* context, int severity, int line, const char* message);

// Sets the process-wide handler (null: the default output) and the context
// passed to it. One handler is in effect: setting either form replaces the
// other.
extern "C" ZEL_PLATFORM_API void ZelSetVrmlMessageHandlerEx(ZelVrmlMessageHandlerEx handler,
                                                            void* context);
extern "C" ZEL_PLATFORM_API void ZelSetVrmlMessageHandler(ZelVrmlMessageHandler handler,
                                                          void* context);

// The cause of the latest failed load on this thread: the first error the
// load reported (not its closing "Read was bad", which is the last error
// only when nothing came before it), or null when there was none; *line
// (when line is not null) receives its line, 0 for none. A file that cannot
// be opened gives "cannot open 'x.wrl': <reason>". Outside a load (a reader
// used alone) the latest error is kept. The text stays valid on this thread
// until the next load or the next error.
extern "C" ZEL_PLATFORM_API const char* ZelVrmlLastError(int* line);
// The file of that error (as ZelVrmlMessage::file), or null.
extern "C" ZEL_PLATFORM_API const char* ZelVrmlLastErrorFile();

// For the library's own reporting code.
namespace zelvrml::messages {

// How an error takes part in ZelVrmlLastError.
enum LastError {
  kBecomesLastError = 0,
  // A closing summary ("Read was bad"): the last error only when the load
  // reported none before it, so that the cause and its line stay readable.
  kSummaryOfLastError = 1
};

// Reports one message: to the handler in effect, else by writing
// `defaultText` to `defaultStream` (both may be null: then nothing is
// written by default). Errors are kept as the last error.
ZEL_PLATFORM_API void Emit(int severity, int line, const char* message, const char* defaultText,
                           std::FILE* defaultStream, LastError role = kBecomesLastError);

// True when a host handler is in effect (so the default output is not written).
ZEL_PLATFORM_API bool HasHandler();

// Forgets the last error; a load calls it when it starts.
ZEL_PLATFORM_API void ClearLastError();

// Sets the last error without reporting it (a load that could not start).
ZEL_PLATFORM_API void NoteError(const char* message, const char* file);

// The message state of one call (see zel_settings::CallScope).
struct CallMessages {
  ZelVrmlMessageHandlerEx handler = nullptr;  // the call's own, or null
  void* context = nullptr;
  std::vector<std::string> files;  // the file being read, innermost last
  bool hasError = false;           // an error was kept as the call's cause
};
ZEL_PLATFORM_API void EnterCall(CallMessages* call);
// Hands what the leaving call learnt to the one around it (or null).
ZEL_PLATFORM_API void LeaveCall(CallMessages* leaving, CallMessages* outer);

// Names the file that the messages of the running call come from, for the
// scope's lifetime (no effect outside a call). The first file of a call is
// its own; later ones are inlined files. Null or "" names none.
class ZEL_PLATFORM_API FileScope {
 public:
  explicit FileScope(const char* path);
  ~FileScope();
  FileScope(const FileScope&) = delete;
  FileScope& operator=(const FileScope&) = delete;

 private:
  CallMessages* call_;
  size_t depth_;
};

// The file messages name now, or null.
ZEL_PLATFORM_API const char* CurrentFile();

}  // namespace zelvrml::messages

// The earlier name, still used by callers.
