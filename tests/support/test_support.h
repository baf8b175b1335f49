// Small helpers shared by the engine tests: a record of the error codes
// raised through ged_error, and a scratch directory to work in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct GedNode;

// Codes raised while recordRaisedCode is the installed error handler.
std::vector<int16_t>& raisedCodes();
// Error handler that notes the code and lets the caller carry on (result 1).
int16_t recordRaisedCode(int16_t code, GedNode* node);
// How often code was raised.
int countRaised(int16_t code);

// A fresh directory under /tmp, current for the object's life, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const char* prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_, old_;
};
