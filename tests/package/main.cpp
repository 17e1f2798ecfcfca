// Loads a VRML 1.0 file and saves it again through the installed library.
#include "ZelVisVRML.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Zel3DBagRep* root = ZelLoadVrml(argv[1]);
  if (!root) return 1;
  ZelRep* reps[] = {root};
  int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(argv[2]), 0);
  root->Release();
  return result;
}
