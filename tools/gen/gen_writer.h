// Writing a generated population as GEDCOM text: the header and its submitter,
// every individual, every family, the sources and notes, and the trailer.
#pragma once

#include <cstdio>

#include "tools/gen/gen_options.h"
#include "tools/gen/gen_population.h"

namespace stirpex::gen {

// Writes the file to out; false when a write failed.
bool genWriteGedcom(const GenPopulation& population, const GenOptions& options, FILE* out);

}  // namespace stirpex::gen
