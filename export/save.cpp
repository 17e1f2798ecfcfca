// The save entry: the call's settings, colour map, writer, camera, unit
// scale, and one maker visit per rep.
#include "export/save.h"

#include <cstring>
#include <new>
#include <string>

#include "export/maker.h"
#include "export/options.h"
#include "platform/reps.h"
#include "platform/settings.h"
#include "platform/units.h"
#include "platform/viewer.h"

namespace {

// Camera, unit scale and one maker visit per rep; the writer is open.
void WriteScene(ZelVrmlOptions* writer, ZelRep** reps, int count, ZelViewer* viewer) {
  if (viewer) writer->InsertViewpoint(&viewer->GetMain3DViewpoint());

  const float f = ZelVrmlSaveUnitFactor();
  const Zel4x4Matrix unit(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0), ZelMathVectorf(0, 0, f),
                          ZelMathVectorf(0, 0, 0));
  writer->PushMatrix(&unit);  // never popped: it scales the rest of the file

  if (!reps) return;
  int last = count - 1;
  while (last >= 0 && !reps[last]) --last;
  for (int i = 0; i <= last; ++i) {
    ZelRep* rep = reps[i];
    if (!rep) continue;
    if (rep->GetMetaObject()->IsAKindOf(ZelPmxRep::MetaObject())) {
      static_cast<ZelPmxRep*>(rep)->PrepareChildren();
    }
    // Only the end of the file follows the last rep.
    writer->SetNextVisitIsLast(i == last);
    ZelVrmlVisit(rep, writer);
    writer->SetNextVisitIsLast(0);
  }
}

// The colour map of the save: the viewer's, or a default one owned by the
// object (null when memory runs out: indexed colours are then skipped).
class SaveColorMap {
 public:
  explicit SaveColorMap(ZelViewer* viewer) {
    if (viewer) {
      map_ = &viewer->GetZelColormap();
    } else {
      own_ = new ZelColorMap;
      map_ = own_;
    }
  }
  ~SaveColorMap() {
    if (own_) own_->Release();
  }
  SaveColorMap(const SaveColorMap&) = delete;
  SaveColorMap& operator=(const SaveColorMap&) = delete;
  ZelColorMap* Get() const { return map_; }

 private:
  ZelColorMap* map_ = nullptr;
  ZelColorMap* own_ = nullptr;
};

}  // namespace

extern "C" int ZelSaveVrml(ZelRep** reps, int count, ZelViewer* viewer,
                           const ZelUnicodeString& fileName, int saveEdges) {
  zel_settings::CallScope call(static_cast<const ZelVrmlWriteOptions*>(nullptr));
  SaveColorMap colorMap(viewer);
  ZelVrmlOptions* writer = new (std::nothrow) ZelVrmlOptions(colorMap.Get(), fileName, saveEdges);
  if (!writer || writer->IsFileNameCorrect() == 1) {
    delete writer;
    return 1;
  }
  WriteScene(writer, reps, count, viewer);
  const int written = writer->Close();
  delete writer;
  return written ? 0 : 1;
}

int ZelSaveVrmlToOutput(ZelRep** reps, int count, ZelViewer* viewer, ZelOutputFile* output,
                        int saveEdges) {
  if (!output || !output->IsOpen() || output->Failed()) return 1;
  zel_settings::CallScope call(static_cast<const ZelVrmlWriteOptions*>(nullptr));
  SaveColorMap colorMap(viewer);
  ZelVrmlOptions* writer = new (std::nothrow) ZelVrmlOptions(colorMap.Get(), output, saveEdges);
  if (!writer) {
    output->Fail("out of memory");
    return 1;
  }
  if (writer->IsFileNameCorrect() == 1) {
    delete writer;
    return 1;
  }
  WriteScene(writer, reps, count, viewer);
  const int written = writer->Close();
  delete writer;
  return written ? 0 : 1;
}
