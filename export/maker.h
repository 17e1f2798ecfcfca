// The maker protocol of the VRML export, and the ZelVrmlMaker class object.
//
// Usage: a maker is a code extension registered for one rep or primitive
// class under the protocol ZelProtocolVrmlMaker. To write an object, look up
// its extension with the protocol identifier, call MakeVrml with the writer
// and release the extension:
//
//   ZelVizBaseCodeExtension* ext = ZelVizBaseCodeExtension::GetExt(
//       &ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, object);
//   if (ZelProtocolVrmlMaker* maker = dynamic_cast<ZelProtocolVrmlMaker*>(ext))
//     maker->MakeVrml(writer);
//   if (ext) ext->Release();
//
// ZelVrmlVisit does exactly that. Ownership: the lookup hands out the
// extension with one reference that the caller drops. An object without a
// maker (or a null object) gives a null extension: nothing is written.
#pragma once

#include "platform/api.h"
#include "platform/extension.h"
#include "platform/system.h"

class ZelVrmlOptions;

class ZEL_VRML_API ZelProtocolVrmlMaker : public ZelVizBaseCodeExtension {
 public:
  // The protocol identifier: the key of every lookup made by the export.
  static ZelVizBaseCodeExtensionID _ZelProtocolVrmlMakerID;
  static const ZelVizBaseCodeExtensionID* ClassID();

  ZelProtocolVrmlMaker();
  ~ZelProtocolVrmlMaker() override;

  // The protocol identifier; each maker returns its own registration instead.
  const ZelVizBaseCodeExtensionID* GetID() const override;
  // Writes the object this maker was looked up for (GetImpl()) through the
  // writer. A null writer or object writes nothing. No caller reads the result.
  virtual int MakeVrml(ZelVrmlOptions* writer) = 0;

 protected:
  ZelProtocolVrmlMaker(const ZelProtocolVrmlMaker& other);
  ZelProtocolVrmlMaker& operator=(const ZelProtocolVrmlMaker& other);
};

// Visits one object: looks up its maker, runs it with `writer` and releases
// it. Returns 1 when a maker was found and run, 0 when the object has none
// (or is null); nothing is written then.
ZEL_VRML_API int ZelVrmlVisit(ZelBaseUnknown* object, ZelVrmlOptions* writer);

// Interface identifier of ZelVrmlMaker: {7EF4493B-BA64-0000-0280-030BA6000000}.
extern ZEL_VRML_API const ZelGUID IID_ZelVrmlMaker;

// An abstract framework class of the export, known to the framework
// dictionary by IID_ZelVrmlMaker. It is not the base of the makers.
class ZEL_VRML_API ZelVrmlMaker : public ZelBaseUnknown {
 public:
  ZelVrmlMaker();
  ~ZelVrmlMaker() override;

  // Created on first call and kept in meta_object; also entered in the
  // framework dictionary.
  static const ZelMetaClass* MetaObject();
  const ZelMetaClass* GetMetaObject() const override;
  static const ZelGUID& ClassId();
  static const char* ClassName();

  // What a concrete maker object does; defined by derived classes.
  virtual int MakeVrml(ZelVrmlOptions* writer) = 0;

 protected:
  ZelVrmlMaker(const ZelVrmlMaker& other);
  ZelVrmlMaker& operator=(const ZelVrmlMaker& other);

 private:
  static const ZelMetaClass* meta_object;
};
