// Colour and texture resolution of the VRML import.
//
// Shapes call resolveMaterialColor with a material index to get the colour of
// the Material in effect in `currentColor` (and its transparency in
// `transparentFlag`), then copy it into a rep's or face's attribute set with
// applyCurrentColor. makeTextureMaterial turns the Texture2 in effect into a
// new graphic material carrying a texture image.
//
// The three shared values are process-wide, start as given below and are
// never reset, not even by a new load: each conversion reads what the last
// writer left. Loads must not run concurrently.
//
// Bad input: indices outside a Material's lists fall back as documented, a
// field is never read outside its values, and an unusable texture gives null.
#pragma once

#include "platform/attributes.h"

class QvMaterial;
class QvState;
class ZelGraphicMaterial;
class ZelRep;

// The last resolved colour of this thread's load: red, green, blue, alpha
// bytes. Starts 0, 0, 0, 0.
extern thread_local ZelRGBA currentColor;
// 1 when the last resolved Material was at least half transparent. Starts 0.
extern thread_local int transparentFlag;
// Facet object type of the last face set, sphere or cone (2 or 3). Starts 0.
extern thread_local int facetObjectType;

// Resolves material `materialIndex` of the Material in effect into
// `currentColor`:
// - no Material in effect: 55, 55, 55, 255 (`transparentFlag` unchanged);
// - k = materialIndex when it indexes a diffuse colour, else 0;
// - with preferEmissive non-zero and a non-black emissive colour k, that
//   colour; otherwise diffuse colour k, lifted to the mean of diffuse and
//   emissive when all its components are at most 0.25;
// - alpha from transparency k (or the first transparency value, or 0);
// - each byte is colourComponentByte of the component.
// An emissive colour k that the Material does not have is taken as its first
// emissive colour (black when the list is empty). An empty diffuse list
// resolves as the default diffuse colour 0.2, 0.2, 0.2.
// `transparentFlag` becomes 1 when transparency k exists and is >= 0.5.
// In the lenient profile the colours are VRML 1.0's: no Material gives the
// default 0.8 grey (opaque, flag 0), a diffuse list left at its default is
// 0.8 grey too, the colours are used as given (no dark-colour rule) and the
// flag follows the transparency used (k, or the first value). A VRML97-style
// material in effect (lenient profile) gives its one colour for every index.
void resolveMaterialColor(QvState* state, int materialIndex, int preferEmissive);

// The Material in effect, or null when there is none or the entry in effect
// records another kind of material (a VRML97-style material used as a state
// node, which has one colour).
const QvMaterial* materialInEffect(const QvState* state);

// Gives `rep` the first ambient colour of the Material in effect (none when
// no Material is in effect or its list is empty); the same in both profiles.
void applyAmbientColor(ZelRep* rep, const QvState* state);

// The byte of a colour component: the component clamped to 0..1 (NaN gives
// 0) times 255, truncated toward zero. 1.2 gives 255, -0.1 gives 0, 0.5 gives
// 127.
unsigned char colourComponentByte(float component);

// Copies `currentColor` and `transparentFlag` into `set`: transparency bit,
// colour index 255, RGBA word, and `typeValue` (0..3) in the type bits.
void applyCurrentColor(ZelGraphicAttributeSet& set, unsigned typeValue);

// A new material (one reference, owned by the caller) carrying the texture of
// the Texture2 in effect, or null when none is in effect or it is unusable:
// - an in-file image with pixels wins over the file name;
// - otherwise the file name must end in the lower-case letters "jpg" and be a
//   readable JPEG file. A relative name is looked for in the working
//   directory first, then in the folder of the file being loaded.
// Wrapping: 0 (clamp) or 1 (repeat) for each direction from wrapS and wrapT.
ZelGraphicMaterial* makeTextureMaterial(QvState* state);
