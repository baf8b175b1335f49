// The people of a generated file and the families that join them: one tree
// after another, each grown generation by generation from a founding couple,
// children marrying spouses from outside the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gen/gen_options.h"

namespace stirpex::gen {

constexpr uint32_t kGenNone = UINT32_MAX;
// Marriages one person can have in a generated file.
constexpr int kGenMarriages = 2;

struct GenPerson {
  uint32_t famc = kGenNone;                      // family as a child
  uint32_t fams[kGenMarriages] = {kGenNone, kGenNone};  // families as a spouse
  uint32_t tree = 0;
  uint16_t given = 0, surname = 0;                // indexes into the name tables
  uint16_t generation = 0;                        // 0 for the founders and those marrying them
  char sex = 'M';
};

struct GenFamily {
  uint32_t husband = kGenNone, wife = kGenNone;
  uint32_t firstChild = 0, children = 0;          // a run of GenPopulation::children
};

struct GenTree {
  uint32_t firstPerson = 0, persons = 0;
  uint32_t firstSource = 0, sources = 0;          // SOUR records cited only inside this tree
  uint32_t firstNote = 0, notes = 0;              // NOTE records, each held by one person
  uint16_t generations = 0;                       // deepest generation + 1
};

struct GenPopulation {
  std::vector<GenPerson> persons;
  std::vector<GenFamily> families;
  std::vector<uint32_t> children;                 // person numbers, family by family
  std::vector<GenTree> trees;
};

// Individuals of each tree: shares of options.individuals by weight, every tree at least one.
std::vector<uint32_t> genTreeSizes(const GenOptions& options);
// The whole population of the options, the same for the same seed.
GenPopulation genBuildPopulation(const GenOptions& options);

}  // namespace stirpex::gen
