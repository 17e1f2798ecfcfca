/*
 * Sends each reported message to one receiver: the running call's own handler, else the
 * process-wide one, else the default stream. Alongside that it keeps, per thread, the error that
 * explains a failure. Between EnterCall and LeaveCall, FileScope objects push the name of the file
 * being read, and Emit attaches the innermost one to the message. The running call and the last
 * error are thread-local, while the process-wide handler is shared by all threads.
 */
#include "platform/messages.h"

#include <atomic>
#include <string>

namespace {

// The process-wide handler: one of the two forms, with its context.
std::atomic<ZelVrmlMessageHandlerEx> gHandlerEx{nullptr};
std::atomic<ZelVrmlMessageHandler> gHandler{nullptr};
std::atomic<void*> gContext{nullptr};

// The last error, per thread.
struct LastErrorRecord {
  std::string text;
  std::string file;
  int line = 0;
  bool has = false;
  bool hasFile = false;
};
thread_local LastErrorRecord tLast;
// Not owned: the object passed to EnterCall must stay alive until LeaveCall replaces it.
thread_local zel_messages::CallMessages* tCall = nullptr;

// An empty innermost name gives null rather than the name of the file around it.
const char* fileOf(const zel_messages::CallMessages* call) {
  if (!call || call->files.empty() || call->files.back().empty()) return nullptr;
  return call->files.back().c_str();
}

void keep(const char* message, int line, const char* file) {
  try {
    tLast.text.assign(message);
    tLast.line = line;
    tLast.has = true;
    tLast.hasFile = file != nullptr;
    tLast.file.assign(file ? file : "");
  } catch (...) {
    // Out of memory: keep the previous text rather than fail the report.
  }
}

}  // namespace

void ZelSetVrmlMessageHandlerEx(ZelVrmlMessageHandlerEx handler, void* context) {
  gHandler.store(nullptr);
  gContext.store(handler != nullptr ? context : nullptr);
  gHandlerEx.store(handler);
}

// Emit asks gHandlerEx first, so an Ex handler left in place would hide the one set here.
void ZelSetVrmlMessageHandler(ZelVrmlMessageHandler handler, void* context) {
  gHandlerEx.store(nullptr);
  gContext.store(handler != nullptr ? context : nullptr);
  gHandler.store(handler);
}

const char* ZelVrmlLastError(int* line) {
  if (line != nullptr) *line = tLast.has ? tLast.line : 0;
  return tLast.has ? tLast.text.c_str() : nullptr;
}

const char* ZelVrmlLastErrorFile() {
  return tLast.has && tLast.hasFile ? tLast.file.c_str() : nullptr;
}

namespace zel_messages {

void Emit(int severity, int line, const char* message, const char* defaultText,
          std::FILE* defaultStream, LastError role) {
  if (message == nullptr) message = "";
  CallMessages* call = tCall;
  const char* file = fileOf(call);
  if (severity == ZEL_VRML_ERROR) {
    if (call) {
      // Within a call the first error is its cause.
      if (!call->hasError) keep(message, line, file);
      call->hasError = true;
    } else if (role == kBecomesLastError || !tLast.has) {
      keep(message, line, file);
    }
  }
  // The struct only borrows the text and file name, so a handler that wants them later must copy
  // them.
  const ZelVrmlMessage m{severity, line, message, file};
  if (call && call->handler) {
    call->handler(call->context, &m);
    return;
  }
  if (ZelVrmlMessageHandlerEx ex = gHandlerEx.load()) {
    ex(gContext.load(), &m);
    return;
  }
  if (ZelVrmlMessageHandler old = gHandler.load()) {
    old(gContext.load(), severity, line, message);
    return;
  }
  if (defaultText == nullptr || defaultStream == nullptr) return;
  std::fputs(defaultText, defaultStream);
  // Messages of an inlined file say which file they are about.
  if (file && call->files.size() > 1) std::fprintf(defaultStream, "\tIn file \"%s\"\n", file);
}

bool HasHandler() {
  const CallMessages* call = tCall;
  return (call && call->handler) || gHandlerEx.load() || gHandler.load();
}

void ClearLastError() { tLast = LastErrorRecord(); }

void NoteError(const char* message, const char* file) {
  keep(message ? message : "", 0, file);
  // Marks the cause as found, so a following Emit in this call does not overwrite it.
  if (tCall) tCall->hasError = true;
}

void EnterCall(CallMessages* call) { tCall = call; }

void LeaveCall(CallMessages* leaving, CallMessages* outer) {
  // A nested call's error counts as the outer call's cause too, so the outer call keeps it.
  if (outer && leaving && leaving->hasError) outer->hasError = true;
  tCall = outer;
}

FileScope::FileScope(const char* path) : call_(tCall), depth_(0) {
  if (!call_) return;
  depth_ = call_->files.size();
  try {
    call_->files.emplace_back(path ? path : "");
  } catch (...) {
    call_ = nullptr;  // the messages keep naming the file around it
  }
}

FileScope::~FileScope() {
  // The comparison with tCall keeps a scope that outlives its call from touching that call's list.
  if (call_ && call_ == tCall && call_->files.size() > depth_) call_->files.resize(depth_);
}

const char* CurrentFile() { return fileOf(tCall); }

}  // namespace zel_messages
