// Runs the built zelvrml tool as a child process and captures what it writes.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs the tool with these arguments. `environment` entries are set in the
// child ("NAME=value"), or removed ("NAME" alone). Standard input is empty.
ToolRun RunTool(const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {});

// How the child's standard streams are connected.
struct ToolStreams {
  // Written into a pipe that is the child's standard input (null: empty).
  const std::string* input = nullptr;
  // Standard output is a pipe (read while the child runs) instead of a file.
  bool outputPipe = false;
};
ToolRun RunTool(const std::vector<std::string>& args, const ToolStreams& streams);

// A tool process started in the background, with its output in files, for
// tests that signal it.
class ToolProcess {
 public:
  explicit ToolProcess(const std::vector<std::string>& args);
  ~ToolProcess();  // kills and reaps a child still running
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  bool Running();  // false once it has exited (then it is reaped)
  void Signal(int signal);
  // Stops the child (SIGSTOP) and waits until it is stopped; false when it
  // ended first (then it is reaped).
  bool Stop();
  // Waits for the end; the raw wait status.
  int Wait();
  std::string Err();

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  int errFd_ = -1;
};

// A fresh empty folder, removed with its content when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// The path of a file under tests/data/tools.
std::string Fixture(const char* name);

// A parsed JSON value (enough for the tool's output).
struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                            // array
  std::vector<std::pair<std::string, JsonValue>> members;  // object, in order
  const JsonValue* Get(const std::string& key) const;
};

// Parses exactly one JSON value (surrounding white space allowed); false on
// any syntax error.
bool ParseJson(const std::string& text, JsonValue& value);
