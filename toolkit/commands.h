// Command numbers and help contexts of the program. Every menu item, status-line
// key and button that starts something sends one of these commands through the
// desktop's dispatch (see TGedDesktop.h and TGedWindow.h for how a window
// answers them first).
#pragma once

namespace stirpex::toolkit {

// The program's own commands (below 256).
enum GedCommand : int {
  cmNone = 0,
  cmOpenGed = 201,
  cmJump = 202,
  cmTrees = 203,
  cmSplitGed = 204,
  cmFindPerson = 205,
  cmPedigree = 208,
  cmSummary = 209,
  cmHelpContents = 210,
  cmAbout = 211,
  cmWindowList = 212,
  // Commands the classic library provides.
  cmQuit = 1,
  cmClose = 2,
  cmZoom = 3,
  cmPrev = 4,
  cmNext = 5,
  cmMenu = 6,
  cmHelp = 7,
  cmOK = 10,
  cmCancel = 11,
  cmYes = 12,
  cmNo = 13,
};

// Help contexts: one help topic and one status-line definition per number.
enum GedHelpCtx : int {
  hcNoContext = 0,
  hcFileMenu = 4,
  hcOpen = 5,
  hcExit = 8,
  hcWindowMenu = 9,
  hcWindowList = 10,
  hcZoom = 11,
  hcHelpMenu = 12,
  hcHelpContents = 13,
  hcAbout = 14,
  hcHelpWindow = 15,
  hcCreateGed = 16,
  hcRecordWindow = 30,
  hcJumpInput = 31,
  hcActionRadio = 32,
  hcAutoSplit = 33,
  hcReportName = 34,
  hcCrossRef = 35,
  hcDirection = 36,
  hcSpouses = 37,
  hcNewFileName = 38,
  hcGenerations = 39,
  hcComments = 40,
  hcRecordView = 41,
  hcLiving = 42,
  hcFindText = 43,
  hcPersonList = 44,
  hcDetails = 45,
  hcPedigree = 48,
  hcSummary = 49,
  hcLastContext = 0x7fff,  // the highest number a context may have
};

}  // namespace stirpex::toolkit
