// What stirpex-gen makes: the options of its command line as one record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stirpex::gen {

// Line ends of the written file.
enum class GenEol { CrLf, Lf, Cr };
// How the text is stored: UTF-8, or UTF-16 of either byte order (declared "UNICODE").
enum class GenEncoding { Utf8, Utf16Le, Utf16Be };
// How cross-references look: short (@I12@) or Ancestry's long numbers (@I372431381856@).
enum class GenXrefStyle { Short, Long };

struct GenOptions {
  uint32_t individuals = 1000;
  // One weight per tree: tree t gets individuals * w[t] / sum(w) of them.
  std::vector<uint32_t> treeWeights = std::vector<uint32_t>(8, 1);
  uint64_t seed = 1;
  GenEol eol = GenEol::CrLf;
  GenXrefStyle xrefs = GenXrefStyle::Short;
  GenEncoding encoding = GenEncoding::Utf8;
  bool bom = false;  // the file begins with a byte-order mark
  std::string output;  // empty: standard output
};

// The command-line text of the options, for the usage message.
extern const char kGenUsage[];
// Reads argv into options; on a wrong command line returns false with a reason in error.
bool genParseOptions(int argc, char** argv, GenOptions& options, std::string& error, bool& help);

}  // namespace stirpex::gen
