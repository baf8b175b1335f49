// The GEDCOM reader over arbitrary bytes: every record of the stream through an
// arena, and the first record again into a heap buffer of exactly the chosen size
// (so that the sanitizer sees a byte written past it); both reads of the first
// record must give the same tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/arena.h"
#include "core/reader.h"
#include "harness.h"

using namespace stirpex::core;

namespace {

// Reads every accessor of every node, and checks that the path of a child's own
// tag finds a node.
void visit(GedNode* node, int depth) {
  for (; node; node = node->next_sibling) {
    if (depth > 0 && node->parent == nullptr) std::abort();
    char* tag = tagOf(node);
    char* value = valueOf(node);
    if (!tag || !value || std::strlen(value) > std::strlen(tag)) std::abort();
    (void)xrefOf(node);
    if (GedNode* child = node->first_child) {
      std::string word = tagOf(child);
      word = word.substr(0, word.find_first_of(" \t\n\v\f\r"));
      if (!word.empty() && !findPath(node, word.data(), 1)) std::abort();
    }
    visit(node->first_child, depth + 1);
  }
}

// The tree as "depth text" lines.
void dump(GedNode* node, int depth, std::string& out) {
  for (; node; node = node->next_sibling) {
    out += std::to_string(depth) + ' ' + node->text + '\n';
    dump(node->first_child, depth + 1, out);
  }
}

std::string dump(GedNode* root) {
  if (!root) return "(none)";
  std::string out = "0 " + std::string(root->text) + '\n';
  dump(root->first_child, 1, out);
  return out;
}

std::string readExact(const uint8_t* data, size_t size, int32_t bufferSize) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) std::abort();
  std::string tree = "(none)";
  std::vector<char> buffer(bufferSize);
  int16_t status = GED_READ_MORE;
  lexRecord(f, buffer.data(), bufferSize, &status, fuzz_reporter());
  if (!std::memchr(buffer.data(), '\0', bufferSize)) std::abort();
  if (status != GED_READ_FULL) {
    stirpex::core::Arena arena(5000);
    GedNode* root = parseRecord(arena, buffer.data());
    visit(root, 0);
    tree = dump(root);
  }
  std::fclose(f);
  return tree;
}

std::string readAll(const uint8_t* data, size_t size, int32_t bufferSize) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) std::abort();
  stirpex::core::Arena arena(5000);
  std::string first;
  int16_t status = GED_READ_MORE;
  while (status == GED_READ_MORE) {
    long before = std::ftell(f);
    GedNode* root = readRecord(arena, f, &status, bufferSize, fuzz_reporter());
    if (first.empty()) first = dump(root);
    if (root) visit(root, 0);
    if (status == GED_READ_MORE && std::ftell(f) <= before) std::abort();  // no progress
    arena.reset();
  }
  std::fclose(f);
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  int32_t small = 1 + fuzz_take(data, size);
  int32_t choice = fuzz_take(data, size) % 4;
  int32_t bufferSize = choice == 0 ? small : choice == 1 ? 6666 : choice == 2 ? 12000 : 20000;
  if (size == 0) return 0;
  if (readExact(data, size, bufferSize) != readAll(data, size, bufferSize)) std::abort();
  return 0;
}
