// Helpers of the family-tree engine's tests: a scratch directory that is the
// current directory while a test runs, file helpers, a reporter that records
// what the engine says, and the records of a GEDCOM text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/reader.h"
#include "core/reporter.h"
#include "support/test_support.h"

namespace trees_test {

using ::readFile;
using ::writeFile;

inline std::string fixture(const std::string& name) {
  return std::string(STIRPEX_TEST_FIXTURES) + "/trees/" + name;
}

// Lines joined with the given ending after each.
inline std::string lines(const std::vector<std::string>& text, const std::string& eol = "\r\n") {
  std::string out;
  for (const auto& l : text) out += l + eol;
  return out;
}

// Records what the engine says; error texts also go to stderr. Warnings are shown as they are
// first raised, each once per operation.
class RecordingReporter : public stirpex::core::Reporter {
 public:
  std::vector<std::string> notices, errors;
  int statusBoxes = 0;
  int ticks = 0;
  void error(const std::string& text) override {
    errors.push_back(text);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
  void notice(const std::string& text) override { notices.push_back(text); }

 protected:
  std::unique_ptr<stirpex::core::StatusBox> openStatus(const char*, const char*) override {
    ++statusBoxes;
    struct Box : stirpex::core::StatusBox {
      int* ticks;
      explicit Box(int* t) : ticks(t) {}
      void tick() override { ++*ticks; }
    };
    return std::make_unique<Box>(&ticks);
  }
};

// A fresh scratch directory as the current directory, and the recording reporter.
class TreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("trees_test_");
    dir_ = scratch_->path().string();
  }
  void TearDown() override { scratch_.reset(); }
  // Names of the files in the scratch directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<ScratchDir> scratch_;
  std::string dir_;
  RecordingReporter screen;
};

// Writes text as a file continued in volumes: names[0] up to the first cut, names[1] up
// to the second... each cut before the first occurrence of its line.
inline void writeVolumes(const std::string& text, const std::vector<std::string>& cutBefore,
                         const std::vector<std::string>& names) {
  size_t from = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    size_t to = k < cutBefore.size() ? text.find(cutBefore[k], from) : text.size();
    ASSERT_NE(to, std::string::npos) << cutBefore[k];
    writeFile(names[k], text.substr(from, to - from));
    from = to;
  }
}

// The records of a GEDCOM text by the xref of their level-0 line ("" for none), in order.
inline std::vector<std::pair<std::string, std::string>> records(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '0') {
      std::string xref;
      size_t at = line.find('@');
      if (at != std::string::npos && line.find_first_not_of("0 \t", first) == at)
        xref = line.substr(at + 1, line.find('@', at + 1) - at - 1);
      out.push_back({xref, ""});
    }
    if (out.empty()) out.push_back({"", ""});
    out.back().second += line;
    pos = end;
  }
  return out;
}

// The records of a text by xref (records without xref under "HEAD", "TRLR" and the like).
inline std::map<std::string, std::string> recordMap(const std::string& text) {
  std::map<std::string, std::string> out;
  for (auto& [xref, body] : records(text)) {
    std::string key = xref;
    if (key.empty()) {
      std::istringstream in(body);
      std::string level;
      in >> level >> key;
    }
    out[key] += body;
  }
  return out;
}

}  // namespace trees_test
