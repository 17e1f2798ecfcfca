/*
 * Forks the command-line tool, wires up its standard streams and hands back its exit status and
 * output, next to small helpers for scratch folders, files and JSON. One path runs the tool to its
 * end in a single call; the other keeps a child in the background that tests can signal, stop and
 * wait for. Both apply the environment and exec through the same child-side function, and both
 * capture into unlinked temporary files that are rewound and read through the descriptor. The JSON
 * part is a recursive descent parser that fills a tree of values and gives up at the first error.
 */
#include "tests/tools/support_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string SlurpFd(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, so both share one file offset, which
  // now stands at the end of the output.
  lseek(fd, 0, SEEK_SET);
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  return text;
}

int TempFd() {
  char name[] = "/tmp/zelvrml_tool_test_XXXXXX";
  int fd = mkstemp(name);
  // The file lives on without a name until the last descriptor closes, so nothing stays in /tmp
  // even when a test crashes.
  if (fd >= 0) unlink(name);
  return fd;
}

void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      // unlink refuses a directory, which is what leads to the recursion. A symbolic link is
      // itself unlinked, so its target is never entered.
      if (unlink(child.c_str()) != 0) RemoveTree(child);
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// Reads left to right with one position, i_, and never goes back over consumed text. It holds a
// reference, so the text must outlive the parser.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}
  bool ParseAll(JsonValue& v) {
    if (!Value(v, 0)) return false;
    Space();
    // Anything but white space after the value makes the whole text invalid, as in "{} x".
    return i_ == s_.size();
  }

 private:
  // The outermost value has depth 0, so 65 nested arrays parse and a 66th fails. This bounds the
  // recursion.
  static constexpr int kMaxDepth = 64;
  void Space() {
    while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_])) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    size_t n = std::strlen(w);
    if (s_.compare(i_, n, w) != 0) return false;
    i_ += n;
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          unsigned code = 0;
          for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            // Four bits per digit: 001b gives 0, 0, 1, then 1 * 16 + 11 = 27.
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= unsigned(h - 'A' + 10);
            else
              return false;
          }
          // Kept as a marker: enough to compare escaped control characters.
          char marker[16];
          std::snprintf(marker, sizeof marker, "<U+%04X>", code);
          out += code < 0x80 ? std::string(1, static_cast<char>(code)) : std::string(marker);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Number(double& d) {
    Space();
    size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
    // A leading zero ends the integer part. In "012" the number is 0 and the left-over "12" makes
    // the caller fail.
    if (s_[i_] == '0')
      ++i_;
    else
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // The checks above fix the extent first, because strtod alone would also take forms that JSON
    // forbids, such as hexadecimal or "inf".
    d = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
    return true;
  }
  bool Value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return false;
    Space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = JsonValue::kObject;
      // The empty object is settled here, so that after a comma a further member is required and
      // {"a":1,} fails.
      if (Eat('}')) return true;
      do {
        std::string key;
        JsonValue member;
        if (!String(key) || !Eat(':') || !Value(member, depth + 1)) return false;
        // Members keep their order in the text, and a repeated key is stored again; Get then finds
        // the first.
        v.members.emplace_back(key, member);
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = JsonValue::kArray;
      if (Eat(']')) return true;
      do {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        v.items.push_back(item);
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = JsonValue::kString;
      return String(v.text);
    }
    if (Word("true")) {
      v.kind = JsonValue::kBool;
      v.boolean = true;
      return true;
    }
    if (Word("false")) {
      v.kind = JsonValue::kBool;
      v.boolean = false;
      return true;
    }
    if (Word("null")) {
      v.kind = JsonValue::kNull;
      return true;
    }
    v.kind = JsonValue::kNumber;
    return Number(v.number);
  }

  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

namespace {

// Sets the environment and runs the tool in the child; never returns.
[[noreturn]] void ExecTool(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  // In a sanitizer build a finding in the tool must not pass for the
  // failure a test expects: it exits with a status no test expects.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* given = std::getenv(name);
    // Inherited options stay in front and the exit code goes last, where it overrides an earlier
    // one: "a=1" becomes "a=1:exitcode=99".
    std::string options = given && *given ? std::string(given) + ":" : std::string();
    setenv(name, (options + "exitcode=99").c_str(), 1);
  }
  // Applied after the sanitizer options, so an entry for one of those names replaces the value
  // built above. The split is at the first '=', so values may contain more of them.
  for (const std::string& entry : environment) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos)
      unsetenv(entry.c_str());
    else
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  std::vector<char*> argv;
  std::string tool = ZELVRML_TOOL_PATH;
  argv.push_back(&tool[0]);
  // All copies exist before their addresses are taken, since a growing vector would move the
  // strings that argv points into.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  execv(tool.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the fork
  // copied from the test process.
  _exit(127);
}

ToolRun Run(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const ToolStreams& streams) {
  ToolRun run;
  int outFd = TempFd();
  int errFd = TempFd();
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (outFd < 0 || errFd < 0 || (streams.input && pipe(inPipe) != 0) ||
      (streams.outputPipe && pipe(outPipe) != 0))
    return run;
  // Leaves no pending output in the stdio buffers that the child is about to inherit.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (streams.input) {
      dup2(inPipe[0], STDIN_FILENO);
      close(inPipe[0]);
      // If the child kept this writing end, its own standard input would never reach end of file.
      close(inPipe[1]);
    } else {
      int nullFd = open("/dev/null", O_RDONLY);
      if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
    }
    if (streams.outputPipe) {
      dup2(outPipe[1], STDOUT_FILENO);
      close(outPipe[0]);
      close(outPipe[1]);
    } else {
      dup2(outFd, STDOUT_FILENO);
    }
    dup2(errFd, STDERR_FILENO);
    ExecTool(args, environment);
  }
  if (streams.input) {
    // With the parent's reading end gone, a write fails once the child has closed its own, instead
    // of blocking on a full pipe.
    close(inPipe[0]);
    // A child that stops reading early must not kill the test.
    struct sigaction ignore {
    }, saved{};
    // Set after the fork, because an ignored signal stays ignored across exec and would change how
    // the tool behaves.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    const std::string& text = *streams.input;
    // A pipe may take only part of the text, so each round continues after the bytes already
    // accepted.
    for (size_t done = 0; done < text.size();) {
      ssize_t wrote = write(inPipe[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(inPipe[1]);
    sigaction(SIGPIPE, &saved, nullptr);
  }
  if (streams.outputPipe) {
    // The read below returns 0 only when every writing end is closed, this one included.
    close(outPipe[1]);
    char block[4096];
    ssize_t got;
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    while ((got = read(outPipe[0], block, sizeof block)) > 0)
      run.out.append(block, static_cast<size_t>(got));
    close(outPipe[0]);
  }
  int status = 0;
  // A failed fork or an end by signal leaves the status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  if (!streams.outputPipe) run.out = SlurpFd(outFd);
  run.err = SlurpFd(errFd);
  close(outFd);
  close(errFd);
  return run;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  return Run(args, environment, ToolStreams());
}

ToolRun RunTool(const std::vector<std::string>& args, const ToolStreams& streams) {
  return Run(args, {}, streams);
}

// Returns while the child runs. Standard output is discarded and only standard error is kept, for
// Err.
ToolProcess::ToolProcess(const std::vector<std::string>& args) {
  errFd_ = TempFd();
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int nullFd = open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
      dup2(nullFd, STDIN_FILENO);
      dup2(nullFd, STDOUT_FILENO);
    }
    if (errFd_ >= 0) dup2(errFd_, STDERR_FILENO);
    ExecTool(args, {});
  }
}

ToolProcess::~ToolProcess() {
  // Once reaped, the process number may belong to another process, so no signal is sent after
  // that. SIGKILL also ends a stopped child, so the Wait here returns.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (errFd_ >= 0) close(errFd_);
}

bool ToolProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // WNOHANG gives 0 while the child still runs; its own number means that it ended and status_ now
  // holds the result.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

void ToolProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

bool ToolProcess::Stop() {
  if (pid_ <= 0 || reaped_ || kill(pid_, SIGSTOP) != 0) return false;
  int status = 0;
  // WUNTRACED makes waitpid return for a stop as well as for an end. A stopped child is not reaped
  // and needs SIGCONT before a plain Wait can return.
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  status_ = status;  // it ended before it could be stopped
  reaped_ = true;
  return false;
}

int ToolProcess::Wait() {
  // A repeated call skips waitpid and returns the stored status.
  if (pid_ > 0 && !reaped_ && waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
  return status_;
}

std::string ToolProcess::Err() { return errFd_ >= 0 ? SlurpFd(errFd_) : std::string(); }

ScratchDir::ScratchDir() {
  char name[] = "/tmp/zelvrml_tool_dir_XXXXXX";
  // On failure the path stays empty, and the destructor then removes nothing.
  if (mkdtemp(name)) path_ = name;
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) RemoveTree(path_);
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir gives no fixed order, so sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string, just like an empty file.
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Fixture(const char* name) { return std::string(ZELVRML_TEST_DATA) + "/tools/" + name; }

// The pointer leads into this value's own members and holds only while they stay unchanged. A
// missing key or a value that is no object gives null.
const JsonValue* JsonValue::Get(const std::string& key) const {
  for (const auto& member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

// Pass a fresh value: members and items are appended to what it holds, and a failed parse can
// leave it partly filled.
bool ParseJson(const std::string& text, JsonValue& value) {
  JsonParser parser(text);
  return parser.ParseAll(value);
}
