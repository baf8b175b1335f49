#include "core/cleanup.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::string>& tracked() {
  static std::vector<std::string> files;
  return files;
}

void (*fatalHook)() = nullptr;

// Signals that end the program by default; their earlier handlers run after ours.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction previousActions[sizeof kEndingSignals / sizeof kEndingSignals[0]];
bool signalsInstalled = false;

// Removes the temporary files, then lets the signal do what it did before.
void onEndingSignal(int sig) {
  for (const auto& path : tracked()) unlink(path.c_str());
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    if (kEndingSignals[i] != sig) continue;
    const struct sigaction& old = previousActions[i];
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(sig);
      return;
    }
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Installs the signal cleanup once, keeping handlers installed before (the toolkit's).
void installSignalCleanup() {
  if (signalsInstalled) return;
  signalsInstalled = true;
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN) continue;  // e.g. nohup: stay ignored
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

}  // namespace

void ged_temp_track(const std::string& path) {
  installSignalCleanup();
  tracked().push_back(path);
}

void ged_temp_untrack(const std::string& path) {
  auto& files = tracked();
  auto it = std::find(files.begin(), files.end(), path);
  if (it != files.end()) files.erase(it);
}

void ged_temp_remove_all() {
  for (const auto& path : tracked()) std::remove(path.c_str());
  tracked().clear();
}

void ged_set_fatal_hook(void (*hook)()) { fatalHook = hook; }

void ged_fatal_exit() {
  if (fatalHook) {
    auto hook = fatalHook;
    fatalHook = nullptr;  // a failure inside the hook must not loop
    hook();
  }
  std::fflush(nullptr);
  ged_temp_remove_all();
  _exit(255);
}
