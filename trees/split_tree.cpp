#include "trees/split_tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/charset.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/reporter.h"
#include "core/text.h"
#include "index/file_ops.h"
#include "index/ged_file.h"
#include "trees/living_filter.h"
#include "trees/tree_back_links.h"
#include "trees/tree_input.h"
#include "trees/tree_output.h"
#include "trees/tree_walk.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

void writeLine(TreeStream output, const char* line, size_t length) { treeWrite(output, line, length); }

// Writes a line; the last line of a file that lacks its ending gets CR LF, so that
// nothing that follows it in the new file runs on in the same line.
void copyLine(TreeStream output, const char* line, size_t length, TreeInput& input) {
  writeLine(output, line, length);
  char last = line[length - 1];
  if (last != '\n' && last != '\r' && input.atEnd()) writeLine(output, "\r\n", 2);
}

// Copies whole records, each as the line-by-line copy would (from its level-0 line to the next
// one), but the bytes of records that follow each other in the file in one piece.
class RecordCopier {
 public:
  RecordCopier(TreeInput& input, TreeStream output) : input_(input), output_(output) {}
  // Copies the record whose level-0 line is at offset.
  void add(uint64_t offset) {
    if (offset != end_) flush();
    if (bytes_ == 0) start_ = offset;
    input_.seek(offset);
    char line[TREE_LINE_SIZE];
    const char* text = nullptr;
    size_t length = input_.viewLine(line, &text);
    while (length > 0) {
      bytes_ += length;
      char last = text[length - 1];
      end_ = input_.tell();
      length = input_.viewLine(line, &text);
      if (length == 0 && last != '\n' && last != '\r') {
        // The file's last line has no ending: CR LF, so that nothing runs on in the new file.
        flush();
        writeLine(output_, "\r\n", 2);
      }
      if (length > 0 && !input_.piece() && levelZeroText(line, text, length)) break;
    }
  }
  // Writes what was copied so far.
  void flush() {
    if (bytes_ == 0) return;
    char chunk[1 << 16];
    input_.seek(start_);
    while (bytes_ > 0) {
      size_t n = input_.readBytes(chunk, std::min<uint64_t>(bytes_, sizeof chunk));
      if (n == 0) break;
      writeLine(output_, chunk, n);
      bytes_ -= n;
    }
    bytes_ = 0;
    end_ = TREE_NO_PLACE;
  }

 private:
  // levelZeroLine of the line text of length bytes, which need not end in a NUL: its level
  // digit decides, else its copy in line (TREE_LINE_SIZE bytes) is looked at.
  static bool levelZeroText(char* line, const char* text, size_t length) {
    if (core::isLevelDigit(text[0])) return text[0] == '0';
    if (text != line) {
      std::memcpy(line, text, length);
      line[length] = '\0';
    }
    return levelZeroLine(line);
  }

  TreeInput& input_;
  TreeStream output_;
  uint64_t start_ = 0;           // where the bytes not yet written begin
  uint64_t bytes_ = 0;           // how many
  uint64_t end_ = TREE_NO_PLACE;  // where they end: a record that begins there continues them
};

// Walks of a single split at most, each with the one-sided links the walk before reached.
constexpr int kSplitPasses = 16;

// Walks the record at the input's position again when it is a SUBM record.
void walkFollowingSubm(TreeWalk& walk) {
  TreeInput& input = *walk.input;
  uint64_t at = input.tell();
  size_t length = input.readLine(walk.line.get());
  input.seek(at);
  if (length > 0 && !input.piece() && levelZeroLine(walk.line.get()) && isTagInLine(walk.line.get(), "SUBM"))
    storeXrefs(walk, nullptr);
}

// Walks the header (collecting what it points to), a SUBM record behind it, then the start.
void collectTree(TreeWalk& walk, const std::string& start) {
  walk.input->seek(0);
  storeXrefs(walk, nullptr);
  if (walk.reporter) walk.reporter->tick();
  walkFollowingSubm(walk);
  if (isVisited(start.c_str(), walk.visited)) return;
  markVisited(start.c_str(), walk.visited, 0, indexOffset(walk.index, start.c_str()));
  jumpRecord(walk, start.c_str());
  storeXrefs(walk, nullptr);
}

// The tag of the record whose level-0 line is at offset ("" when it has none).
std::string recordTag(TreeInput& input, uint64_t offset) {
  char line[TREE_LINE_SIZE];
  input.seek(offset);
  if (input.readLine(line) == 0) return "";
  TreeLineFields fields = treeLineFields(line);
  return fields.hasText ? std::string(fields.tag, fields.tagLen) : "";
}

// Refuses the job with text.
[[noreturn]] void refuse(const char* text) {
  throw core::Error(text, core::Error::Kind::Refusal);
}

}  // namespace

std::string splitStartKey(const GedFile& gedFile, const std::string& xref, TreeInput& input, std::string* problem) {
  std::vector<char> key(std::max<size_t>(xref.size() + 1, TREE_LINE_SIZE), '\0');
  if (!emptyXrefKey(xref.c_str())) stripXref(key.data(), xref.c_str());
  uint64_t offset = key[0] ? indexOffset(&gedFile.index(), key.data()) : TREE_NO_PLACE;
  if (offset == TREE_NO_PLACE) {
    *problem = missingRecordText(key[0] ? key.data() : xref.c_str(), gedFile.source().path());
    return "";
  }
  std::string tag = recordTag(input, offset);
  // A family starts a split of its members; any other record would give a file of no one.
  if (tag != "INDI" && tag != "FAM") {
    *problem = notPersonStartText(key.data(), tag);
    return "";
  }
  return key.data();
}

std::string copyHeader(TreeStream output, TreeInput& input) {
  char line[TREE_LINE_SIZE];
  std::string subm;
  int levelZero = 0;
  input.seek(0);
  while (size_t length = input.readLine(line)) {
    if (!input.piece() && levelZeroLine(line)) {
      ++levelZero;
      if (levelZero == 3) break;
      if (levelZero == 2) {
        if (!isTagInLine(line, "SUBM")) break;
        char key[TREE_LINE_SIZE] = {};
        recordKey(line, key);
        subm = key;
      }
    }
    if (output) copyLine(output, line, length, input);
  }
  return subm;
}

void writeTreeRecords(const index::XrefIndex* index, TreeVisitedSet* visited, TreeInput& input, TreeStream output,
                      core::Reporter* reporter, const TreePlaceSet* omit, const std::string& headerSubm,
                      TreeLivingFilter* filter, const std::atomic<bool>* stop, uint32_t* dropped) {
  char line[TREE_LINE_SIZE];
  uint32_t done = 0;
  const uint32_t total = visited->size();
  RecordCopier copied(input, output);
  // In the order of the records in the file: one pass forward through it.
  visited->forEach([&](const char* key, int32_t, uint64_t offset, bool) {
    if (done++ % 5 == 0) {
      if (reporter) reporter->progress(done, total);
      if (stop && stop->load(std::memory_order_relaxed)) throw core::GedJobStopped{};
    }
    if (!headerSubm.empty() && headerSubm == key) return;
    if (offset == TREE_NO_PLACE) offset = indexOffset(index, key);
    if (offset == TREE_NO_PLACE) return;  // collected but not indexed: nothing to copy
    if (filter) {
      if (filter->writes(key))
        filter->forKeptLines(key, offset, [&](const char* text, size_t length) { copyLine(output, text, length, input); },
                             dropped);
      return;
    }
    if (!omit || omit->empty()) return copied.add(offset);
    input.seek(offset);
    size_t length = input.readLine(line);
    while (length > 0) {
      copyLine(output, line, length, input);
      while (omitsLine(omit, input.tell())) {
        input.skipRecordPart();
        if (dropped) ++*dropped;
      }
      length = input.readLine(line);
      if (length > 0 && !input.piece() && levelZeroLine(line)) break;
    }
  });
  copied.flush();
}

void writeSplit(const GedFile& gedFile, const std::string& start, const WalkChoice& choice, TreeStream output,
                core::Reporter* reporter, TreeInput& input, TreeLivingCounts* counts, const SplitPeople* people,
                QuietSplit* quiet) {
  const index::XrefIndex* index = &gedFile.index();
  std::optional<core::Reporter::Status> status;
  if (reporter) status.emplace(*reporter, SPLIT_STATUS_TEXT, SPLIT_STATUS_TITLE);
  if (reporter) reporter->tick();
  auto omit = std::make_unique<TreePlaceSet>();
  auto visited = std::make_unique<TreeVisitedSet>(index);
  if (reporter) reporter->tick();
  auto walk = std::make_unique<TreeWalk>();
  walk->omit = omit.get();
  walk->input = &input;
  walk->index = index;
  walk->visited = visited.get();
  walk->visitValue = 0;
  walk->reporter = reporter;
  walk->generations = choice.generations;
  walk->direction = choice.direction;
  walk->spouses = choice.spouses;
  walk->sourceName = gedFile.source().path();
  if (people) {
    walk->excluded = people->excluded;
    walk->ownTree = people->tree;
    walk->metPerson = people->met;
    walk->backLinks = people->backLinks && !people->backLinks->empty() ? people->backLinks : nullptr;
  }
  if (quiet) {
    walk->stop = quiet->stop;
    walk->missing = [quiet](const char* key) {
      if (quiet->firstMissing.empty()) quiet->firstMissing = key;
    };
  }
  // A single split follows the family links that the file states from one side only back, as
  // the list of trees does (split all has the list's links): each found sends the walk again.
  TreeBackLinks oneSided;
  for (int pass = 1;; ++pass) {
    collectTree(*walk, start);
    if (people || pass == kSplitPasses || addOneSidedLinksInto(input, index, *walk->visited, oneSided) == 0) break;
    walk->backLinks = &oneSided;
    omit = std::make_unique<TreePlaceSet>();
    visited = std::make_unique<TreeVisitedSet>(index);
    walk->omit = omit.get();
    walk->visited = visited.get();
  }
  if (quiet && quiet->records) *quiet->records += walk->visited->size();
  bool minimal = choice.details == Details::Minimal;
  // Under minimal details the header goes through the filter, once it knows what is written.
  std::string headerSubm = copyHeader(minimal ? TreeStream{} : output, input);
  std::unique_ptr<TreeLivingFilter> filter;
  if (choice.living != Living::Keep || minimal) {
    filter = std::make_unique<TreeLivingFilter>(choice.living, choice.details,
                                                choice.today.value_or(livingToday()), input, index, walk->omit);
    filter->prepare(*walk->visited, {start, headerSubm});
  }
  if (minimal) {
    auto write = [&](const char* text, size_t length) { copyLine(output, text, length, input); };
    filter->forKeptLines("", 0, write);
    if (!headerSubm.empty()) filter->forKeptLines(headerSubm.c_str(), input.tell(), write);
  }
  uint32_t dropped = 0;
  writeTreeRecords(index, walk->visited, input, output, reporter, walk->omit, headerSubm, filter.get(),
                   quiet ? quiet->stop : nullptr, &dropped);
  if (counts) counts->droppedPointers += dropped;
  if (filter && counts) {
    counts->privatized += filter->counts().privatized;
    counts->omitted += filter->counts().omitted;
  }
  writeLine(output, SPLIT_TRAILER, std::strlen(SPLIT_TRAILER));
}

bool splitTreeTo(const GedFile& gedFile, const std::string& startXref, const WalkChoice& choice,
                 const std::function<TreeOutput*()>& openOutput, core::Reporter& reporter, TreeLivingCounts* counts,
                 TreeInput* sharedInput, const SplitPeople* people) {
  std::unique_ptr<TreeInput> ownInput;
  if (!sharedInput) ownInput = std::make_unique<TreeInput>(gedFile.source().readPath().c_str());
  TreeInput& input = sharedInput ? *sharedInput : *ownInput;
  if (!input.ok()) return false;
  std::string problem;
  std::string start = splitStartKey(gedFile, startXref, input, &problem);
  if (start.empty()) {
    reporter.notice(problem);  // one tree of many: the others go on
    return false;
  }
  TreeOutput* made = openOutput();
  // A UTF-16 source gets its split back in UTF-16.
  if (!made || !made->encodeWith([&](FILE* out) { return gedFile.source().encodeOutput(out); })) return false;
  writeSplit(gedFile, start, choice, made->stream(), &reporter, input, counts, people);
  return true;
}

std::string notPersonStartText(const char* key, const std::string& tag) {
  std::string type = tag.empty() ? "record without a tag" : decodeToUtf8(tag.c_str(), GedCharset::Utf8) + " record";
  return decodeToUtf8(key, GedCharset::Utf8) + " is a " + type + ": a split starts from an individual (or a family).";
}

void checkSplitStart(const GedFile& gedFile, const std::string& start) {
  TreeInput input(gedFile.source().readPath().c_str());
  if (!input.ok()) return;  // the split itself says why it cannot read the file
  std::string problem;
  if (splitStartKey(gedFile, start, input, &problem).empty()) refuse(problem.c_str());
}

void checkSplitOutput(const GedFile& gedFile, const std::string& output) {
  const char* fileName = output.c_str();
  const char* gedFileName = gedFile.source().path().c_str();
  if (treeSameFile(fileName, gedFileName)) refuse("The new GEDCOM file must not be the open GEDCOM file\n");
  if (treeIsVolumeOf(fileName, gedFileName))
    refuse("The new GEDCOM file must not be a volume of the open GEDCOM file\n");
}

bool splitTree(const GedFile& gedFile, const SplitRequest& request, core::Reporter& reporter,
               TreeLivingCounts* counts) {
  core::Reporter::Operation operation(reporter);  // each warning of the split once
  gedFile.source().checkUnchanged();
  checkSplitStart(gedFile, request.start);
  checkSplitOutput(gedFile, request.output);
  TreeOutput output;
  bool written = splitTreeTo(gedFile, request.start, request.walk, [&]() -> TreeOutput* {
    return output.open(request.output) ? &output : nullptr;
  }, reporter, counts);
  if (!written) return false;
  gedFile.source().checkUnchanged();  // the new file holds the records of the file as it was
  output.commit();
  return true;
}

}  // namespace stirpex::trees
