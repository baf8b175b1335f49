// Extraction of one family tree into a new, self-contained GEDCOM file: the
// source's header, every collected record with the pointer lines that lead
// outside the collection removed, and the trailer.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "trees/requests.h"
#include "trees/tree_output.h"

namespace stirpex::index {
class GedFile;
class XrefIndex;
}

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeVisitedSet;
class TreeBackLinks;
class TreeInput;
class TreeLivingFilter;
struct TreeLivingCounts;
class TreeOutput;
class TreePlaceSet;

inline constexpr char SPLIT_TRAILER[] = "0 TRLR\r\n";
inline constexpr char SPLIT_STATUS_TEXT[] = "Please wait...splitting trees";
inline constexpr char SPLIT_STATUS_TITLE[] = "Status";

// The refusal of a start that is neither an individual nor a family: names its key and the
// record's tag.
std::string notPersonStartText(const char* key, const std::string& tag);

// What split all adds to the walk of one tree: the records of the trees it wrote before, whose
// people the walk leaves alone (see TreeWalk::excluded), where each person the walk takes is
// told (or nowhere), and the links back of one-sided family links.
struct SplitPeople {
  TreeVisitedSet* excluded = nullptr;
  int32_t tree = -1;  // the number of this tree
  std::function<void(const char*, uint32_t, bool)> met;  // key, ordinal (see TreeWalk), INDI or not
  const TreeBackLinks* backLinks = nullptr;              // the tree report's, followed as it did
};

// A split made on a thread of its own, where no reporter may be used: the first missing record
// it meets is kept for the thread that reports, it ends with core::GedJobStopped once stop
// (when given) is set, and adds the records it collected to records (when given).
struct QuietSplit {
  const std::atomic<bool>* stop = nullptr;
  std::atomic<uint64_t>* records = nullptr;
  std::string firstMissing;  // key of the first record met missing, or ""
};

// The key of the record start names when the file holds it and it is an individual or a
// family; else "" and, in problem, the notice that says why not.
std::string splitStartKey(const index::GedFile& gedFile, const std::string& start, TreeInput& input,
                          std::string* problem);
// Writes the tree of start (a key splitStartKey gave) to output, read through input, from the
// header to the trailer; reporter null only with quiet (see QuietSplit). counts and people as
// for splitTreeTo.
void writeSplit(const index::GedFile& gedFile, const std::string& start, const WalkChoice& choice, TreeStream output,
                core::Reporter* reporter, TreeInput& input, TreeLivingCounts* counts, const SplitPeople* people,
                QuietSplit* quiet = nullptr);

// Refuses the split (stirpex::core::Error, a refusal with the missing-record warning) when the
// file holds no record that start names, or with notPersonStartText when that record is
// neither an individual nor a family.
void checkSplitStart(const index::GedFile& gedFile, const std::string& start);
// Refuses the split when the new file output would replace the GEDCOM file or a volume of it.
void checkSplitOutput(const index::GedFile& gedFile, const std::string& output);
// Writes the tree of request.start from the GEDCOM file into request.output, whole or not at
// all; refused as checkSplitStart and checkSplitOutput refuse, with no file made. What is
// read is gedFile's source (the UTF-8 copy of a UTF-16 file, whose splits are written back
// in UTF-16); messages name the file as the user named it, through reporter, as one
// operation. With living private or omit, counts (when given) grows by the people the split
// made private or left out.
bool splitTree(const index::GedFile& gedFile, const SplitRequest& request, core::Reporter& reporter,
               TreeLivingCounts* counts = nullptr);
// As splitTree from start into an output that the caller makes and names: openOutput is
// called once the start record is known to exist and to be a person (else the warning, and
// false) and returns the output opened for the new file, or null to give up. After a true
// result the caller commits it. input, when given, is the source's input to read through
// (its cache kept from one split to the next), else the split opens its own. people, when
// given, applies to the walk (see SplitPeople).
bool splitTreeTo(const index::GedFile& gedFile, const std::string& start, const WalkChoice& choice,
                 const std::function<TreeOutput*()>& openOutput, core::Reporter& reporter,
                 TreeLivingCounts* counts = nullptr, TreeInput* input = nullptr, const SplitPeople* people = nullptr);

// Copies the header (and a SUBM record right behind it) to output, when given; returns that
// SUBM's key or "".
std::string copyHeader(TreeStream output, TreeInput& input);
// Writes every collected record (but headerSubm), in the order of the file, with the omitted
// pointer parts dropped; with a filter, only the records and lines it keeps. Ends with
// core::GedJobStopped once stop (when given) is set. dropped, when given, counts the pointer
// lines left out with the records they name.
void writeTreeRecords(const index::XrefIndex* index, TreeVisitedSet* visited, TreeInput& input, TreeStream output,
                      core::Reporter* reporter, const TreePlaceSet* omit, const std::string& headerSubm,
                      TreeLivingFilter* filter = nullptr, const std::atomic<bool>* stop = nullptr,
                      uint32_t* dropped = nullptr);

}  // namespace stirpex::trees
