// Colour and texture resolution: the Material in effect to one RGBA colour,
// the Texture2 in effect to a texture material.
#include "import/colour.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "import/state.h"
#include "import/texture_file.h"
#include "parser/nodes.h"
#include "parser/nodes_vrml97.h"
#include "platform/material.h"
#include "platform/reps.h"
#include "platform/settings.h"

thread_local ZelRGBA currentColor;  // 0, 0, 0, 0
thread_local int transparentFlag = 0;
thread_local int facetObjectType = 0;

namespace {

constexpr unsigned char kNoMaterialGrey = 55;
constexpr unsigned char kOpaque = 255;
constexpr float kByteScale = 255.0f;
// Diffuse colours whose components are all at or below this are lifted
// towards the emissive colour.
constexpr float kDarkComponent = 0.25f;
constexpr float kHalf = 0.5f;
// Diffuse colour of a Material whose diffuse list is empty: the field default.
constexpr float kDefaultDiffuse = 0.2f;
// VRML 1.0's default diffuse colour, which the lenient profile uses.
constexpr float kStandardDiffuse = 0.8f;

// Colour i of a colour list, or null when the list has no such entry.
const float* colourAt(const QvMFColor& list, int i) {
  if (i < 0 || i >= list.valueCount || !list.values) return nullptr;
  return list.values + 3 * static_cast<size_t>(i);
}

int isBlack(const float* c) { return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f; }

}  // namespace

unsigned char colourComponentByte(float component) {
  // Written so that NaN fails both comparisons and gives 0.
  if (!(component > 0.0f)) return 0;
  if (!(component < 1.0f)) return 255;
  return static_cast<unsigned char>(component * kByteScale);
}

namespace {

// The lenient profile's colour: the Material's colours as given, a diffuse
// list left at its default meaning VRML 1.0's 0.8 grey, no dark-colour
// rule; colour k, its transparency k (or the first one), and the
// transparency flag from the transparency used.
void resolveStandardColor(const QvMaterial& material, int materialIndex, int preferEmissive) {
  static const float kStandardDiffuseColour[3] = {kStandardDiffuse, kStandardDiffuse,
                                                  kStandardDiffuse};
  const int defaultDiffuse = material.diffuseColor.isDefault();
  const int diffuseCount = defaultDiffuse ? 1 : material.diffuseColor.valueCount;
  const int k = (materialIndex >= 0 && materialIndex < diffuseCount) ? materialIndex : 0;
  const float* emissive = colourAt(material.emissiveColor, k);
  if (!emissive) emissive = colourAt(material.emissiveColor, 0);
  const float* diffuse =
      defaultDiffuse ? kStandardDiffuseColour : colourAt(material.diffuseColor, k);
  if (!diffuse) diffuse = kStandardDiffuseColour;
  const float* rgb = preferEmissive && emissive && !isBlack(emissive) ? emissive : diffuse;

  const QvMFFloat& transparency = material.transparency;
  const int count = transparency.values ? transparency.valueCount : 0;
  const float t = count == 0 ? 0.0f : transparency.values[k < count ? k : 0];
  currentColor.r = colourComponentByte(rgb[0]);
  currentColor.g = colourComponentByte(rgb[1]);
  currentColor.b = colourComponentByte(rgb[2]);
  currentColor.a = colourComponentByte(1.0f - t);
  transparentFlag = t >= kHalf ? 1 : 0;
}

// A VRML97-style material used as a state node: its one colour, emissive
// preferred as for a Material, its transparency.
void resolveVrmlMaterialColor(const QvVRMLMaterial& material, int preferEmissive) {
  const float* emissive = material.emissiveColor.value;
  const float* rgb = preferEmissive && !isBlack(emissive) ? emissive : material.diffuseColor.value;
  const float t = material.transparency.value;
  currentColor.r = colourComponentByte(rgb[0]);
  currentColor.g = colourComponentByte(rgb[1]);
  currentColor.b = colourComponentByte(rgb[2]);
  currentColor.a = colourComponentByte(1.0f - t);
  transparentFlag = t >= kHalf ? 1 : 0;
}

}  // namespace

const QvMaterial* materialInEffect(const QvState* state) {
  const QvElement* top = state ? state->getTopElement(QvState::MaterialIndex) : nullptr;
  return top ? dynamic_cast<const QvMaterial*>(top->node) : nullptr;
}

void applyAmbientColor(ZelRep* rep, const QvState* state) {
  const QvMaterial* material = rep ? materialInEffect(state) : nullptr;
  const float* ambient = material ? colourAt(material->ambientColor, 0) : nullptr;
  if (!ambient) return;
  ZelRGBA colour;
  colour.r = colourComponentByte(ambient[0]);
  colour.g = colourComponentByte(ambient[1]);
  colour.b = colourComponentByte(ambient[2]);
  colour.a = kOpaque;
  rep->SetAmbientColor(colour);
}

void resolveMaterialColor(QvState* state, int materialIndex, int preferEmissive) {
  const int lenient = ZelGetVrmlImportProfile() == ZEL_VRML_PROFILE_LENIENT;
  const QvElement* top = state ? state->getTopElement(QvState::MaterialIndex) : nullptr;
  if (top && top->node && lenient) {
    if (const QvVRMLMaterial* vrml = dynamic_cast<const QvVRMLMaterial*>(top->node)) {
      resolveVrmlMaterialColor(*vrml, preferEmissive);
      return;
    }
  }
  if (!top || !dynamic_cast<const QvMaterial*>(top->node)) {
    if (lenient) {
      // VRML 1.0's default material: diffuse 0.8 grey, opaque.
      currentColor.r = currentColor.g = currentColor.b = colourComponentByte(kStandardDiffuse);
      transparentFlag = 0;
    } else {
      currentColor.r = currentColor.g = currentColor.b = kNoMaterialGrey;
    }
    currentColor.a = kOpaque;
    return;
  }
  const QvMaterial* material = static_cast<const QvMaterial*>(top->node);
  if (lenient) {
    resolveStandardColor(*material, materialIndex, preferEmissive);
    return;
  }

  const int diffuseCount = material->diffuseColor.valueCount;
  const int k = (materialIndex >= 0 && materialIndex < diffuseCount) ? materialIndex : 0;

  static const float kBlack[3] = {0.0f, 0.0f, 0.0f};
  static const float kDefaultDiffuseColour[3] = {kDefaultDiffuse, kDefaultDiffuse, kDefaultDiffuse};
  const float* emissive = colourAt(material->emissiveColor, k);
  if (!emissive) emissive = colourAt(material->emissiveColor, 0);
  if (!emissive) emissive = kBlack;
  const float* diffuse = colourAt(material->diffuseColor, k);
  if (!diffuse) diffuse = kDefaultDiffuseColour;

  float rgb[3];
  if (preferEmissive && !isBlack(emissive)) {
    for (int i = 0; i < 3; ++i) rgb[i] = emissive[i];
  } else {
    const int dark = diffuse[0] <= kDarkComponent && diffuse[1] <= kDarkComponent &&
                     diffuse[2] <= kDarkComponent;
    for (int i = 0; i < 3; ++i) rgb[i] = dark ? (diffuse[i] + emissive[i]) * kHalf : diffuse[i];
  }

  const QvMFFloat& transparency = material->transparency;
  const int hasOwnTransparency = k < transparency.valueCount && transparency.values;
  float t = 0.0f;
  if (hasOwnTransparency) {
    t = transparency.values[k];
  } else if (transparency.valueCount > 0 && transparency.values) {
    t = transparency.values[0];
  }

  currentColor.r = colourComponentByte(rgb[0]);
  currentColor.g = colourComponentByte(rgb[1]);
  currentColor.b = colourComponentByte(rgb[2]);
  currentColor.a = colourComponentByte(1.0f - t);
  transparentFlag = (hasOwnTransparency && transparency.values[k] >= kHalf) ? 1 : 0;
}

void applyCurrentColor(ZelGraphicAttributeSet& set, unsigned typeValue) {
  set.SetTransparent(transparentFlag);
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(currentColor.r, currentColor.g, currentColor.b, currentColor.a);
  set.SetType(typeValue);
}

ZelGraphicMaterial* makeTextureMaterial(QvState* state) {
  const QvElement* top = state ? state->getTopElement(QvState::Texture2Index) : nullptr;
  if (!top || !top->node) return nullptr;
  const QvTexture2* texture = static_cast<const QvTexture2*>(top->node);

  // The image is made once per Texture2 node and load; every shape under the
  // node shares it (a file could otherwise make each of thousands of shapes
  // copy or decode the same large image).
  ZelTexturePixelImage* textureImage = nullptr;
  if (state->findTextureImage(texture, textureImage)) {
    if (!textureImage) return nullptr;
    textureImage->AddRef();
  } else {
    textureImage = zelMakeTextureImage(*texture, state->getFileFolder());
    if (!textureImage) {
      state->keepTextureImage(texture, nullptr);
      return nullptr;
    }
    state->keepTextureImage(texture, textureImage);
  }

  ZelGraphicMaterial* material = new ZelGraphicMaterial;
  if (!material) {
    if (textureImage) textureImage->Release();
    return nullptr;
  }
  ZelMappingOperator* mapping = new ZelMappingOperator;
  if (textureImage) {
    material->SetTextureImage(textureImage);
    textureImage->Release();
  }
  material->SetTextureWrapping(0, texture->wrapS.value == QvWrapClamp ? 0 : 1);
  material->SetTextureWrapping(1, texture->wrapT.value == QvWrapClamp ? 0 : 1);
  if (mapping) {
    material->SetMappingOperator(mapping);
    mapping->Release();
  }
  material->SetMaterialPropertiesActivation(1);
  return material;
}
