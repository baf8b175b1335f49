// Growing the trees of a generated file.
#include "tools/gen/gen_population.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "tools/gen/gen_names.h"
#include "tools/gen/gen_random.h"

namespace stirpex::gen {

namespace {

// Children per family, in a thousand families: none, one, two... six.
constexpr uint32_t kChildrenPerMille[] = {100, 150, 250, 220, 140, 80, 60};
constexpr uint32_t kMarriesPerMille = 620;
constexpr uint32_t kRemarriesPerMille = 50;
// One SOUR record for so many individuals of a tree (and one more), one NOTE record likewise.
constexpr uint32_t kPersonsPerSource = 100;
constexpr uint32_t kPersonsPerNote = 100;

uint32_t drawChildren(GenRandom& random) {
  uint32_t roll = random.below(1000);
  for (uint32_t k = 0; k < std::size(kChildrenPerMille); ++k) {
    if (roll < kChildrenPerMille[k]) return k;
    roll -= kChildrenPerMille[k];
  }
  return 0;
}

class TreeGrower {
 public:
  TreeGrower(GenPopulation& population, GenRandom& random, uint32_t tree)
      : p_(population), random_(random), tree_(tree), first_(uint32_t(population.persons.size())) {}

  // Grows tree number tree_ to size individuals.
  void grow(uint32_t size) {
    GenTree t;
    t.firstPerson = first_;
    size_ = size;
    uint32_t founder = person('M', 0, random_.below(genSurnames()));
    if (size_ > 1) marry(founder);
    while (left() > 0) {
      // Every family so far had its children and none is left to have more: the
      // youngest who can still marry does.
      for (uint32_t who = uint32_t(p_.persons.size()); open_.empty() && who-- > first_;) marry(who);
      if (open_.empty()) break;
      uint32_t family = open_.front();
      open_.pop_front();
      uint32_t count = drawChildren(random_);
      if (count == 0 && open_.empty()) count = 1;
      bearChildren(family, count);
    }
    t.persons = uint32_t(p_.persons.size()) - t.firstPerson;
    t.generations = uint16_t(deepest_ + 1);
    p_.trees.push_back(t);
  }

 private:
  // Individuals the tree still needs.
  uint32_t left() const { return size_ - (uint32_t(p_.persons.size()) - first_); }

  uint32_t person(char sex, uint16_t generation, uint32_t surname) {
    GenPerson q;
    q.sex = sex;
    q.tree = tree_;
    q.generation = generation;
    q.surname = uint16_t(surname);
    q.given = uint16_t(random_.below(genGivenNames(sex)));
    if (generation > deepest_) deepest_ = generation;
    p_.persons.push_back(q);
    return uint32_t(p_.persons.size() - 1);
  }

  // A spouse from outside the tree marries person number who, if the tree has room.
  void marry(uint32_t who) {
    GenPerson& q = p_.persons[who];
    int slot = q.fams[0] == kGenNone ? 0 : q.fams[1] == kGenNone ? 1 : -1;
    if (slot < 0 || left() == 0) return;
    char sex = q.sex == 'M' ? 'F' : 'M';
    uint32_t spouse = person(sex, q.generation, random_.below(genSurnames()));
    GenFamily f;
    f.husband = sex == 'F' ? who : spouse;
    f.wife = sex == 'F' ? spouse : who;
    uint32_t number = uint32_t(p_.families.size());
    p_.families.push_back(f);
    p_.persons[who].fams[slot] = number;
    p_.persons[spouse].fams[0] = number;
    open_.push_back(number);
  }

  void bearChildren(uint32_t family, uint32_t count) {
    GenFamily& f = p_.families[family];
    f.firstChild = uint32_t(p_.children.size());
    uint32_t surname = p_.persons[f.husband].surname;
    uint16_t generation = uint16_t(p_.persons[f.husband].generation + 1);
    std::vector<uint32_t> born;
    for (uint32_t k = 0; k < count && left() > 0; ++k) {
      uint32_t child = person(random_.chance(500) ? 'M' : 'F', generation, surname);
      p_.persons[child].famc = family;
      p_.children.push_back(child);
      born.push_back(child);
    }
    p_.families[family].children = uint32_t(born.size());
    for (uint32_t child : born) {
      if (!random_.chance(kMarriesPerMille)) continue;
      marry(child);
      if (random_.chance(kRemarriesPerMille)) marry(child);
    }
  }

  GenPopulation& p_;
  GenRandom& random_;
  uint32_t tree_;
  uint32_t first_;
  uint32_t size_ = 0;
  uint16_t deepest_ = 0;
  std::deque<uint32_t> open_;  // families whose children are still to come, oldest first
};

}  // namespace

std::vector<uint32_t> genTreeSizes(const GenOptions& options) {
  const std::vector<uint32_t>& w = options.treeWeights;
  uint64_t total = 0, given = 0;
  for (uint32_t x : w) total += x;
  std::vector<uint32_t> sizes(w.size());
  for (size_t t = 0; t < w.size(); ++t) given += sizes[t] = uint32_t(uint64_t(options.individuals) * w[t] / total);
  for (size_t t = 0; given < options.individuals; t = (t + 1) % w.size(), ++given) ++sizes[t];
  // A tree too light for even one individual takes its founder from the largest.
  for (uint32_t& size : sizes)
    if (size == 0) {
      --*std::max_element(sizes.begin(), sizes.end());
      size = 1;
    }
  return sizes;
}

GenPopulation genBuildPopulation(const GenOptions& options) {
  GenPopulation population;
  population.persons.reserve(options.individuals);
  population.families.reserve(options.individuals / 2 + 1);
  population.children.reserve(options.individuals);
  GenRandom random(options.seed);
  std::vector<uint32_t> sizes = genTreeSizes(options);
  uint32_t sources = 0, notes = 0;
  for (uint32_t t = 0; t < sizes.size(); ++t) {
    TreeGrower(population, random, t).grow(sizes[t]);
    GenTree& tree = population.trees.back();
    tree.firstSource = sources;
    tree.sources = 1 + tree.persons / kPersonsPerSource;
    tree.firstNote = notes;
    tree.notes = tree.persons / kPersonsPerNote;
    sources += tree.sources;
    notes += tree.notes;
  }
  return population;
}

}  // namespace stirpex::gen
