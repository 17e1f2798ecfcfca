// The maker protocol, its identifier, the visiting sequence, and the
// ZelVrmlMaker class object with its dictionary entry.
#include "export/maker.h"

namespace {
constexpr int kMakerClassKind = 8;
// The same text stands in export/maker_registrations.cpp as the protocol name each maker registers
// under, so change the two together.
const char kProtocolName[] = "ZelProtocolVrmlMaker";
const char kMakerClassName[] = "ZelVrmlMaker";
const char kMetaEntryName[] = "MetaObject";
const char kFrameworkName[] = "Visualization";
}  // namespace

// A protocol identifier: no extension name, no class name, no creator.
ZelVizBaseCodeExtensionID ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID(nullptr, nullptr,
                                                                        kProtocolName, nullptr);

const ZelVizBaseCodeExtensionID* ZelProtocolVrmlMaker::ClassID() {
  return &_ZelProtocolVrmlMakerID;
}

ZelProtocolVrmlMaker::ZelProtocolVrmlMaker() = default;
ZelProtocolVrmlMaker::~ZelProtocolVrmlMaker() = default;
ZelProtocolVrmlMaker::ZelProtocolVrmlMaker(const ZelProtocolVrmlMaker& other)
    : ZelVizBaseCodeExtension(other) {}
// The class adds only static data, so assigning the base part copies the whole object.
ZelProtocolVrmlMaker& ZelProtocolVrmlMaker::operator=(const ZelProtocolVrmlMaker& other) {
  ZelVizBaseCodeExtension::operator=(other);
  return *this;
}

const ZelVizBaseCodeExtensionID* ZelProtocolVrmlMaker::GetID() const {
  return &_ZelProtocolVrmlMakerID;
}

// The result tells whether a maker ran, not whether it wrote: MakeVrml's own return value is
// dropped, so a maker that skips its object still gives 1.
int ZelVrmlVisit(ZelBaseUnknown* object, ZelVrmlOptions* writer) {
  ZelVizBaseCodeExtension* ext =
      ZelVizBaseCodeExtension::GetExt(&ZelProtocolVrmlMaker::_ZelProtocolVrmlMakerID, object);
  if (!ext) return 0;
  int ran = 0;
  // An extension of another type casts to null: nothing runs and the result stays 0.
  if (ZelProtocolVrmlMaker* maker = dynamic_cast<ZelProtocolVrmlMaker*>(ext)) {
    maker->MakeVrml(writer);
    ran = 1;
  }
  // Outside the cast's branch, because the lookup's reference must be dropped even when the
  // extension was no maker.
  ext->Release();
  return ran;
}

const ZelGUID IID_ZelVrmlMaker = {
    0x7EF4493Bu, 0xBA64, 0x0000, {0x02, 0x80, 0x03, 0x0B, 0xA6, 0x00, 0x00, 0x00}};

const ZelMetaClass* ZelVrmlMaker::meta_object = nullptr;

// The function-local static is built on the first call, after the base class's meta object, which
// its constructor takes as an argument.
const ZelMetaClass* ZelVrmlMaker::MetaObject() {
  if (!meta_object) {
    static ZelMetaClass meta(IID_ZelVrmlMaker, kMakerClassName, ZelBaseUnknown::MetaObject(),
                             nullptr, kMakerClassKind);
    // Set before the dictionary call, so that a nested call to MetaObject would return at once
    // instead of registering again.
    meta_object = &meta;
    AddDictionary(IID_ZelVrmlMaker, CLSID_ZelMetaClass, kMetaEntryName, &meta);
    meta.SetFWname(kFrameworkName);
  }
  return meta_object;
}

const ZelMetaClass* ZelVrmlMaker::GetMetaObject() const { return MetaObject(); }

// Goes through MetaObject, so a first call here also creates the meta object and its dictionary
// entry.
const ZelGUID& ZelVrmlMaker::ClassId() { return MetaObject()->GetIID(); }

const char* ZelVrmlMaker::ClassName() { return MetaObject()->GetClassName(); }

ZelVrmlMaker::ZelVrmlMaker() = default;
ZelVrmlMaker::~ZelVrmlMaker() = default;
ZelVrmlMaker::ZelVrmlMaker(const ZelVrmlMaker& other) : ZelBaseUnknown(other) {}
ZelVrmlMaker& ZelVrmlMaker::operator=(const ZelVrmlMaker& other) {
  ZelBaseUnknown::operator=(other);
  return *this;
}

namespace {
// Enters ZelVrmlMaker in the framework dictionary when the module loads.
ZelFillDictionary vrmlMakerDictionaryEntry(IID_ZelVrmlMaker, &ZelVrmlMaker::MetaObject);
}  // namespace
