#include "index/ged_source.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/cleanup.h"
#include "core/file_names.h"
#include "index/volumes.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

// Bytes of a file's start that tell its form and whether it is GEDCOM.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kChunkBytes = 256 * 1024;
constexpr char kTranscodingPrefix[] = "GDU";

// The first bytes of the file; false, with errno set, when it cannot be read.
bool readHead(const std::string& path, std::string* head) {
  if (!unreadableKind(path).empty()) return false;       // the index build says why
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  head->resize(kHeadBytes);
  head->resize(std::fread(head->data(), 1, head->size(), f));
  int why = errno;
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  errno = why;
  return !failed;
}

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The file's name as a message shows it (no control character reaches the screen).
std::string shown(const std::string& path) { return decodeToUtf8(path.c_str(), GedCharset::Utf8); }

}  // namespace

std::string sourceProblem(const std::string& path) {
  std::string head;
  // A file that cannot be read is left to the open that follows, which reports it.
  if (!readHead(path, &head)) return "";
  GedTextForm form = textForm(bytesOf(head), head.size());
  if (!beginsWithHead(textHead(bytesOf(head), head.size(), form)))
    return shown(path) + " is not a GEDCOM file: it does not begin with a \"0 HEAD\" line.";
  return "";
}

GedSource::GedSource(const std::string& path) : path_(path), readPath_(path) {
  std::string head;
  // A file that cannot be read is read as it is: its own open reports why.
  if (readHead(path, &head)) form_ = textForm(bytesOf(head), head.size());
  if (form_.utf16 != GedUtf16::None) transcode();
  identity_ = core::fileIdentity(readPath_);
}

GedSource::~GedSource() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  untrackTemp(temp_);
}

bool GedSource::feedFile(const std::string& path, bool volume, GedUtf16Decoder& decoder) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  std::vector<char> chunk(kChunkBytes);
  bool first = true, ok = true;
  size_t got;
  while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    size_t from = 0;
    const char* bom = form_.utf16 == GedUtf16::Le ? "\xFF\xFE" : "\xFE\xFF";
    if (first && volume && got >= 2 && std::memcmp(chunk.data(), bom, 2) == 0) from = 2;
    first = false;
    ok = decoder.feed(chunk.data() + from, got - from);
  }
  int why = errno;
  ok = ok && !std::ferror(in);
  std::fclose(in);
  errno = why;
  return ok;
}

void GedSource::transcode() {
  int fd = createTemp(absolutePath(kTranscodingPrefix), "", 0600, &temp_);
  const std::string why = shown(path_) + " is a UTF-16 file, and its UTF-8 copy could not be made in the current directory: ";
  if (fd < 0) {
    problem_ = why + std::strerror(errno);
    return;
  }
  FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr;
  if (ok) {
    GedUtf16Decoder decoder(form_.utf16, out);
    ok = feedFile(path_, false, decoder);
    for (int16_t v = 0; ok && v < INT16_MAX && volumeExists(path_, v); ++v)
      if (!volumeIsBase(path_, v)) ok = feedFile(volumeFilePath(path_, v), true, decoder);
    ok = ok && decoder.finish();
  }
  int error = errno;
  if ((out ? std::fclose(out) : ::close(fd)) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    problem_ = why + std::strerror(error);
    return;
  }
  readPath_ = temp_;
}

FILE* GedSource::encodeOutput(FILE* out) const {
  if (form_.utf16 == GedUtf16::None || !out) return out;
  FILE* stream = utf16Writer(out, form_.utf16);
  if (!stream) std::fclose(out);
  return stream;
}

}  // namespace stirpex::index
