/*
 * Keeps the settings that VRML reading and writing run with, at two levels: process-wide values
 * and a record per call. A CallScope builds its record from the scope already open on its thread,
 * or from the process-wide values, lays the caller's options over it and installs it in
 * thread-local pointers; its destructor puts the outer record back. Most getters look at the
 * installed record first and fall back to the process-wide value, while the setters change the
 * process-wide value alone. Font files stand apart: they exist once for the process, behind a
 * mutex, and no call record carries them.
 */
#include "platform/settings.h"

#include <atomic>
#include <mutex>
#include <type_traits>
#include <new>
#include <string>

#include "platform/units.h"

// The process-wide values are atomics (relaxed): a host may read them while
// another thread sets one; the documented rule (no setter during a call on
// another thread) is about consistency, not memory safety.
namespace {
std::atomic<int> gImportUnit{0};
std::atomic<float> gImportCreaseAngle{0.5f};
std::atomic<int> gImportProfile{ZEL_VRML_PROFILE_EXACT};
std::atomic<unsigned long long> gGzipLimit{0};
std::atomic<long long> gTexturePixelLimit{ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT};
std::atomic<int> gSaveTextureFiles{0};
std::atomic<long long> gTriangleBudget{ZEL_VRML_DEFAULT_TRIANGLE_BUDGET};
std::atomic<long long> gSegmentBudget{ZEL_VRML_DEFAULT_SEGMENT_BUDGET};
std::atomic<long long> gPointBudget{ZEL_VRML_DEFAULT_POINT_BUDGET};
std::atomic<long long> gOutputByteBudget{ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET};
std::atomic<long long> gTexturePixelBudget{ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET};
std::atomic<long long> gGlyphBudget{ZEL_VRML_DEFAULT_GLYPH_BUDGET};
std::atomic<long long> gRenderPixelLimit{ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT};
std::atomic<int> gImportThreads{1};
std::atomic<int> gSaveNames{0};
std::atomic<int> gSaveUpAxis{ZEL_VRML_UP_Y};
// Valid indices are 0 to 2 for the family and 0 to 3 for the style; the font setter and getter
// check both before they touch the table.
constexpr int kFontFamilies = 3, kFontStyles = 4;
std::mutex gFontMutex;
std::string gFontFiles[kFontFamilies][kFontStyles];

// Relaxed order makes each load or store whole but sets no order between them, so a record filled
// while another thread changes two settings may hold one new value and one old one.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Turns zero and negative values into the default, so a stored budget or limit is at least 1 as
// long as the fallback is: with a fallback of 100, both 0 and -3 give 100, while 1 stays 1.
long long orDefault(long long value, long long fallback) { return value < 1 ? fallback : value; }
}  // namespace

namespace zel_settings {

// Every setting of one call, read and written as the setters would.
struct CallState {
  // The plain fields have no initial values, so a new record must be filled completely before use.
  // A new setting needs a line in fillFromProcess, in the constructor that takes a CallState, and
  // in the apply and init functions of the options that offer it.
  int importUnit;
  float importCreaseAngle;
  int importProfile;
  unsigned long long gzipLimit;
  long long texturePixelLimit;
  int saveTextureFiles;
  long long triangleBudget;
  long long segmentBudget;
  long long pointBudget;
  long long outputByteBudget;
  long long texturePixelBudget;
  long long glyphBudget;
  long long renderPixelLimit;
  int importThreads;
  int saveNames;
  int saveUpAxis;
  // Neither unit flag has an atomic of its own above; both start from ZelVrmlUnitIsMillimetres,
  // and only the options of a call can make them differ.
  int keepFileUnits;
  int keepSceneUnits;
  unsigned long long gzipBytes;  // counted by the call itself, never inherited
  zel_messages::CallMessages messages;
};

}  // namespace zel_settings

namespace {

using zel_settings::CallState;

// The innermost open scope of this thread, or null outside any call. It is per thread, so a worker
// thread doesn't see the call of the thread that started it until it opens a scope from that
// call's record.
thread_local const CallState* tCall = nullptr;
// The same record, writable: the scope that installed it owns it.
thread_local CallState* tOwnCall = nullptr;
// Null outside a call. The constructors and the destructor of CallScope change tOwnCall and tCall
// together, so both point at the same record or are both null.
CallState* own() { return tOwnCall; }

// Sets every field except messages, which keeps the state it was constructed with.
void fillFromProcess(CallState& c) {
  c.importUnit = gImportUnit.load(kRelaxed);
  c.importCreaseAngle = gImportCreaseAngle.load(kRelaxed);
  c.importProfile = gImportProfile.load(kRelaxed);
  c.gzipLimit = gGzipLimit.load(kRelaxed);
  c.texturePixelLimit = gTexturePixelLimit.load(kRelaxed);
  c.saveTextureFiles = gSaveTextureFiles.load(kRelaxed);
  c.triangleBudget = gTriangleBudget.load(kRelaxed);
  c.segmentBudget = gSegmentBudget.load(kRelaxed);
  c.pointBudget = gPointBudget.load(kRelaxed);
  c.outputByteBudget = gOutputByteBudget.load(kRelaxed);
  c.texturePixelBudget = gTexturePixelBudget.load(kRelaxed);
  c.glyphBudget = gGlyphBudget.load(kRelaxed);
  c.renderPixelLimit = gRenderPixelLimit.load(kRelaxed);
  c.importThreads = gImportThreads.load(kRelaxed);
  c.saveNames = gSaveNames.load(kRelaxed);
  c.saveUpAxis = gSaveUpAxis.load(kRelaxed);
  // One process-wide answer seeds both flags, so without options reading and writing treat units
  // alike.
  c.keepFileUnits = ZelVrmlUnitIsMillimetres() ? 1 : 0;
  c.keepSceneUnits = c.keepFileUnits;
  c.gzipBytes = 0;
}

// The base of a new scope: the call around it, else the process-wide values.
void fillBase(CallState& c) {
  if (tCall) {
    c = *tCall;  // its handler, files and cause too
    // The copied count belongs to the outer call. The destructor adds this scope's count to the
    // outer one, so starting from the copy would count those bytes twice: an outer 100 and an
    // inner 20 would end as 220 instead of 120.
    c.gzipBytes = 0;
  } else {
    fillFromProcess(c);
  }
}

// Reads the field at `member` only when a struct of `size` bytes holds it.
template <class Options, class T>
bool has(const Options* o, const T Options::*member) {
  // The field's offset plus its size must fit in the structSize the caller filled in, so a caller
  // built with a shorter struct keeps the base values for the fields it lacks. A 4-byte field at
  // offset 8 is taken from a structSize of 12 upwards and skipped at 11. Only addresses are
  // computed here; the field itself isn't read.
  const char* base = reinterpret_cast<const char*>(o);
  const char* field = reinterpret_cast<const char*>(&(o->*member));
  return static_cast<size_t>(field - base) + sizeof(T) <= o->structSize;
}

// `expr` sits inside the if, so a field beyond the caller's structSize is never read, not even to
// compare it with a default.
#define ZEL_TAKE(options, field, target, expr) \
  if (has(options, &std::remove_pointer_t<decltype(options)>::field)) target = (expr)

// Overlays the fields the caller's struct holds on a record that is already filled. The
// conversions match those of the setters, so a value means the same whether it comes by option or
// by setter.
void applyRead(CallState& c, const ZelVrmlReadOptions* o) {
  // An unknown profile keeps the value inherited from the base, just as the setter ignores one.
  ZEL_TAKE(o, profile, c.importProfile,
           (o->profile == ZEL_VRML_PROFILE_EXACT || o->profile == ZEL_VRML_PROFILE_LENIENT)
               ? o->profile
               : c.importProfile);
  ZEL_TAKE(o, unit, c.importUnit, o->unit);
  ZEL_TAKE(o, keepFileUnits, c.keepFileUnits, o->keepFileUnits != 0);
  ZEL_TAKE(o, creaseAngle, c.importCreaseAngle, o->creaseAngle);
  ZEL_TAKE(o, gzipLimit, c.gzipLimit, o->gzipLimit);
  ZEL_TAKE(o, texturePixelLimit, c.texturePixelLimit,
           orDefault(o->texturePixelLimit, ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT));
  ZEL_TAKE(o, texturePixelBudget, c.texturePixelBudget,
           orDefault(o->texturePixelBudget, ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET));
  ZEL_TAKE(o, glyphBudget, c.glyphBudget, orDefault(o->glyphBudget, ZEL_VRML_DEFAULT_GLYPH_BUDGET));
  ZEL_TAKE(o, triangleBudget, c.triangleBudget,
           orDefault(o->triangleBudget, ZEL_VRML_DEFAULT_TRIANGLE_BUDGET));
  ZEL_TAKE(o, segmentBudget, c.segmentBudget,
           orDefault(o->segmentBudget, ZEL_VRML_DEFAULT_SEGMENT_BUDGET));
  ZEL_TAKE(o, pointBudget, c.pointBudget, orDefault(o->pointBudget, ZEL_VRML_DEFAULT_POINT_BUDGET));
  ZEL_TAKE(o, importThreads, c.importThreads, o->importThreads < 1 ? 1 : o->importThreads);
  // Tests the last byte of messageContext and then reads both fields, which relies on
  // messageHandler being declared before it. Handler and context are replaced as a pair; with a
  // null handler the inherited pair stays and the given context is ignored.
  if (has(o, &ZelVrmlReadOptions::messageContext) && o->messageHandler) {
    c.messages.handler = o->messageHandler;
    c.messages.context = o->messageContext;
  }
}

// The write counterpart of applyRead. The triangle, segment and point budgets are the same record
// fields in both, so a write nested in a read inherits the read's budgets unless its own options
// set them.
void applyWrite(CallState& c, const ZelVrmlWriteOptions* o) {
  ZEL_TAKE(o, keepSceneUnits, c.keepSceneUnits, o->keepSceneUnits != 0);
  ZEL_TAKE(o, textureFiles, c.saveTextureFiles, o->textureFiles != 0);
  ZEL_TAKE(o, saveNames, c.saveNames, o->saveNames != 0);
  ZEL_TAKE(o, upAxis, c.saveUpAxis,
           (o->upAxis == ZEL_VRML_UP_Y || o->upAxis == ZEL_VRML_UP_Z) ? o->upAxis : c.saveUpAxis);
  ZEL_TAKE(o, outputByteBudget, c.outputByteBudget,
           orDefault(o->outputByteBudget, ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET));
  ZEL_TAKE(o, triangleBudget, c.triangleBudget,
           orDefault(o->triangleBudget, ZEL_VRML_DEFAULT_TRIANGLE_BUDGET));
  ZEL_TAKE(o, segmentBudget, c.segmentBudget,
           orDefault(o->segmentBudget, ZEL_VRML_DEFAULT_SEGMENT_BUDGET));
  ZEL_TAKE(o, pointBudget, c.pointBudget, orDefault(o->pointBudget, ZEL_VRML_DEFAULT_POINT_BUDGET));
  ZEL_TAKE(o, renderPixelLimit, c.renderPixelLimit,
           orDefault(o->renderPixelLimit, ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT));
  if (has(o, &ZelVrmlWriteOptions::messageContext) && o->messageHandler) {
    c.messages.handler = o->messageHandler;
    c.messages.context = o->messageContext;
  }
}

#undef ZEL_TAKE

}  // namespace

namespace zel_settings {

// Without memory for the call's record the scope keeps the values around it.
CallScope::CallScope(const ZelVrmlReadOptions* read)
    : own_(new (std::nothrow) CallState), previous_(tCall) {
  // With no record the thread's pointers stay untouched, and the destructor returns at the same
  // test, so construction and destruction still balance.
  if (!own_) return;
  // The base comes first because applyRead leaves alone each field the options don't supply. Null
  // options, or a structSize of 0, leave the base as it is.
  fillBase(*own_);
  if (read && read->structSize > 0) applyRead(*own_, read);
  tCall = own_;
  tOwnCall = own_;
  // Receives the address of the messages inside the record, so the record has to stay in place
  // until LeaveCall in the destructor.
  zel_messages::EnterCall(&own_->messages);
}

CallScope::CallScope(const ZelVrmlWriteOptions* write)
    : own_(new (std::nothrow) CallState), previous_(tCall) {
  if (!own_) return;
  fillBase(*own_);
  if (write && write->structSize > 0) applyWrite(*own_, write);
  tCall = own_;
  tOwnCall = own_;
  zel_messages::EnterCall(&own_->messages);
}

// Carries a call's settings over to another scope, such as one on a worker thread. Unlike the
// other constructors it doesn't build on the scope already open on this thread: a null `call`
// takes the process-wide values even when there is one.
CallScope::CallScope(const CallState* call) : own_(new (std::nothrow) CallState), previous_(tCall) {
  if (!own_) return;
  if (call) {
    // The settings and the handler, which stay fixed during the call; the
    // owner's files and cause stay its own.
    CallState& c = *own_;
    // Copied field by field because a whole assignment would also bring the files and cause. A
    // setting left out of this list would stay uninitialised in the new record.
    c.importUnit = call->importUnit;
    c.importCreaseAngle = call->importCreaseAngle;
    c.importProfile = call->importProfile;
    c.gzipLimit = call->gzipLimit;
    c.texturePixelLimit = call->texturePixelLimit;
    c.saveTextureFiles = call->saveTextureFiles;
    c.triangleBudget = call->triangleBudget;
    c.segmentBudget = call->segmentBudget;
    c.pointBudget = call->pointBudget;
    c.outputByteBudget = call->outputByteBudget;
    c.texturePixelBudget = call->texturePixelBudget;
    c.glyphBudget = call->glyphBudget;
    c.renderPixelLimit = call->renderPixelLimit;
    c.importThreads = call->importThreads;
    c.saveNames = call->saveNames;
    c.saveUpAxis = call->saveUpAxis;
    c.keepFileUnits = call->keepFileUnits;
    c.keepSceneUnits = call->keepSceneUnits;
    // Counts from zero for this scope. The destructor adds the total only to the scope around it
    // on the same thread, so without one the count must be fetched with CallGzipBytes before the
    // scope ends.
    c.gzipBytes = 0;
    c.messages.handler = call->messages.handler;
    c.messages.context = call->messages.context;
  } else {
    fillFromProcess(*own_);
  }
  tCall = own_;
  tOwnCall = own_;
  zel_messages::EnterCall(&own_->messages);
}

// Scopes must end on the thread that opened them and in reverse order, since each one restores the
// pointers it found when it was built.
CallScope::~CallScope() {
  if (!own_) return;
  // The cast is valid because tCall is only ever set to records that a scope allocated as
  // non-const.
  CallState* outer = const_cast<CallState*>(previous_);
  // Runs before the delete, while the messages of this record still exist, and hands over those of
  // the outer call, or null when this was the outermost.
  zel_messages::LeaveCall(&own_->messages, outer ? &outer->messages : nullptr);
  // What a nested call decompressed counts for the call around it too.
  if (outer) {
    const unsigned long long bytes = own_->gzipBytes;
    // The sum stops at the largest value instead of wrapping to a small one. The test subtracts so
    // that it can't overflow itself: with the outer count 5 below the maximum, adding 5 reaches it
    // exactly and adding 10 gives the maximum too.
    outer->gzipBytes = bytes > ~0ull - outer->gzipBytes ? ~0ull : outer->gzipBytes + bytes;
  }
  tCall = previous_;
  tOwnCall = outer;
  delete own_;
}

const CallState* CurrentCall() { return tCall; }

// Gives 0 or 1 inside a call and -1 outside, so a caller can tell "no call" from a call that has
// the flag off.
int CallKeepsFileUnits() { return tCall ? tCall->keepFileUnits : -1; }
int CallKeepsSceneUnits() { return tCall ? tCall->keepSceneUnits : -1; }

unsigned long long CallGzipBytes() { return tCall ? tCall->gzipBytes : 0; }

// Adds to the innermost scope with the same saturating sum as the destructor. Outside a call the
// bytes are dropped.
void AddCallGzipBytes(unsigned long long bytes) {
  if (!own()) return;
  CallState* c = own();
  c->gzipBytes = bytes > ~0ull - c->gzipBytes ? ~0ull : c->gzipBytes + bytes;
}

}  // namespace zel_settings

// Starts from the process-wide values even inside a running call. Passing the result on unchanged
// therefore overrides the settings of a surrounding call rather than inheriting them.
void ZelInitVrmlReadOptions(ZelVrmlReadOptions* o) {
  if (!o) return;
  CallState c;
  fillFromProcess(c);
  *o = ZelVrmlReadOptions();
  // The full size marks every field as present, so each one is applied when the struct goes to a
  // scope.
  o->structSize = sizeof(ZelVrmlReadOptions);
  o->profile = c.importProfile;
  o->unit = c.importUnit;
  o->keepFileUnits = c.keepFileUnits;
  o->creaseAngle = c.importCreaseAngle;
  o->gzipLimit = c.gzipLimit;
  o->texturePixelLimit = c.texturePixelLimit;
  o->texturePixelBudget = c.texturePixelBudget;
  o->glyphBudget = c.glyphBudget;
  o->triangleBudget = c.triangleBudget;
  o->segmentBudget = c.segmentBudget;
  o->pointBudget = c.pointBudget;
  o->importThreads = c.importThreads;
  // A null handler makes the scope keep the message handler it inherits.
  o->messageHandler = nullptr;
  o->messageContext = nullptr;
}

// Follows the same rules as ZelInitVrmlReadOptions: process-wide values, full structSize and no
// handler.
void ZelInitVrmlWriteOptions(ZelVrmlWriteOptions* o) {
  if (!o) return;
  CallState c;
  fillFromProcess(c);
  *o = ZelVrmlWriteOptions();
  o->structSize = sizeof(ZelVrmlWriteOptions);
  o->keepSceneUnits = c.keepSceneUnits;
  o->textureFiles = c.saveTextureFiles;
  o->saveNames = c.saveNames;
  o->upAxis = c.saveUpAxis;
  o->outputByteBudget = c.outputByteBudget;
  o->triangleBudget = c.triangleBudget;
  o->segmentBudget = c.segmentBudget;
  o->pointBudget = c.pointBudget;
  o->renderPixelLimit = c.renderPixelLimit;
  o->messageHandler = nullptr;
  o->messageContext = nullptr;
}

// Each getter: the running call's value, else the process-wide one.
#define ZEL_GET(field, global) return tCall ? tCall->field : global.load(kRelaxed)

// Inside a call this gives the record's value, so a setter used during the call shows here only
// once the thread's outermost scope has ended.
int ZelGetVrmlImportUnit() { ZEL_GET(importUnit, gImportUnit); }
void ZelSetVrmlImportUnit(int unit) { gImportUnit.store(unit, kRelaxed); }
float ZelGetVrmlImportCreaseAngle() { ZEL_GET(importCreaseAngle, gImportCreaseAngle); }
void ZelSetVrmlImportCreaseAngle(float radians) { gImportCreaseAngle.store(radians, kRelaxed); }

void ZelSetVrmlImportProfile(int profile) {
  if (profile == ZEL_VRML_PROFILE_EXACT || profile == ZEL_VRML_PROFILE_LENIENT)
    gImportProfile.store(profile, kRelaxed);
}
int ZelGetVrmlImportProfile() { ZEL_GET(importProfile, gImportProfile); }

void ZelSetVrmlGzipLimit(unsigned long long bytes) { gGzipLimit.store(bytes, kRelaxed); }
unsigned long long ZelGetVrmlGzipLimit() { ZEL_GET(gzipLimit, gGzipLimit); }

void ZelSetVrmlTexturePixelLimit(long long pixels) {
  gTexturePixelLimit.store(orDefault(pixels, ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT), kRelaxed);
}
long long ZelGetVrmlTexturePixelLimit() { ZEL_GET(texturePixelLimit, gTexturePixelLimit); }

// Any non-zero value is stored as 1, as the options do.
void ZelSetVrmlSaveTextureFiles(int files) { gSaveTextureFiles.store(files != 0, kRelaxed); }
int ZelGetVrmlSaveTextureFiles() { ZEL_GET(saveTextureFiles, gSaveTextureFiles); }

void ZelSetVrmlTriangleBudget(long long triangles) {
  gTriangleBudget.store(orDefault(triangles, ZEL_VRML_DEFAULT_TRIANGLE_BUDGET), kRelaxed);
}
long long ZelGetVrmlTriangleBudget() { ZEL_GET(triangleBudget, gTriangleBudget); }
void ZelSetVrmlSegmentBudget(long long segments) {
  gSegmentBudget.store(orDefault(segments, ZEL_VRML_DEFAULT_SEGMENT_BUDGET), kRelaxed);
}
long long ZelGetVrmlSegmentBudget() { ZEL_GET(segmentBudget, gSegmentBudget); }
void ZelSetVrmlPointBudget(long long points) {
  gPointBudget.store(orDefault(points, ZEL_VRML_DEFAULT_POINT_BUDGET), kRelaxed);
}
long long ZelGetVrmlPointBudget() { ZEL_GET(pointBudget, gPointBudget); }
void ZelSetVrmlOutputByteBudget(long long bytes) {
  gOutputByteBudget.store(orDefault(bytes, ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET), kRelaxed);
}
long long ZelGetVrmlOutputByteBudget() { ZEL_GET(outputByteBudget, gOutputByteBudget); }

void ZelSetVrmlTexturePixelBudget(long long pixels) {
  gTexturePixelBudget.store(orDefault(pixels, ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET), kRelaxed);
}
long long ZelGetVrmlTexturePixelBudget() { ZEL_GET(texturePixelBudget, gTexturePixelBudget); }

void ZelSetVrmlGlyphBudget(long long glyphs) {
  gGlyphBudget.store(orDefault(glyphs, ZEL_VRML_DEFAULT_GLYPH_BUDGET), kRelaxed);
}
long long ZelGetVrmlGlyphBudget() { ZEL_GET(glyphBudget, gGlyphBudget); }

void ZelSetVrmlRenderPixelLimit(long long pixels) {
  gRenderPixelLimit.store(orDefault(pixels, ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT), kRelaxed);
}
long long ZelGetVrmlRenderPixelLimit() { ZEL_GET(renderPixelLimit, gRenderPixelLimit); }

void ZelSetVrmlImportThreads(int threads) {
  // Zero and negative counts become 1, the same floor applyRead uses.
  gImportThreads.store(threads < 1 ? 1 : threads, kRelaxed);
}
int ZelGetVrmlImportThreads() { ZEL_GET(importThreads, gImportThreads); }

void ZelSetVrmlSaveNames(int names) { gSaveNames.store(names != 0, kRelaxed); }
int ZelGetVrmlSaveNames() { ZEL_GET(saveNames, gSaveNames); }

void ZelSetVrmlSaveUpAxis(int axis) {
  if (axis == ZEL_VRML_UP_Y || axis == ZEL_VRML_UP_Z) gSaveUpAxis.store(axis, kRelaxed);
}
int ZelGetVrmlSaveUpAxis() { ZEL_GET(saveUpAxis, gSaveUpAxis); }

#undef ZEL_GET

// An index out of range is ignored. A null path stores an empty string, which clears the entry:
// the getter then returns null.
void ZelSetVrmlFontFile(int family, int style, const char* path) {
  if (family < 0 || family >= kFontFamilies || style < 0 || style >= kFontStyles) return;
  std::lock_guard<std::mutex> lock(gFontMutex);
  gFontFiles[family][style] = path ? path : "";
}
// The text stays valid until the same font file is set again (setting it is
// a process-wide change, not to be made while another thread loads).
const char* ZelGetVrmlFontFile(int family, int style) {
  if (family < 0 || family >= kFontFamilies || style < 0 || style >= kFontStyles) return nullptr;
  // The lock covers the lookup only; the returned pointer refers to the stored string itself and
  // is used after the lock is gone.
  std::lock_guard<std::mutex> lock(gFontMutex);
  const std::string& path = gFontFiles[family][style];
  return path.empty() ? nullptr : path.c_str();
}
