// Code extensions: a registry of (protocol, class name) -> creator, and the
// lookup that falls back along the meta-class chain.
#include "platform/extension.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::pair<std::string, std::string> RegistryKey;  // protocol, class
// Several identifiers may register the same key; the most recent one wins and
// the earlier one comes back when the later is destroyed.
typedef std::map<RegistryKey, std::vector<const ZelVizBaseCodeExtensionID*>> Registry;

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Registrations may come and go (a module loaded or unloaded) while saves
// on other threads look makers up.
std::shared_mutex& RegistryMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

const ZelVizBaseCodeExtensionID* FindRegistration(const std::string& protocol,
                                                  const char* className) {
  if (!className) return nullptr;
  const Registry& r = TheRegistry();
  auto found = r.find(RegistryKey(protocol, className));
  if (found == r.end() || found->second.empty()) return nullptr;
  return found->second.back();
}

// Nearest registration along the primary chain; second bases are searched
// after the whole primary chain has none.
const ZelVizBaseCodeExtensionID* FindForClass(const std::string& protocol, const ZelMetaClass* meta,
                                              int depth) {
  constexpr int kMaxSecondBaseDepth = 16;
  if (depth > kMaxSecondBaseDepth) return nullptr;
  for (const ZelMetaClass* m = meta; m; m = m->GetBase()) {
    if (const ZelVizBaseCodeExtensionID* id = FindRegistration(protocol, m->GetClassName()))
      return id;
  }
  for (const ZelMetaClass* m = meta; m; m = m->GetBase()) {
    if (m->GetSecondBase()) {
      if (const ZelVizBaseCodeExtensionID* id =
              FindForClass(protocol, m->GetSecondBase(), depth + 1))
        return id;
    }
  }
  return nullptr;
}

}  // namespace

ZelVizBaseCodeExtensionID::ZelVizBaseCodeExtensionID(const char* extensionName,
                                                     const char* className,
                                                     const char* protocolName,
                                                     ZelCodeExtensionCreator creator)
    : extensionName_(extensionName),
      className_(className),
      protocolName_(protocolName),
      creator_(creator) {
  if (className_ && protocolName_ && creator_) {
    std::unique_lock<std::shared_mutex> lock(RegistryMutex());
    TheRegistry()[RegistryKey(protocolName_, className_)].push_back(this);
  }
}

ZelVizBaseCodeExtensionID::~ZelVizBaseCodeExtensionID() {
  if (!(className_ && protocolName_ && creator_)) return;
  std::unique_lock<std::shared_mutex> lock(RegistryMutex());
  Registry& r = TheRegistry();
  auto found = r.find(RegistryKey(protocolName_, className_));
  if (found == r.end()) return;
  std::vector<const ZelVizBaseCodeExtensionID*>& ids = found->second;
  for (auto it = ids.begin(); it != ids.end(); ++it) {
    if (*it == this) {
      ids.erase(it);
      break;
    }
  }
  if (ids.empty()) r.erase(found);
}

ZEL_DEFINE_META(ZelVizBaseCodeExtension, ZelBaseUnknown, 0x5a454c01u, 0x0001, 0x0000,
                {0, 0, 0, 0, 0, 0, 0, 1})

ZelVizBaseCodeExtension::ZelVizBaseCodeExtension() = default;

ZelVizBaseCodeExtension::ZelVizBaseCodeExtension(const ZelVizBaseCodeExtension& other)
    : ZelBaseUnknown(other) {
  SetImpl(other.impl_);
}

ZelVizBaseCodeExtension& ZelVizBaseCodeExtension::operator=(const ZelVizBaseCodeExtension& other) {
  if (this != &other) SetImpl(other.impl_);
  return *this;
}

ZelVizBaseCodeExtension::~ZelVizBaseCodeExtension() { SetImpl(nullptr); }

void ZelVizBaseCodeExtension::SetImpl(ZelBaseUnknown* object) {
  if (object == impl_) return;
  if (object) object->AddRef();
  ZelBaseUnknown* old = impl_;
  impl_ = object;
  if (old) old->Release();
}

ZelVizBaseCodeExtension* ZelVizBaseCodeExtension::GetExt(const ZelVizBaseCodeExtensionID* protocol,
                                                         ZelBaseUnknown* object) {
  if (!protocol || !object || !protocol->GetProtocolName()) return nullptr;
  const ZelVizBaseCodeExtensionID* id = nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(RegistryMutex());
    id = FindForClass(protocol->GetProtocolName(), object->GetMetaObject(), 0);
  }
  if (!id) return nullptr;
  ZelVizBaseCodeExtension* ext = id->GetCreator()();
  if (!ext) return nullptr;
  ext->SetImpl(object);
  return ext;
}

int ZelVizBaseCodeExtension::QueryInterface(const ZelGUID& iid, void** out) {
  if (!out) return 0;
  for (const ZelMetaClass* m = GetMetaObject(); m; m = m->GetBase()) {
    if (m->GetIID() == iid) {
      AddRef();
      *out = this;
      return 1;
    }
  }
  *out = nullptr;
  return 0;
}
