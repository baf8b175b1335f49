// Find Person's list of the individuals of a GEDCOM file: made by one scan of
// the file (in the program, for each search, of the people it finds, so that opening a file
// never waits for it; a large file in parts read at once on threads, each sorted
// into runs that are merged), sorted by surname, then given names, then xref,
// and kept in an unnamed work file, so memory stays within a bound however
// many people the file holds. A search reads the list once from the start and
// reports, in list order, every individual one of whose NAME lines contains
// the text, case-blind and accent-blind, slashes ignored (see foldName).
//
//   PersonIndex people(path);
//   people.find("muller", [](uint64_t place, const PersonRecord& p) { ... });
//   people.at(place, &p);   // an entry again, by the place find gave
//
// A list of only the individuals a text finds (PersonListOptions::only) is the batch
// companion's answer: what is kept then is the answer alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/charset.h"
#include "trees/person_format.h"

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

// Bytes of entries sorted in memory at a time; more are sorted in runs and merged.
constexpr size_t PERSON_SORT_RUN_BYTES = 1 << 20;
// Bytes of the file a part of the scan holds at least (a smaller file is read in one part),
// parts at most (each ends in a run of its own for the merge), and parts read at once, each
// on a thread of its own.
constexpr uint64_t PERSON_PART_BYTES = uint64_t(2) << 20;
constexpr uint64_t PERSON_MOST_PARTS = 256;
constexpr size_t PERSON_SCAN_THREADS = 8;

// How a list is made.
struct PersonListOptions {
  // Bytes of entries sorted in memory at a time, shared by the parts read at once.
  size_t runBytes = PERSON_SORT_RUN_BYTES;
  // Bytes of a part: the file is read in parts of about this size, each from the start of a
  // line, a record belonging to the part its level-0 line is in. 0: as the file's size asks
  // (at least PERSON_PART_BYTES, at most PERSON_MOST_PARTS parts).
  uint64_t partBytes = 0;
  // When set, only the individuals whose names contain this text once folded are listed.
  std::optional<std::string> only;
  // When set: the places of level-0 lines whose xref a later line defines again, in order
  // (the index's superseded places); their individuals are left out, so that an xref is the
  // record every job takes.
  const std::vector<uint64_t>* superseded = nullptr;
};

class PersonIndex {
 public:
  // Scans the GEDCOM file at path (with its continuation volumes), its names in charset (or
  // in the set its header names). ok() is false when it cannot be read (its message was given).
  // reporter, when given, is told how far the scan and its sort are; superseded as in
  // PersonListOptions.
  PersonIndex(const char* path, core::GedCharset charset, size_t runBytes = PERSON_SORT_RUN_BYTES,
              core::Reporter* reporter = nullptr, const std::vector<uint64_t>* superseded = nullptr);
  explicit PersonIndex(const char* path, size_t runBytes = PERSON_SORT_RUN_BYTES,
                       core::Reporter* reporter = nullptr);
  // As above, the list made as options say.
  PersonIndex(const char* path, core::GedCharset charset, const PersonListOptions& options,
              core::Reporter* reporter = nullptr);
  ~PersonIndex();
  PersonIndex(const PersonIndex&) = delete;
  PersonIndex& operator=(const PersonIndex&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Number of individuals listed.
  uint32_t size() const { return count_; }
  // Runs that the sort merged (1 when the list was sorted in memory at once).
  uint32_t runs() const { return runs_; }
  // Parts the file was read in.
  uint32_t parts() const { return parts_; }
  // Calls found(place, person) for every individual whose names contain text once folded.
  void find(const std::string& text, const std::function<void(uint64_t, const PersonRecord&)>& found) const;
  // The entry at a place that find reported; false when there is none.
  bool at(uint64_t place, PersonRecord* record) const;

 private:
  void scan(const char* path, core::GedCharset charset, const PersonListOptions& options);

  int fd_ = -1;
  uint32_t count_ = 0;
  uint32_t runs_ = 0;
  uint32_t parts_ = 0;
  core::Reporter* reporter_;  // told how far the scan is, or null
};

// A NAME value as a list shows it: slashes dropped, blanks collapsed and trimmed.
std::string shownName(const std::string& name);
// The folded names of an individual as the list keeps them, one per line: what a search
// looks in.
std::string personFoldedNames(const std::vector<std::string>& names);

// The record that the first NAME value and the other names of an individual give.
PersonRecord personRecord(const std::string& xref, const std::vector<std::string>& names,
                          const std::string& birth, const std::string& death);

}  // namespace stirpex::trees
