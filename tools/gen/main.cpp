// stirpex-gen: large, realistic GEDCOM files for tests and benchmarks, the
// same bytes for the same options and seed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/gen/gen_options.h"
#include "tools/gen/gen_population.h"
#include "tools/gen/gen_writer.h"

using namespace stirpex::gen;

// Parses the options, builds the whole population in memory and writes it to the named file or
// standard output. The exit status is 2 for a bad command line, 1 when the file cannot be created
// or written, and 0 after success or help.
int main(int argc, char** argv) {
  GenOptions options;
  std::string error;
  bool help = false;
  if (!genParseOptions(argc, argv, options, error, help)) {
    std::fprintf(stderr, "stirpex-gen: %s\n%s", error.c_str(), kGenUsage);
    return 2;
  }
  if (help) {
    std::fputs(kGenUsage, stdout);
    return 0;
  }
  GenPopulation population = genBuildPopulation(options);
  const char* name = options.output.empty() ? "standard output" : options.output.c_str();
  FILE* out = options.output.empty() ? stdout : std::fopen(name, "wb");
  if (!out) {
    std::fprintf(stderr, "stirpex-gen: cannot create %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  bool written = genWriteGedcom(population, options, out);
  // fclose may overwrite errno, so the write's reason is kept first. fclose also flushes, so a
  // full disk may show only there.
  int saved = errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    std::fprintf(stderr, "stirpex-gen: cannot write %s: %s\n", name, std::strerror(saved));
    return 1;
  }
  return 0;
}
