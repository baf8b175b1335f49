/*
 * Sends a warning to the screen once per running operation and counts its repeats. ged_warn_once
 * asks the innermost operation; a first raise goes to the screen, or into the kept list while a
 * hold lives. When the screen itself holds warnings, the text waits in the operation until
 * showHeld.
 */
#include "core/operation.h"

#include <algorithm>

#include "core/screen.h"

namespace {

// The running operations, outermost first.
std::vector<GedOperation*>& running() {
  static std::vector<GedOperation*> operations;
  return operations;
}

// Warnings kept while a hold lives, and the number of holds living.
std::vector<std::string> kept;
int holds = 0;

void show(const char* text) {
  if (holds > 0)
    kept.push_back(text);
  else
    ged_screen().errorMessage(text, true);
}

}  // namespace

GedWarningHold::GedWarningHold() { ++holds; }

GedWarningHold::~GedWarningHold() {
  if (--holds == 0) kept.clear();
}

std::vector<std::string> GedWarningHold::take() {
  std::vector<std::string> out;
  out.swap(kept);
  return out;
}

GedOperation::GedOperation() { running().push_back(this); }

GedOperation::~GedOperation() {
  auto& ops = running();
  // Removed before showHeld, so that a warning raised during the showing counts in the outer
  // operation.
  ops.erase(std::remove(ops.begin(), ops.end(), this), ops.end());
  showHeld();
}

bool GedOperation::count(const std::string& text) {
  for (Seen& s : seen_)
    if (s.text == text) return ++s.count, false;
  seen_.push_back({text, 1});
  return true;
}

void GedOperation::showHeld() {
  if (!ged_screen().holdsWarnings()) return;
  // Entries stay in seen_ once shown, so a repeat of a shown text only raises its count.
  for (; shown_ < seen_.size(); ++shown_) ged_screen().heldWarning(seen_[shown_].text.c_str(), seen_[shown_].count);
}

void ged_warn_once(const char* text) {
  auto& ops = running();
  if (ops.empty()) return show(text);
  if (ops.back()->count(text) && !ged_screen().holdsWarnings()) show(text);
}
