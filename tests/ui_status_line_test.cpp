// Which status-line items and key bindings a help context gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/commands.h"
#include "toolkit/status_defs.h"

using namespace stirpex::toolkit;

namespace {

std::vector<std::string> shownTexts(int ctx, bool modal = false) {
  std::vector<std::string> texts;
  const StatusDef* def = statusDefFor(ctx, modal);
  for (size_t i = 0; def && i < def->count; ++i)
    if (def->items[i].text) texts.emplace_back(def->items[i].text);
  return texts;
}

TEST(StatusLine, DefinitionByContext) {
  const std::vector<std::string> general{"~Alt-X~ Exit", "~Alt-F3~ Close", "~F7~ Find Person", "~Alt-S~ Summary",
                                         "~F1~ Help"};
  const std::vector<std::string> file{"~Alt-X~ Exit",   "~Alt-G~ Split GEDCOM", "~Alt-T~ Trees",
                                      "~Alt-F3~ Close", "~Alt-R~ Jump",         "~Alt-S~ Summary",
                                      "~F1~ Help"};
  const std::vector<std::string> recordView{"~Alt-X~ Exit", "~F6~ Switch Windows", "~F7~ Find Person",
                                            "~Alt-P~ Pedigree", "~F1~ Help"};
  const std::vector<std::string> people{"~Alt-X~ Exit",   "~Alt-G~ Split GEDCOM", "~F7~ Find Person",
                                        "~Alt-F3~ Close", "~F1~ Help"};
  const std::vector<std::string> pedigree{"~Alt-X~ Exit",   "~Alt-G~ Split GEDCOM", "~F7~ Find Person",
                                          "~Alt-F3~ Close", "~F1~ Help"};
  const std::vector<std::string> summary{"~Alt-X~ Exit", "~Alt-S~ Again", "~F7~ Find Person", "~Alt-F3~ Close",
                                         "~F1~ Help"};
  struct Case {
    int ctx;
    const std::vector<std::string>* texts;
  };
  // 31 (the jump dialog's line) falls in 30 to 40 and gets the file commands' line.
  for (Case c : {Case{0, &general}, Case{4, &general}, Case{29, &general}, Case{30, &file}, Case{31, &file},
                 Case{34, &file}, Case{40, &file}, Case{41, &recordView}, Case{hcLiving, &file},
                 Case{hcFindText, &general}, Case{hcPersonList, &people}, Case{hcDetails, &file},
                 Case{hcPedigree, &pedigree}, Case{hcSummary, &summary}}) {
    EXPECT_EQ(shownTexts(c.ctx), *c.texts) << "context " << c.ctx;
  }
  EXPECT_EQ(statusDefFor(hcDetails + 1), nullptr);
  EXPECT_EQ(statusDefFor(-1), nullptr);
}

TEST(StatusLine, KeysBindOnlyWhereTheirDefinitionListsThem) {
  struct Case {
    int ctx;
    GedKey key;
    int command;
  };
  for (Case c : {Case{0, GedKey::AltX, cmQuit}, Case{0, GedKey::F10, cmMenu}, Case{0, GedKey::AltF3, cmClose},
                 Case{0, GedKey::F1, cmHelp}, Case{0, GedKey::AltG, 0}, Case{0, GedKey::AltT, 0},
                 Case{0, GedKey::AltR, 0}, Case{0, GedKey::F6, 0}, Case{30, GedKey::AltG, cmSplitGed},
                 Case{30, GedKey::AltT, cmTrees}, Case{35, GedKey::AltR, cmJump}, Case{41, GedKey::F6, cmNext},
                 Case{41, GedKey::F10, cmMenu}, Case{41, GedKey::AltG, 0}, Case{41, GedKey::AltF3, 0},
                 // Find Person: shown where there is room, a hidden binding on the full line of 30 to 40.
                 Case{0, GedKey::F7, cmFindPerson}, Case{30, GedKey::F7, cmFindPerson},
                 Case{41, GedKey::F7, cmFindPerson}, Case{hcPersonList, GedKey::AltG, cmSplitGed},
                 // The pedigree chart: from where a person is in view, and Alt-G inside it.
                 Case{30, GedKey::AltP, cmPedigree}, Case{41, GedKey::AltP, cmPedigree},
                 Case{hcPersonList, GedKey::AltP, cmPedigree}, Case{0, GedKey::AltP, 0},
                 Case{hcPedigree, GedKey::AltG, cmSplitGed}, Case{hcPedigree, GedKey::AltT, 0},
                 // The summary of trees: from every window, made again in its own.
                 Case{0, GedKey::AltS, cmSummary}, Case{30, GedKey::AltS, cmSummary},
                 Case{41, GedKey::AltS, cmSummary}, Case{hcPersonList, GedKey::AltS, cmSummary},
                 Case{hcPedigree, GedKey::AltS, cmSummary}, Case{hcSummary, GedKey::AltS, cmSummary},
                 Case{hcSummary, GedKey::AltT, cmTrees}, Case{hcSummary, GedKey::AltG, 0},
                 Case{50, GedKey::AltX, 0}}) {
    EXPECT_EQ(statusCommandFor(c.ctx, c.key), c.command) << "context " << c.ctx;
  }
}

// Inside a modal dialog the line offers help and the dialog's Esc, never a command that would
// wait until the dialog is closed; the jump dialog adds its hint.
TEST(StatusLine, ModalDialogsOfferOnlyHelpAndEsc) {
  const std::vector<std::string> modal{"~F1~ Help", "~Esc~ Cancel"};
  for (int ctx : {0, 5, 16, 30, 32, 35, 40, 41, 43}) EXPECT_EQ(shownTexts(ctx, true), modal) << "context " << ctx;
  EXPECT_EQ(shownTexts(31, true),
            (std::vector<std::string>{"~F1~ Help", "You may also click on an Xref with your mouse."}));
  EXPECT_EQ(shownTexts(15, true), std::vector<std::string>{"~Esc~ Close"}) << "the help window";
  for (GedKey key : {GedKey::AltG, GedKey::AltT, GedKey::AltR, GedKey::AltX, GedKey::AltF3, GedKey::F3})
    EXPECT_EQ(statusCommandFor(35, key, true), 0);
  EXPECT_EQ(statusCommandFor(35, GedKey::F1, true), cmHelp);
}

}  // namespace
