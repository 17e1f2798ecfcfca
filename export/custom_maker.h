// The optional API for hosts that write their own rep or primitive classes
// into a VRML save: a maker (a code extension under the ZelProtocolVrmlMaker
// protocol) and the writer it writes through. A host that only loads, saves
// and renders does not need this header; ZelVisVRML.h leaves it out.
//
//   class MyRepMaker : public ZelProtocolVrmlMaker {
//    public:
//     int MakeVrml(ZelVrmlOptions* writer) override {
//       const MyRep* rep = static_cast<const MyRep*>(GetImpl());
//       if (!writer || !rep) return 0;
//       writer->OpenSeparator();
//       ...                                  // the writer's operations
//       writer->CloseLevel();
//       return 1;
//     }
//   };
//   // registered once, as the library's own makers are (see export/makers.h)
//
// Ownership: the save looks the maker up for each object, runs it and
// releases it; the writer stays the save's. A maker never closes the writer.
#pragma once

#include "export/dito.h"
#include "export/maker.h"
#include "export/options.h"
