// The save entry: locale, colour map, writer, camera, unit scale, and one
// maker visit per rep.
#include "export/save.h"

#include <cstring>
#include <new>
#include <string>

#include "export/maker.h"
#include "export/options.h"
#include "platform/reps.h"
#include "platform/units.h"
#include "platform/viewer.h"

extern "C" int ZelSaveVrml(ZelRep** reps, int count, ZelViewer* viewer,
                           const ZelUnicodeString& fileName, int saveEdges) {
  ZelNumericLocaleGuard locale;

  ZelColorMap* ownMap = nullptr;
  ZelColorMap* colorMap = nullptr;
  if (viewer) {
    colorMap = &viewer->GetZelColormap();
  } else {
    ownMap = new ZelColorMap;  // null when memory runs out: indexed colours are skipped
    colorMap = ownMap;
  }

  ZelVrmlOptions* writer = new (std::nothrow) ZelVrmlOptions(colorMap, fileName, saveEdges);
  if (!writer || writer->IsFileNameCorrect() == 1) {
    delete writer;
    if (ownMap) ownMap->Release();
    return 1;
  }

  if (viewer) writer->InsertViewpoint(&viewer->GetMain3DViewpoint());

  const float f = ZelVrmlSaveUnitFactor();
  const Zel4x4Matrix unit(ZelMathVectorf(f, 0, 0), ZelMathVectorf(0, f, 0), ZelMathVectorf(0, 0, f),
                          ZelMathVectorf(0, 0, 0));
  writer->PushMatrix(&unit);  // never popped: it scales the rest of the file

  if (reps) {
    for (int i = 0; i < count; ++i) {
      ZelRep* rep = reps[i];
      if (!rep) continue;
      if (rep->GetMetaObject()->IsAKindOf(ZelPmxRep::MetaObject())) {
        static_cast<ZelPmxRep*>(rep)->PrepareChildren();
      }
      ZelVrmlVisit(rep, writer);
    }
  }

  const int written = writer->Close();
  delete writer;
  if (ownMap) ownMap->Release();
  return written ? 0 : 1;
}
