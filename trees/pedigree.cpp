#include "trees/pedigree.h"

#include <cstring>

#include "core/arena.h"
#include "core/charset.h"
#include "core/node.h"
#include "core/pointer.h"
#include "core/text.h"
#include "index/ged_file.h"
#include "trees/ged_date.h"
#include "trees/person_index.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

// Bytes a record is first read into; a longer one gets a buffer of its own size.
constexpr int32_t kRecordBuffer = 4096;
// Generations a chart goes up at most, so that a request cannot make millions of boxes.
constexpr int kMaxGenerations = 12;

// True when the node's tag is tag.
bool hasTag(GedNode* node, const char* tag) {
  const char* t = tagOf(node);
  if (t == nullptr) return false;
  const size_t n = std::strlen(tag);
  return std::strncmp(t, tag, n) == 0 && (t[n] == '\0' || isSpace(static_cast<unsigned char>(t[n])));
}

// The node's value without the line end and blanks after it.
std::string valueText(GedNode* node) {
  const char* v = valueOf(node);
  std::string out = v != nullptr ? v : "";
  while (!out.empty() && isSpace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// The key of the record the node's value points to, or "" when it is no pointer to one.
std::string pointerKey(GedNode* node) {
  std::string_view key;
  return valueKind(valueOf(node), &key) == GedValueKind::Pointer ? std::string(key) : std::string();
}

// The first child of node with the tag, or null.
GedNode* childTagged(GedNode* node, const char* tag) {
  for (GedNode* c = firstChildOf(node); c != nullptr; c = nextSiblingOf(c))
    if (hasTag(c, tag)) return c;
  return nullptr;
}

// The year of the first DATE of the first event of that tag, or "".
std::string eventYear(GedNode* record, const char* tag) {
  for (GedNode* c = firstChildOf(record); c != nullptr; c = nextSiblingOf(c)) {
    if (!hasTag(c, tag)) continue;
    std::string year = dateYear(valueText(childTagged(c, "DATE")));
    if (!year.empty()) return year;
  }
  return "";
}

// Fetches records of the document into the chart's arena.
class ChartReader {
 public:
  ChartReader(const GedFile& document, Arena& arena, Reporter& reporter)
      : document_{document}, arena_{arena}, reporter_{reporter} {}

  // The record of key when its level-0 tag is tag, else null.
  GedNode* record(const std::string& key, const char* tag) {
    if (key.empty()) return nullptr;
    GedNode* root = document_.fetch(arena_, key, kRecordBuffer, reporter_);
    return root != nullptr && hasTag(root, tag) ? root : nullptr;
  }

  // The individual of key with its name and years; unknown when the file has none.
  PedigreePerson person(const std::string& key, GedNode** found = nullptr) {
    GedNode* indi = record(key, "INDI");
    if (found != nullptr) *found = indi;
    if (indi == nullptr) return {};
    PedigreePerson p;
    p.xref = key;
    if (GedNode* name = childTagged(indi, "NAME")) {
      std::string raw = valueText(name);
      for (GedNode* c = firstChildOf(name); c != nullptr; c = nextSiblingOf(c))
        if (hasTag(c, "CONC")) raw += valueText(c);
      p.name = shownName(decodeToUtf8(raw.c_str(), document_.charset()));
    }
    p.birth = eventYear(indi, "BIRT");
    p.death = eventYear(indi, "DEAT");
    return p;
  }

 private:
  const GedFile& document_;
  Arena& arena_;
  Reporter& reporter_;
};

// The key a family member line of tag names in the family, or "".
std::string memberKey(GedNode* family, const char* tag) { return pointerKey(childTagged(family, tag)); }

// Fills the boxes above box k, whose person's record is indi.
void fillParents(ChartReader& reader, PedigreeChart& chart, size_t k, GedNode* indi) {
  const size_t father = pedigreeFather(k);
  if (indi == nullptr || father >= chart.boxes.size()) return;
  GedNode* family = reader.record(pointerKey(childTagged(indi, "FAMC")), "FAM");
  if (family == nullptr) return;
  const std::string husband = memberKey(family, "HUSB");
  const std::string wife = memberKey(family, "WIFE");
  GedNode* record = nullptr;
  chart.boxes[father] = reader.person(husband, &record);
  fillParents(reader, chart, father, record);
  chart.boxes[pedigreeMother(k)] = reader.person(wife, &record);
  fillParents(reader, chart, pedigreeMother(k), record);
}

// Adds the spouses and children of the families the individual's FAMS lines name.
void fillFamilies(ChartReader& reader, PedigreeChart& chart, GedNode* indi) {
  const std::string& self = chart.boxes[0].xref;
  for (GedNode* c = firstChildOf(indi); c != nullptr; c = nextSiblingOf(c)) {
    if (!hasTag(c, "FAMS")) continue;
    GedNode* family = reader.record(pointerKey(c), "FAM");
    for (GedNode* m = firstChildOf(family); m != nullptr; m = nextSiblingOf(m)) {
      const bool partner = hasTag(m, "HUSB") || hasTag(m, "WIFE");
      if (!partner && !hasTag(m, "CHIL")) continue;
      const std::string key = pointerKey(m);
      if (key.empty() || (partner && key == self)) continue;
      PedigreePerson p = reader.person(key);
      if (p.known()) (partner ? chart.spouses : chart.children).push_back(std::move(p));
    }
  }
}

// The key of an xref written with or without its "@" signs.
std::string keyOf(std::string_view xref) {
  if (!xref.empty() && xref.front() == '@') xref.remove_prefix(1);
  if (!xref.empty() && xref.back() == '@') xref.remove_suffix(1);
  return std::string(xref);
}

}  // namespace

int pedigreeGeneration(size_t k) {
  int g = 0;
  for (size_t n = k + 1; n > 1; n >>= 1) ++g;
  return g;
}

PedigreeChart pedigreeChart(const GedFile& document, Arena& arena, std::string_view xref, int generations,
                            Reporter& reporter) {
  PedigreeChart chart;
  chart.generations = generations < 1 ? 1 : generations > kMaxGenerations ? kMaxGenerations : generations;
  chart.boxes.resize((size_t{1} << chart.generations) - 1);
  ChartReader reader(document, arena, reporter);
  GedNode* indi = nullptr;
  chart.boxes[0] = reader.person(keyOf(xref), &indi);
  if (indi == nullptr) return chart;
  fillParents(reader, chart, 0, indi);
  fillFamilies(reader, chart, indi);
  return chart;
}

}  // namespace stirpex::trees
