#include "trees/split_all.h"

void splitAllTrees(GedFile&, const char*, CreateGedData&) {}
std::string splitAllStem(const char*) { return ""; }
std::string splitAllName(const std::string& stem, long) { return stem; }
