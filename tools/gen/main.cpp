// stirpex-gen: large, realistic GEDCOM files for tests and benchmarks, the
// same bytes for the same options and seed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/gen/gen_options.h"
#include "tools/gen/gen_population.h"
#include "tools/gen/gen_writer.h"

// Exit status is 0 on success or help, 2 for options that do not parse, and 1 when the output
// cannot be created or written.
int main(int argc, char** argv) {
  gen::GenOptions options;
  std::string error;
  bool help = false;
  if (!gen::genParseOptions(argc, argv, options, error, help)) {
    std::fprintf(stderr, "stirpex-gen: %s\n%s", error.c_str(), gen::kGenUsage);
    return 2;
  }
  if (help) {
    std::fputs(gen::kGenUsage, stdout);
    return 0;
  }
  gen::GenPopulation population = gen::genBuildPopulation(options);
  const char* name = options.output.empty() ? "standard output" : options.output.c_str();
  FILE* out = options.output.empty() ? stdout : std::fopen(name, "wb");
  if (!out) {
    std::fprintf(stderr, "stirpex-gen: cannot create %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  bool written = gen::genWriteGedcom(population, options, out);
  // fclose may change errno, so the writer's value is saved first.
  int saved = errno;
  // Closing flushes the last buffered bytes, so a full disk may show only here; an earlier write
  // error keeps its own errno for the message.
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
