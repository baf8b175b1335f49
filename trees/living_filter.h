// What a split leaves out of the records it writes: living people, for files
// that are shared, and details, for files of names, dates and places alone
// (DNA sites). A person counts as living unless the record has a DEAT, BURI
// or CREM line, or a date in the record, or in a family it is a spouse of,
// lies more than LIVING_YEARS years before today.
//   Private: a living person keeps the level-0 line, SEX, FAMS and FAMC, and
//   its first NAME becomes "NAME Living //"; a family whose spouses are all
//   living keeps only HUSB, WIFE and CHIL.
//   Leave out: a living person is not written, nor any line that points to
//   it; a family left without HUSB, WIFE or CHIL goes too (and the lines that
//   point to it). Its families are reduced as for Private.
// In both, sources, notes, media and repositories that no line still written
// points to are not written.
//   Minimal details: an individual keeps its level-0 line, its first NAME
//   (with GIVN and SURN), SEX, BIRT, CHR, DEAT and BURI (with DATE and PLAC),
//   FAMS and FAMC; a family HUSB, WIFE, CHIL and MARR (with DATE and PLAC);
//   the header and its submitter stay whole; no other record is written, nor
//   any line that points to a record not written. CONC and CONT go with the
//   line they continue. It combines with Private or Leave out, whose people
//   and families are reduced further.
// Lines are dropped with their subordinate lines.
//
// The split writer asks the filter, record by record:
//   TreeLivingFilter filter(mode, details, today, input, index, omit);
//   filter.prepare(visited, roots);
//   if (filter.writes(key)) filter.forKeptLines(key, offset, write);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <string>
#include <unordered_map>

#include "index/xref_index.h"
#include "trees/ged_date.h"
#include "trees/requests.h"

namespace stirpex::trees {

class TreeInput;
class TreePlaceSet;
class TreeVisitedSet;

// A date more than this many years before today shows that a person has died.
constexpr int LIVING_YEARS = 110;
// Buckets and memory budget of the filter's table of record states.
// The NAME value a private person gets.
inline constexpr char LIVING_NAME[] = "Living //";

// Today's date by the system's clock, in local time.
GedDay livingToday();

// How many people a split made private or left out.
struct TreeLivingCounts {
  uint32_t privatized = 0;
  uint32_t omitted = 0;
  // Pointer lines left out of the new files with the records they name (beyond the generations
  // or relatives chosen, in another tree's file, living people left out).
  uint32_t droppedPointers = 0;
};
// The sentence the completion notice adds for the mode ("" for keep).
std::string livingSummary(Living mode, const TreeLivingCounts& counts);
// The sentence the completion notice adds for the pointers dropped ("" for none); several:
// the new files of a split of all trees.
std::string droppedPointersSummary(const TreeLivingCounts& counts, bool several = false);

class TreeLivingFilter {
 public:
  // People judged living on today; input is the split's, omit its pointer lines to drop.
  TreeLivingFilter(Living mode, Details details, const GedDay& today,
                   TreeInput& input, const index::XrefIndex* index, const TreePlaceSet* omit);
  ~TreeLivingFilter();
  TreeLivingFilter(const TreeLivingFilter&) = delete;
  TreeLivingFilter& operator=(const TreeLivingFilter&) = delete;

  // Decides every collected record; roots are the keys of records written whatever
  // points to them (the start, the SUBM written with the header).
  void prepare(TreeVisitedSet& visited, const std::vector<std::string>& roots);
  // True when the collected record with this key is written.
  bool writes(const char* key);
  // Calls keep(text, length) for every line of the record at place that the new file
  // keeps, level-0 line first; leaves the input after the record. The key "" is the header's.
  // dropped, when given, counts the pointer lines left out with the person or family they name.
  void forKeptLines(const char* key, uint64_t place, const std::function<void(const char*, size_t)>& keep,
                    uint32_t* dropped = nullptr);
  // People made private or left out so far.
  const TreeLivingCounts& counts() const { return counts_; }

 private:
  // The state byte of a record (0 when not known).
  uint8_t state(const char* key);
  void setState(const char* key, uint8_t state);
  // The state of the record at place with this key, read and noted when not known yet.
  uint8_t classify(const char* key, uint64_t place);
  // True when the individual at place shows no sign of having died.
  bool living(uint64_t place);
  // True when the family of key holds a date more than LIVING_YEARS old.
  bool familyHasOldDate(const char* key);
  // True when the line's date lies more than LIVING_YEARS before today.
  bool oldDate(const char* line);
  // What is known of the lines of a record read so far.
  struct RecordLines {
    bool nameDone = false;      // a NAME was made private
    bool firstNameMet = false;  // a NAME was kept under minimal details
    std::string parent;         // the tag of the level-1 line the line read belongs to
  };
  // Fate of a line of the record whose state is given: 0 keep, 1 drop, 2 write *text instead.
  int fate(uint8_t recordState, const char* line, RecordLines* record, std::string* text);
  // Fate of a line under minimal details (keep or drop), its pointer aside.
  int minimalFate(uint8_t recordState, const char* line, RecordLines* record);
  // True when the record of key is written (collected and not dropped).
  bool written(const char* key);
  // True when the line points to an individual or a family that the new file leaves out.
  bool leavesOutPerson(const char* line);
  // Under minimal details: drops every collected record but individuals, families and the
  // header's submitters (roots and what the header's SUBM lines name).
  void keepMinimalRecords(TreeVisitedSet& visited, const std::vector<std::string>& roots);
  // Reduces a collected family whose spouses are all living, and in omit mode leaves out
  // one that no member written is left in.
  void decideFamily(const char* key, uint64_t place);
  // Notes every collected record's kind, and which individuals are living.
  void classifyCollected(TreeVisitedSet& visited);
  // Leaves out the sources, notes, media and repositories that no line written points to.
  void keepReachedDependents(TreeVisitedSet& visited, const std::vector<std::string>& roots);

  Living mode_;
  Details details_;
  TreeInput& input_;
  const index::XrefIndex* index_;
  const TreePlaceSet* omit_;
  std::unordered_map<std::string, uint8_t> states_;
  GedDay cutoff_;
  TreeLivingCounts counts_;
};

}  // namespace stirpex::trees
