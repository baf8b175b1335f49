#include "index/ged_file.h"

GedFile* currentGedFile = nullptr;
GedHashTable* currentIndex = nullptr;
