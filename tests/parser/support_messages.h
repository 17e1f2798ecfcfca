// Collects the library's messages through the message handler while a test
// runs, so that tests need not capture standard error.
//
//   parsertest::MessageLog log;            // handler set
//   ... parse ...
//   EXPECT_EQ(log.errorText(), parsertest::readError("Unknown field \"x\"", 3));
//   // destructor: handler removed, default output again
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace parsertest {

struct Message {
  int severity;
  int line;
  std::string text;
};

class MessageLog {
 public:
  MessageLog() { ZelSetVrmlMessageHandler(&MessageLog::collect, this); }
  ~MessageLog() { ZelSetVrmlMessageHandler(nullptr, nullptr); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  const std::vector<Message>& all() const { return messages; }
  void clear() { messages.clear(); }

  // The errors as the default output would have written them: for each,
  // "VRML read error: <text>\n\tOccurred at line %3d\n" (an empty location
  // for line 0).
  std::string errorText() const { return text(ZEL_VRML_ERROR, "error"); }
  std::string warningText() const { return text(ZEL_VRML_WARNING, "warning"); }

  int count(int severity) const {
    int n = 0;
    for (const Message& m : messages) n += m.severity == severity;
    return n;
  }

 private:
  static void collect(void* context, int severity, int line, const char* message) {
    static_cast<MessageLog*>(context)->messages.push_back({severity, line, message});
  }

  std::string text(int severity, const char* kind) const {
    std::string out;
    for (const Message& m : messages) {
      if (m.severity != severity) continue;
      char location[64] = "";
      if (m.line > 0) std::snprintf(location, sizeof location, "\tOccurred at line %3d", m.line);
      out += std::string("VRML read ") + kind + ": " + m.text + "\n" + location + "\n";
    }
    return out;
  }

  std::vector<Message> messages;
};

}  // namespace parsertest
