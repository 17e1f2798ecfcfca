// Code extensions: behaviour attached to a class from outside it.
//
// A ZelVizBaseCodeExtensionID registers, for one protocol and one class name,
// a function that creates the extension object. GetExt finds the extension of
// an object for a protocol: the registration for the object's own class, or,
// when that class has none, for its nearest base class along the meta-class
// chain. Registrations live as long as their identifier object (usually a
// static of the module that provides the extensions).
#pragma once

#include "platform/api.h"

#include "platform/system.h"

class ZelVizBaseCodeExtension;
typedef ZelVizBaseCodeExtension* (*ZelCodeExtensionCreator)();

class ZEL_PLATFORM_API ZelVizBaseCodeExtensionID {
 public:
  // A protocol identifier passes null extension and class names and no
  // creator; a registration passes all four.
  ZelVizBaseCodeExtensionID(const char* extensionName, const char* className,
                            const char* protocolName, ZelCodeExtensionCreator creator);
  ~ZelVizBaseCodeExtensionID();
  ZelVizBaseCodeExtensionID(const ZelVizBaseCodeExtensionID&) = delete;
  ZelVizBaseCodeExtensionID& operator=(const ZelVizBaseCodeExtensionID&) = delete;

  const char* GetExtensionName() const { return extensionName_; }
  const char* GetClassName() const { return className_; }
  const char* GetProtocolName() const { return protocolName_; }
  ZelCodeExtensionCreator GetCreator() const { return creator_; }

 private:
  const char* extensionName_;
  const char* className_;
  const char* protocolName_;
  ZelCodeExtensionCreator creator_;
};

class ZEL_PLATFORM_API ZelVizBaseCodeExtension : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelVizBaseCodeExtension();
  ~ZelVizBaseCodeExtension() override;

  // The extension of `object` under the protocol named by `protocol`, with
  // one reference that the caller drops with Release(); null when the object
  // is null or no registration applies. The extension holds a reference to
  // the object while it lives.
  static ZelVizBaseCodeExtension* GetExt(const ZelVizBaseCodeExtensionID* protocol,
                                         ZelBaseUnknown* object);

  // The object this extension was looked up for.
  ZelBaseUnknown* GetImpl() const { return impl_; }
  virtual const ZelVizBaseCodeExtensionID* GetID() const { return nullptr; }
  virtual int IsNull() const { return impl_ == nullptr; }
  virtual int QueryInterface(const ZelGUID& iid, void** out);

 protected:
  ZelVizBaseCodeExtension(const ZelVizBaseCodeExtension& other);
  ZelVizBaseCodeExtension& operator=(const ZelVizBaseCodeExtension& other);

 private:
  void SetImpl(ZelBaseUnknown* object);
  ZelBaseUnknown* impl_ = nullptr;
};
