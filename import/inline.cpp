// WWWInline (and Inventor's File node) in the lenient profile: the named
// local file is read with the same profile and settings and converted where
// the node stands, as if inside a Separator. In the exact profile the node
// converts to nothing.
//
// Each file is read once per load, whatever name reaches it (files are told
// apart by device and inode, so links and hard links are one file): later
// inlines of it (and USEs of the node) show the bag converted the first
// time. A file met again while its own conversion is open (the loaded file
// itself among them) inlines itself and is not followed; inlines nest at
// most kMaxInlineDepth deep. Messages about an inlined file's own text name
// that file (see platform/messages.h). Names are resolved against the folder of the
// file that holds the node, and the inlined file's own folder applies to
// the names inside it. Its DEF names are its own: it is read by an input of
// its own, so neither file sees the other's names.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include <sys/stat.h>

#include "import/state.h"
#include "import/texture_file.h"
#include "parser/input.h"
#include "parser/node.h"
#include "parser/nodes.h"
#include "parser/nodes_inventor.h"
#include "platform/image_codec.h"
#include "platform/mapping.h"
#include "platform/material.h"
#include "platform/messages.h"
#include "platform/settings.h"

namespace {

constexpr int kMaxInlineDepth = 8;

struct InlinedFile {
  QvNode* root = nullptr;  // the file's top group, one reference; null: it did not read
  int converting = 0;      // 1 while its conversion is open
};

// The files inlined during one load, by identity. It lives exactly as
// long as the load's state: it is kept among the state's per-node records
// (as the object that the state releases with them) under a key of its own.
class InlineCache : public ZelTexturePixelImage {
 public:
  InlineCache() : ZelTexturePixelImage(nullptr) {}
  ~InlineCache() override {
    for (auto& entry : files)
      if (entry.second.root) entry.second.root->unref();
  }
  std::map<std::string, InlinedFile> files;
  std::set<std::string> missing;  // inlines not found or not followed
  int depth = 0;                  // inline conversions open now
};

// Marks a file's conversion as open for its extent.
class OpenConversion {
 public:
  OpenConversion(InlinedFile* entry, InlineCache* cache) : entry_(entry), cache_(cache) {
    entry_->converting = 1;
    ++cache_->depth;
  }
  ~OpenConversion() {
    entry_->converting = 0;
    --cache_->depth;
  }
  OpenConversion(const OpenConversion&) = delete;
  OpenConversion& operator=(const OpenConversion&) = delete;

 private:
  InlinedFile* entry_;
  InlineCache* cache_;
};

// Only its address matters: the key of the cache among the state's records.
const char kCacheKey = 0;

std::string identityKey(unsigned long long device, unsigned long long inode) {
  return std::to_string(device) + ":" + std::to_string(inode);
}

InlineCache* cacheOf(QvState* state) {
  const QvNode* key = reinterpret_cast<const QvNode*>(&kCacheKey);
  ZelTexturePixelImage* kept = nullptr;
  if (state->findTextureImage(key, kept)) return static_cast<InlineCache*>(kept);
  InlineCache* cache = new InlineCache;
  if (!cache) return nullptr;
  // The loaded file is converting for the whole load.
  unsigned long long device = 0, inode = 0;
  if (state->getTopFile(device, inode)) cache->files[identityKey(device, inode)].converting = 1;
  state->keepTextureImage(key, cache);
  const bool held = state->findTextureImage(key, kept) && kept == cache;
  cache->Release();  // the state's reference keeps it
  return held ? cache : nullptr;
}

// The identity of an existing file, so that every name of one file (links
// and hard links too) finds the same entry; its real path when it cannot be
// looked at.
std::string fileKey(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    return identityKey(static_cast<unsigned long long>(st.st_dev),
                       static_cast<unsigned long long>(st.st_ino));
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return "path:" + path;
  std::string out = std::string("path:") + resolved;
  std::free(resolved);
  return out;
}

// Reads the file into a node graph, or null with the reason.
QvNode* readFile(const std::string& path, std::string* reason) {
  std::FILE* file = ZelOpenRegularFile(path.c_str());
  if (!file) {
    *reason = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    return nullptr;
  }
  QvInput* input = new (std::nothrow) QvInput;
  if (!input) {
    std::fclose(file);
    *reason = "out of memory";
    return nullptr;
  }
  input->setFilePointer(file);
  QvNode* root = nullptr;
  zelvrml::messages::FileScope messagesName(path.c_str());
  const int ok = QvDB::read(input, root);
  delete input;
  std::fclose(file);
  if (!ok || !root) {
    if (root) root->unref();
    *reason = "it does not read as VRML 1.0";
    return nullptr;
  }
  return root;
}

// Converts the inlined graph as if inside a Separator, with the file's
// folder in effect for the names inside it.
void convert(QvNode* root, const std::string& path, QvState* state) {
  const std::string folder = state->getFileFolder();
  zelvrml::messages::FileScope messagesName(path.c_str());
  state->setFileFolder(path.c_str());
  state->push();
  root->traverse(state);
  state->pop();
  state->setFileFolder(folder.empty() ? nullptr : folder.c_str());
}

// How the messages call the node: "WWWInline file" / "WWWInline", or
// "File node" for both.
struct NodeWords {
  const char* file;
  const char* url;
};
constexpr NodeWords kInlineWords{"WWWInline file", "WWWInline"};
constexpr NodeWords kFileWords{"File node", "File node"};

void inlineFile(const std::string& name, QvState* state, const NodeWords& words) {
  using namespace zelvrml::files;
  const std::string label = words.file;
  InlineCache* cache = cacheOf(state);
  if (!cache) {
    warn(label + " \"" + name + "\" not read: out of memory");
    return;
  }
  std::string local, scheme;
  if (classifyName(name, &local, &scheme) == kOtherUrl) {
    if (cache->missing.insert(name).second)
      warn(std::string(words.url) + " \"" + name + "\" not followed: only local files are read");
    return;
  }
  if (local.empty()) return;
  const std::string written = local[0] == '/' ? local : state->getFileFolder() + local;
  const std::string found = findIgnoringCase(written);
  if (found.empty()) {
    // Reported once per load, however often the node is met.
    if (cache->missing.insert(written).second) warn(label + " \"" + name + "\" not found");
    return;
  }
  const std::string key = fileKey(found);
  auto known = cache->files.find(key);
  if (known != cache->files.end()) {
    InlinedFile& entry = known->second;
    if (entry.converting) {
      warn(label + " \"" + name + "\" inlines itself: not followed again");
      return;
    }
    // Read before: its converted bag is shown again (nothing when it failed,
    // which was reported the first time).
    if (entry.root) convert(entry.root, found, state);
    return;
  }
  if (cache->depth >= kMaxInlineDepth) {
    warn(label + " \"" + name + "\" not followed: inlines nest deeper than " +
         std::to_string(kMaxInlineDepth));
    return;
  }
  std::string reason;
  QvNode* root = readFile(found, &reason);
  // The map keeps its entries in place while nested inlines add theirs.
  InlinedFile& entry = cache->files[key];
  entry.root = root;
  if (!root) {
    warn(label + " \"" + name + "\" not read: " + reason);
    return;
  }
  OpenConversion open(&entry, cache);
  convert(root, found, state);
}

void followName(const QvSFString& name, QvState* state, const NodeWords& words) {
  if (ZelGetVrmlImportProfile() != ZEL_VRML_PROFILE_LENIENT) return;
  if (!state || !state->stacks || !ZelVisMapping::GetCurrentMapping()) return;
  const char* text = name.value.getString();
  if (!text || !*text) return;
  try {
    inlineFile(text, state, words);
  } catch (const std::bad_alloc&) {
    // Names and paths could not be built: the inline adds nothing.
  }
}

}  // namespace

void QvWWWInline::traverse(QvState* state) { followName(name, state, kInlineWords); }

// Inventor's File node reads its file as a WWWInline does.
void QvFile::traverse(QvState* state) { followName(name, state, kFileWords); }
