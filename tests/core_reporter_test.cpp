// The reporter every job is handed: notices said once per operation, and the progress of a
// job on its innermost status box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/reporter.h"

using namespace stirpex::core;

namespace {

using stirpex::core::Reporter;

// Keeps what each of its status boxes was shown, by the box's text.
class BoxesReporter : public Reporter {
 public:
  std::vector<std::string> shown;
  void notice(const std::string& text) override { shown.push_back("notice " + text); }
  void error(const std::string& text) override { shown.push_back("error " + text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char* text, const char*) override {
    struct Box : stirpex::core::StatusBox {
      Box(BoxesReporter& r, std::string t) : reporter(r), text(std::move(t)) {}
      void tick() override { reporter.shown.push_back(text + " tick"); }
      void progress(uint64_t done, uint64_t total) override {
        reporter.shown.push_back(text + " " + stirpex::core::progressText(done, total));
      }
      BoxesReporter& reporter;
      std::string text;
    };
    return std::make_unique<Box>(*this, text);
  }
};

TEST(Reporter, AKindIsFirstOncePerOperationAndAlwaysOutsideOne) {
  BoxesReporter reporter;
  EXPECT_TRUE(reporter.firstTime("missing"));
  EXPECT_TRUE(reporter.firstTime("missing"));
  {
    Reporter::Operation run(reporter);
    EXPECT_TRUE(reporter.firstTime("missing"));
    EXPECT_FALSE(reporter.firstTime("missing"));
    EXPECT_TRUE(reporter.firstTime("other"));
    {
      Reporter::Operation inner(reporter);
      EXPECT_TRUE(reporter.firstTime("missing")) << "an inner operation counts on its own";
    }
    EXPECT_FALSE(reporter.firstTime("missing"));
  }
  Reporter::Operation next(reporter);
  EXPECT_TRUE(reporter.firstTime("missing"));
}

// The viewing of a file is an operation an object owns: it may end while one started after it
// runs, which goes on counting on its own.
TEST(Reporter, AnOperationMayEndBeforeOneStartedAfterIt) {
  BoxesReporter reporter;
  auto viewing = std::make_unique<Reporter::Operation>(reporter);
  {
    Reporter::Operation split(reporter);
    EXPECT_TRUE(reporter.firstTime("missing"));
    viewing.reset();
    EXPECT_FALSE(reporter.firstTime("missing")) << "the split still runs";
    reporter.warning("w");
    reporter.warning("w");
  }
  EXPECT_EQ(reporter.shown, std::vector<std::string>{"error w"});
}

TEST(Reporter, ProgressGoesToTheInnermostOpenStatus) {
  BoxesReporter reporter;
  reporter.tick();
  reporter.progress(1, 2);
  EXPECT_TRUE(reporter.shown.empty()) << "no status open: nothing to show";
  {
    Reporter::Status outer(reporter, "outer", "Status");
    reporter.progress(1, 4);
    {
      Reporter::Status inner(reporter, "inner", "Status");
      reporter.progress(7, 0);
      reporter.tick();
    }
    reporter.tick();
  }
  reporter.tick();
  EXPECT_EQ(reporter.shown, (std::vector<std::string>{"outer 25%", "outer tick", "inner 7 records", "inner tick",
                                                      "inner tick", "outer tick"}));
}

// Splitting every tree is one run: the trees' jobs show on the run's one box, and their counts
// (a walk's records, then a share of them as they are written) add up across the jobs,
// never falling back; a job over records already counted adds nothing.
TEST(Reporter, JobsOfARunShowOneCountOnTheRunsBox) {
  BoxesReporter reporter;
  {
    Reporter::Run run(reporter, "run", "Status");
    for (uint64_t records : {3, 2}) {
      {
        Reporter::Status job(reporter, "job", "Status");
        for (uint64_t walked = 1; walked <= records; ++walked) reporter.progress(walked, 0);
        reporter.progress(1, records);
        reporter.tick();
      }
      Reporter::Status recount(reporter, "recount", "Status", Reporter::Status::Count::None);
      reporter.progress(records, 0);
    }
  }
  reporter.progress(1, 0);
  EXPECT_EQ(reporter.shown,
            (std::vector<std::string>{"run 1 record", "run tick", "run 2 records", "run tick", "run 3 records",
                                      "run tick", "run 3 records", "run tick", "run tick", "run 3 records", "run tick",
                                      "run 4 records", "run tick", "run 5 records", "run tick", "run 5 records",
                                      "run tick", "run tick", "run 5 records", "run tick"}));
}

}  // namespace
