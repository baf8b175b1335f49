// The engine's numbered warnings reach the reporter handed to the job that raised
// them, and no other: that of a file's indexing, of a rendering through the grammar
// (its records read on the way), of the error a failed step ends in, and of each of
// two jobs running at once on two threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/reporter.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "index/ged_file.h"
#include "support/test_support.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::grammar;

namespace {

using stirpex::core::Reporter;

const std::string kLongXref = "GEDCOM ERROR:  GEDHASH Error Number 405 has occurred";
const std::string kDuplicate = "GEDCOM ERROR:  GEDHASH Error Number 406 has occurred";
const std::string kUnknownAction = "GEDCOM ERROR:  GEDPROC Error Number 303 has  occurred";
const std::string kLongTag = "GEDCOM ERROR:  Bad GEDCOM Error Number 204 has occurred";

// Collects what it is shown, each warning once per operation as every reporter does.
class CollectingReporter : public Reporter {
 public:
  std::vector<std::string> shown;
  void error(const std::string& text) override { shown.push_back(text); }
  void notice(const std::string& text) override { shown.push_back("notice " + text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override { return nullptr; }
};

// A file whose indexing warns of a long xref (twice) and of an xref that comes again.
const char kWarnedFile[] =
    "0 HEAD\n0 @ABCDEFGHIJKLMNOP@ INDI\n0 @ABCDEFGHIJKLMNOQ@ INDI\n"
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n0 @I1@ INDI\n0 TRLR\n";

class EngineWarnings : public ::testing::Test {
 protected:
  ScratchDir scratch_{"stirpex_warnings"};
};

// Indexing a file says its warnings through the reporter handed to the document, once each,
// in the order first raised; nothing reaches a reporter that was not handed.
TEST_F(EngineWarnings, IndexBuildWarningsReachTheReporterHandedIn) {
  writeFile("w.ged", kWarnedFile);
  CollectingReporter handed, bystander;
  Reporter::Operation elsewhere(bystander);
  GedFile file("w.ged", GED_XREF_MEMORY_BUDGET, &handed);
  // The duplicate is named with the byte places of both of its level-0 lines.
  const std::string duplicateI1 =
      kDuplicate + "\nThe first xref defined twice: @I1@, at byte 59 and at byte 88; the last definition is taken.";
  EXPECT_EQ(handed.shown, (std::vector<std::string>{kLongXref, duplicateI1}));
  EXPECT_TRUE(bystander.shown.empty());
  // The same for xrefs that pass the map to the disk.
  CollectingReporter onDisk;
  GedFile all("w.ged", 0, &onDisk);
  EXPECT_EQ(onDisk.shown, (std::vector<std::string>{kLongXref, duplicateI1}));
}

// A rendering says the grammar's unknown action and the warnings of the records it reads
// through the reporter of its context.
TEST_F(EngineWarnings, GrammarWalkWarningsReachTheContextsReporter) {
  writeFile("g.ged", "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH x\n0 TRLR\n");
  CollectingReporter indexing, rendering;
  GedFile file("g.ged", GED_XREF_MEMORY_BUDGET, &indexing);
  std::string text = "0 INDI\n1 NAME\n2 - nosuch\n";
  FILE* g = fmemopen(text.data(), text.size(), "rb");
  stirpex::grammar::Grammar grammar(g, stirpex::grammar::standardActions(), rendering);
  std::fclose(g);
  {
    Reporter::Operation operation(rendering);
    stirpex::grammar::RenderContext context(grammar, &file, nullptr, file.charset(), rendering);
    EXPECT_EQ(thrownText([&] { stirpex::grammar::renderRecord(context, "0 @I1@ INDI"); }), "");
  }
  EXPECT_EQ(rendering.shown, (std::vector<std::string>{kLongTag, kUnknownAction}));
  EXPECT_TRUE(indexing.shown.empty()) << "the index build only looks for xrefs";
}

// A numbered warning that travels with an error (a step that fails where no reporter is at
// hand) is said before the error, by whatever boundary shows it.
TEST(ErrorWithWarning, TheBoundarySaysTheWarningFirst) {
  CollectingReporter reporter;
  stirpex::core::showError(reporter, stirpex::core::Error("Could not read the index file.", kLongXref));
  stirpex::core::showError(reporter, stirpex::core::Error("Plain."));
  EXPECT_EQ(reporter.shown, (std::vector<std::string>{kLongXref, "Could not read the index file.", "Plain."}));
}

// Two files indexed at once on two threads, each with a reporter of its own: each reporter
// is shown its own file's warnings and none of the other's.
TEST_F(EngineWarnings, TwoJobsOnTwoThreadsKeepTheirWarningsApart) {
  std::string longXrefs = "0 HEAD\n", duplicates = "0 HEAD\n";
  for (int i = 0; i < 20000; ++i) {
    longXrefs += "0 @LONGXREF" + std::to_string(100000 + i) + "@ INDI\n";
    duplicates += "0 @I" + std::to_string(i % 10000) + "@ INDI\n";
  }
  writeFile("long.ged", longXrefs + "0 TRLR\n");
  writeFile("dup.ged", duplicates + "0 TRLR\n");
  CollectingReporter first, second;
  auto index = [](const char* path, CollectingReporter* reporter) {
    for (size_t budget : {GED_XREF_MEMORY_BUDGET, size_t(0)}) GedFile file(path, budget, reporter);
  };
  std::thread a(index, "long.ged", &first), b(index, "dup.ged", &second);
  a.join();
  b.join();
  EXPECT_EQ(first.shown, (std::vector<std::string>{kLongXref, kLongXref}));
  // The same words with the xref map and without: the first xref found again in the file.
  const std::string duplicateI0 =
      kDuplicate + "\nThe first xref defined twice: @I0@, at byte 7 and at byte 148897; the last definition is taken.";
  EXPECT_EQ(second.shown, (std::vector<std::string>{duplicateI0, duplicateI0}));
}

}  // namespace
