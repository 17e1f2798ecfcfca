// Code-extension lookup with base-class fallback, meta classes and the class
// dictionary.
#include <gtest/gtest.h>

#include <string>

#include "platform/extension.h"
#include "platform/reps.h"

namespace {

// An extension that remembers which registration made it.
class TaggedExtension : public ZelVizBaseCodeExtension {
 public:
  explicit TaggedExtension(const char* tag) : tag_(tag) {}
  const char* tag_;
};

// Each factory stamps its own tag, so the tag on a returned extension tells which registration the
// lookup chose.
ZelVizBaseCodeExtension* MakeSurface() { return new TaggedExtension("surface"); }
ZelVizBaseCodeExtension* MakeRep() { return new TaggedExtension("rep"); }
ZelVizBaseCodeExtension* MakeCone() { return new TaggedExtension("cone"); }

// Lookup keys only: they carry no class and no factory, and share just the protocol string with
// the registrations made inside the tests.
const ZelVizBaseCodeExtensionID kProtocol(nullptr, nullptr, "TestProtocol", nullptr);
const ZelVizBaseCodeExtensionID kOtherProtocol(nullptr, nullptr, "OtherProtocol", nullptr);

// Gives the tag of the extension found for the object, or "none" when GetExt returns null, which
// is also the expected result for a null object.
std::string TagOf(ZelBaseUnknown* object, const ZelVizBaseCodeExtensionID* protocol = &kProtocol) {
  ZelVizBaseCodeExtension* ext = ZelVizBaseCodeExtension::GetExt(protocol, object);
  if (!ext) return "none";
  EXPECT_EQ(ext->GetImpl(), object);
  // The cast holds because the factories here make nothing but TaggedExtension. The tag is read
  // before Release, which may delete the extension.
  std::string tag = static_cast<TaggedExtension*>(ext)->tag_;
  ext->Release();
  return tag;
}

TEST(Extension, FindsOwnClassThenNearestBase) {
  // Registrations last as long as these locals, so both stay in force until the test ends.
  ZelVizBaseCodeExtensionID surface("Surface", "ZelSurfacicRep", "TestProtocol", MakeSurface);
  ZelVizBaseCodeExtensionID rep("Rep", "ZelRep", "TestProtocol", MakeRep);

  ZelSurfacicRep* plain = new ZelSurfacicRep;
  Zel3DSimpleSphereRep* sphere = new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 0), 1, 8);
  Zel3DSimpleConeRep* cone =
      new Zel3DSimpleConeRep(ZelMathPointf(0, 0, 0), ZelMathPointf(0, 1, 0), 1, 8);
  Zel3DBagRep* bag = new Zel3DBagRep;
  ZelGraphicPrimitive* primitive = new Zel3DLineGP;

  const struct {
    const char* name;
    ZelBaseUnknown* object;
    const char* expected;
  } cases[] = {
      {"own class", plain, "surface"},
      {"sphere falls back to its base", sphere, "surface"},
      {"bag falls back two levels", bag, "rep"},
      {"no registration on the chain", primitive, "none"},
      {"null object", nullptr, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(TagOf(c.object), c.expected) << c.name;
  EXPECT_EQ(TagOf(plain, &kOtherProtocol), "none") << "other protocol";
  {
    // Scoped so that its destructor runs before the second cone lookup.
    ZelVizBaseCodeExtensionID own("Cone", "Zel3DSimpleConeRep", "TestProtocol", MakeCone);
    EXPECT_EQ(TagOf(cone), "cone") << "own registration wins over the base's";
  }
  // The same cone is asked twice, so an answer remembered from the first lookup would fail here.
  EXPECT_EQ(TagOf(cone), "surface") << "a destroyed registration is gone";

  // A count of 0 shows that no extension made by TagOf still holds its object. The casts give the
  // list a single element type.
  for (ZelBaseUnknown* o :
       {static_cast<ZelBaseUnknown*>(plain), static_cast<ZelBaseUnknown*>(sphere),
        static_cast<ZelBaseUnknown*>(cone), static_cast<ZelBaseUnknown*>(bag),
        static_cast<ZelBaseUnknown*>(primitive)})
    EXPECT_EQ(o->Release(), 0u);
}

TEST(Extension, HoldsItsObjectWhileItLives) {
  ZelVizBaseCodeExtensionID rep("Rep", "ZelRep", "TestProtocol", MakeRep);
  Zel3DBagRep* bag = new Zel3DBagRep;
  ZelVizBaseCodeExtension* ext = ZelVizBaseCodeExtension::GetExt(&kProtocol, bag);
  ASSERT_NE(ext, nullptr);
  // One reference comes from new, the other from the extension.
  EXPECT_EQ(bag->GetRefCount(), 2u);
  EXPECT_EQ(bag->Release(), 1u);  // the extension keeps it alive
  EXPECT_EQ(ext->GetImpl(), bag);
  // The bag goes with this call, so neither pointer may be used afterwards.
  EXPECT_EQ(ext->Release(), 0u);  // and drops it with itself
}

TEST(MetaClass, KindsAndDictionary) {
  Zel3DSimpleSphereRep* sphere = new Zel3DSimpleSphereRep(ZelMathPointf(0, 0, 0), 1, 4);
  EXPECT_TRUE(sphere->IsAKindOf(ZelSurfacicRep::MetaObject()));
  EXPECT_TRUE(sphere->IsAKindOf(ZelRep::MetaObject()));
  EXPECT_TRUE(sphere->IsAKindOf(ZelBaseUnknown::MetaObject()));
  EXPECT_FALSE(sphere->IsAKindOf(Zel3DBagRep::MetaObject()));
  EXPECT_FALSE(sphere->IsAKindOf(nullptr));
  EXPECT_STREQ(sphere->GetMetaObject()->GetClassName(), "Zel3DSimpleSphereRep");
  sphere->Release();

  EXPECT_EQ(ZelFindInDictionary(Zel3DPlanarFaceGP::MetaObject()->GetIID()),
            Zel3DPlanarFaceGP::MetaObject())
      << "the library enters its classes at load";
  // The filler takes the address of the MetaObject function, not the meta class it returns.
  const ZelMetaClass* (*meta)() = &ZelPmxRep::MetaObject;
  const ZelGUID iid{0x12345678u, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  {
    ZelFillDictionary filler(iid, meta);
    EXPECT_EQ(ZelFindInDictionary(iid), ZelPmxRep::MetaObject());
    // The filler has already entered this iid, so this call meets an existing entry and is
    // expected to return 0.
    EXPECT_EQ(AddDictionary(iid, CLSID_ZelMetaClass, "again", ZelPmxRep::MetaObject()), 0)
        << "replaced";
  }
  // The latest entry under this iid came from AddDictionary, yet it too must be gone once the
  // filler is destroyed.
  EXPECT_EQ(ZelFindInDictionary(iid), nullptr) << "removed when the filler goes";
}

}  // namespace
