// The command line of stirpex-gen.
#include "tools/gen/gen_options.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace stirpex::gen {

// Turns argv into a GenOptions record. genParseOptions walks the arguments once, hands each value
// to a small checker for numbers, word choices or weight lists, and stops at the first mistake
// with a reason in error. Values go straight into options as they are read, so after a failure the
// record may be half changed. Checks that span several options wait until the loop is over,
// because options may come in any order.
const char kGenUsage[] =
    "usage: stirpex-gen [--individuals N] [--trees T | --tree-weights W1,W2,...] [--seed S]\n"
    "                   [--eol crlf|lf|cr] [--xref-style short|long]\n"
    "                   [--encoding utf-8|utf-16le|utf-16be] [--bom] [-o FILE]\n"
    "Writes a deterministic, realistic GEDCOM 5.5.1 file (UTF-8) of N individuals (default\n"
    "1000) in T disconnected family trees (default 8) of equal size; --tree-weights gives\n"
    "one tree per weight instead, sized in proportion (20,40,40: a fifth and two times two\n"
    "fifths). Individuals are numbered tree by tree; the first of each tree is its founder.\n"
    "Same options and seed (default 1), same bytes. Lines end CR LF (default), LF or CR\n"
    "alone; cross-references are short (@I12@) or long numbers (@I372431381856@). The\n"
    "text is UTF-8 or UTF-16 (declared UNICODE), with a byte-order mark after --bom.\n"
    "Without -o the file goes to standard output.\n";

namespace {

// A whole unsigned decimal number within [min, max].
bool number(const char* text, uint64_t min, uint64_t max, uint64_t& out) {
  const char* end = text + std::strlen(text);
  // from_chars takes no sign, blank or prefix here and reports overflow through ec; at == end then
  // refuses trailing text such as "12x". out may already hold the parsed number when the range
  // test fails.
  auto [at, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && at == end && at != text && out >= min && out <= max;
}

// A comma-separated list of weights, each at least 1.
// Sets field to the value of word among choices; false when word is none of them.
template <typename T>
bool choice(const char* word, std::initializer_list<std::pair<const char*, T>> choices, T& field) {
  for (const auto& [name, value] : choices)
    if (!std::strcmp(word, name)) return field = value, true;
  return false;
}

// Splits at commas: "20,40,40" gives three entries. An empty item, as in "1,,2" or after a last
// comma, fails in number(), so on success out has at least one weight and genTreeSizes can divide
// by the sum.
bool weights(const char* text, std::vector<uint32_t>& out) {
  out.clear();
  std::string list = text;
  size_t from = 0;
  while (true) {
    size_t comma = list.find(',', from);
    std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    uint64_t w = 0;
    if (!number(item.c_str(), 1, 1000000, w)) return false;
    out.push_back(uint32_t(w));
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

}  // namespace

bool genParseOptions(int argc, char** argv, GenOptions& options, std::string& error, bool& help) {
  help = false;
  uint64_t trees = 0;
  bool weighted = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
      return true;
    }
    if (arg == "--bom") {
      options.bom = true;
      continue;
    }
    // Every option from here on takes a value, so --bom and help are dealt with above.
    if (i + 1 >= argc) {
      error = "missing value after " + arg;
      return false;
    }
    const char* value = argv[++i];
    uint64_t n = 0;
    bool ok = true;
    if (arg == "-n" || arg == "--individuals") {
      ok = number(value, 1, 50000000, n);
      options.individuals = uint32_t(n);
    } else if (arg == "--trees") {
      ok = number(value, 1, 1000000, trees);
    } else if (arg == "--tree-weights") {
      ok = weights(value, options.treeWeights);
      weighted = true;
    } else if (arg == "--seed") {
      ok = number(value, 0, UINT64_MAX, options.seed);
    } else if (arg == "--eol") {
      ok = choice<GenEol>(value, {{"crlf", GenEol::CrLf}, {"lf", GenEol::Lf}, {"cr", GenEol::Cr}}, options.eol);
    } else if (arg == "--encoding") {
      ok = choice<GenEncoding>(value, {{"utf-8", GenEncoding::Utf8}, {"utf-16le", GenEncoding::Utf16Le},
                                       {"utf-16be", GenEncoding::Utf16Be}}, options.encoding);
    } else if (arg == "--xref-style") {
      ok = choice<GenXrefStyle>(value, {{"short", GenXrefStyle::Short}, {"long", GenXrefStyle::Long}}, options.xrefs);
    } else if (arg == "-o" || arg == "--output") {
      options.output = value;
      ok = !options.output.empty();
    } else {
      error = "unknown option " + arg;
      return false;
    }
    if (!ok) {
      error = "bad value for " + arg + ": " + value;
      return false;
    }
  }
  // trees is 0 when --trees was not given, since number() demands at least 1. Both options
  // together are accepted if the counts agree, and the weights then decide the sizes.
  if (trees && weighted && trees != options.treeWeights.size()) {
    error = "--trees and --tree-weights name different numbers of trees";
    return false;
  }
  if (trees && !weighted) options.treeWeights.assign(trees, 1);
  // Each tree needs a founder. The default of eight trees counts too, so --individuals 5 alone is
  // refused.
  if (options.treeWeights.size() > options.individuals) {
    error = "more trees than individuals";
    return false;
  }
  return true;
}

}  // namespace stirpex::gen
