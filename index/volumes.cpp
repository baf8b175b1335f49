/*
 * Works out the paths of a GEDCOM file's continuation volumes and keeps a read descriptor for each
 * file opened. Volume -1 is the base file; volume N is its sibling with extension G and the
 * number. Callers open a volume first, then read through its descriptor, which stays -1 until an
 * open succeeds.
 */
#include "index/volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/errors.h"
#include "core/file_names.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

constexpr int16_t kErrStream = 410;
constexpr int16_t kErrVolume = 412;

}  // namespace

std::string volumeFilePath(const std::string& base_path, int16_t volume) {
  if (volume < 0) return base_path;
  size_t slash = base_path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : base_path.substr(0, slash + 1);
  std::string file = base_path.substr(dir.size());
  size_t dot = file.rfind('.');
  // A dot that begins the name starts no extension: tree.ged gives tree.g00, but .ged gives
  // .ged.g00.
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  bool lower = dot != std::string::npos && dot + 1 < file.size() && file[dot + 1] >= 'a' &&
               file[dot + 1] <= 'z';
  char ext[16];
  // Two digits are the least, not the limit: 7 gives G07, 100 gives G100.
  std::snprintf(ext, sizeof ext, "G%02d", volume);
  if (lower) ext[0] = 'g';
  std::string name = stem + "." + ext;
  std::string found = findInDir(dir, name);
  return found.empty() ? dir + name : found;
}

bool volumeExists(const std::string& base_path, int16_t volume) {
  return isRegularFile(volumeFilePath(base_path, volume));
}

// The base may itself bear a volume's name: for tree.G00, volume 0 is the base again. Device and
// inode tell, so links count too; the index build skips such a volume rather than read it twice.
bool volumeIsBase(const std::string& base_path, int16_t volume) {
  struct stat base {}, other {};
  return volume >= 0 && ::stat(base_path.c_str(), &base) == 0 &&
         ::stat(volumeFilePath(base_path, volume).c_str(), &other) == 0 &&
         base.st_dev == other.st_dev && base.st_ino == other.st_ino;
}

VolumeFiles::~VolumeFiles() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

bool VolumeFiles::open(int16_t volume) {
  constexpr int kOpenTries = 3;  // a volume that is not there is not waited for
  if (descriptor(volume) >= 0) return true;
  // The base file, volume -1, takes slot 0.
  size_t at = static_cast<size_t>(volume + 1);
  if (fds_.size() <= at) fds_.resize(at + 1, -1);
  std::string name = path(volume);
  for (int i = 0; i < (volume < 0 ? 1 : kOpenTries) && fds_[at] < 0; ++i) {
    fds_[at] = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fds_[at] >= 0) break;
    // Kept at once, since the calls that report the failure may change errno.
    int err = errno;
    raiseErrorBecause(kErrStream, failureText("opening", name, err));
    if (volume >= 0) raiseError(kErrVolume);
  }
  return fds_[at] >= 0;
}

int VolumeFiles::descriptor(int16_t volume) const {
  size_t at = static_cast<size_t>(volume + 1);
  return volume >= -1 && at < fds_.size() ? fds_[at] : -1;
}

}  // namespace stirpex::index
