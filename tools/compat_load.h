// Temporary: the stream load of the import layer, until it is on main.
#pragma once

#include <cstdio>
#include <map>
#include <string>

class Zel3DBagRep;

struct ZelVrmlLoadInfo {
  std::map<std::string, long> nodeCounts;
};

Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info);
