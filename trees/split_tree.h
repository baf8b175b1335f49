// Extraction of one family tree into a new, self-contained GEDCOM file: the
// source's header, every collected record with the pointer lines that lead
// outside the collection removed, and the trailer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "trees/create_ged_data.h"

class GedFile;
namespace stirpex::index {
class XrefIndex;
}
class GedStatusBox;
class TreeVisitedSet;
class TreeInput;
class TreeLivingFilter;
struct TreeLivingCounts;
class TreeOutput;
class TreePlaceSet;

inline constexpr char SPLIT_TRAILER[] = "0 TRLR\r\n";
inline constexpr char SPLIT_STATUS_TEXT[] = "Please wait...splitting trees";
inline constexpr char SPLIT_STATUS_TITLE[] = "Status";

// False, with the missing-record warning, when the file holds no record data.xref names.
bool splitTreeStartFound(const char* gedFileName, GedFile& gedFile, const CreateGedData& data);
// False, with its warning, when the new file fileName would replace the GEDCOM file or a volume of it.
bool splitTreeOutputAllowed(const char* gedFileName, const char* fileName);
// Writes the tree of data.xref from the GEDCOM file into data.fileName, whole or not at all.
// False, with the missing-record warning and no file made, when the start is not in the file.
// gedFileName is the file as the user named it; what is read is gedFile's source (the
// UTF-8 copy of a UTF-16 file, whose splits are written back in UTF-16). With data.living
// private or omit, counts (when given) grows by the people the split made private or left out.
// startXref, when given, names the start in place of data.xref, at any length.
bool splitTree(const char* gedFileName, GedFile& gedFile, const CreateGedData& data,
               TreeLivingCounts* counts = nullptr, const char* startXref = nullptr);
// As splitTree into an output that the caller makes and names: openOutput is called once
// the start record is known to exist and returns the output opened for the new file, or
// null to give up. After a true result the caller commits it. startXref, when given, names
// the start in place of data.xref, at any length (a tree list's line). input, when given, is
// the source's input to read through (its cache kept from one split to the next), else the
// split opens its own.
bool splitTreeTo(const char* gedFileName, GedFile& gedFile, const CreateGedData& data,
                 const std::function<TreeOutput*()>& openOutput, TreeLivingCounts* counts = nullptr,
                 const char* startXref = nullptr, TreeInput* input = nullptr);
namespace stirpex {

// Copies the header (and a SUBM record right behind it); returns that SUBM's key or "".
std::string copyHeader(FILE* output, TreeInput& input);
// Writes every collected record (but headerSubm), in the order of the file, with the omitted
// pointer parts dropped; with a filter, only the records and lines it keeps.
void writeTreeRecords(const stirpex::index::XrefIndex* index, TreeVisitedSet* visited, TreeInput& input, FILE* output,
                      GedStatusBox* status, const TreePlaceSet* omit, const std::string& headerSubm,
                      TreeLivingFilter* filter = nullptr);

}  // namespace stirpex
