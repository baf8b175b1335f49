// Extraction of one family tree into a new, self-contained GEDCOM file: the
// source's header, every collected record with the pointer lines that lead
// outside the collection removed, and the trailer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "trees/requests.h"

class GedFile;
struct GedHashTable;
class TreeVisitedSet;
class TreeInput;
class TreeLivingFilter;
struct TreeLivingCounts;
class TreeOutput;
class TreePlaceSet;
namespace stirpex::core {
class Reporter;
}

inline constexpr char SPLIT_TRAILER[] = "0 TRLR\r\n";
inline constexpr char SPLIT_STATUS_TEXT[] = "Please wait...splitting trees";
inline constexpr char SPLIT_STATUS_TITLE[] = "Status";

namespace stirpex::trees {

// False, with the missing-record warning, when the file holds no record that start names.
bool splitTreeStartFound(GedFile& gedFile, const std::string& start, core::Reporter& reporter);
// False, with its warning, when the new file output would replace the GEDCOM file or a volume of it.
bool splitTreeOutputAllowed(GedFile& gedFile, const std::string& output, core::Reporter& reporter);
// Writes the tree of request.start from the GEDCOM file into request.output, whole or not at
// all. False, with the missing-record warning and no file made, when the start is not in the
// file. What is read is gedFile's source (the UTF-8 copy of a UTF-16 file, whose splits are
// written back in UTF-16); messages name the file as the user named it, through reporter, as
// one operation. With living private or omit, counts (when given) grows by the people the
// split made private or left out.
bool splitTree(GedFile& gedFile, const SplitRequest& request, core::Reporter& reporter,
               TreeLivingCounts* counts = nullptr);
// As splitTree from start into an output that the caller makes and names: openOutput is
// called once the start record is known to exist and returns the output opened for the new
// file, or null to give up. After a true result the caller commits it. input, when given, is
// the source's input to read through (its cache kept from one split to the next), else the
// split opens its own.
bool splitTreeTo(GedFile& gedFile, const std::string& start, const WalkChoice& choice,
                 const std::function<TreeOutput*()>& openOutput, core::Reporter& reporter,
                 TreeLivingCounts* counts = nullptr, TreeInput* input = nullptr);

}  // namespace stirpex::trees

namespace stirpex {

// Copies the header (and a SUBM record right behind it); returns that SUBM's key or "".
std::string copyHeader(FILE* output, TreeInput& input);
// Writes every collected record (but headerSubm), in the order of the file, with the omitted
// pointer parts dropped; with a filter, only the records and lines it keeps.
void writeTreeRecords(GedHashTable* index, TreeVisitedSet* visited, TreeInput& input, FILE* output,
                      core::Reporter* reporter, const TreePlaceSet* omit, const std::string& headerSubm,
                      TreeLivingFilter* filter = nullptr);

}  // namespace stirpex
