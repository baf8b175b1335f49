// Continuation volumes of a GEDCOM file: NAME.GED, then NAME.G00, NAME.G01...
// in the same directory, names matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stirpex::index {

// Path of volume v of the GEDCOM file whose base path is given (v < 0: the base itself).
std::string volumeFilePath(const std::string& base_path, int16_t volume);
// True when that volume's file exists.
bool volumeExists(const std::string& base_path, int16_t volume);
// True when that volume is the base file itself (a base opened under a volume's name).
bool volumeIsBase(const std::string& base_path, int16_t volume);

// The volumes of a GEDCOM file opened for positioned reads (pread), so that any number of
// readers may read them at once without a shared position.
class VolumeFiles {
 public:
  explicit VolumeFiles(std::string basePath) : base_(std::move(basePath)) {}
  ~VolumeFiles();
  VolumeFiles(const VolumeFiles&) = delete;
  VolumeFiles& operator=(const VolumeFiles&) = delete;

  // Opens volume v (-1 the base file) unless it is open; false when it cannot be (410 with
  // the file and why; for a continuation volume also 412, up to three tries).
  bool open(int16_t volume);
  // The descriptor of volume v, or -1 when it is not open.
  int descriptor(int16_t volume) const;
  // Path of volume v.
  std::string path(int16_t volume) const { return volumeFilePath(base_, volume); }
  const std::string& basePath() const { return base_; }

 private:
  std::string base_;
  std::vector<int> fds_;  // by volume + 1; -1 not open
};

}  // namespace stirpex::index
