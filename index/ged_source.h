// The GEDCOM file a user opened: its name, the bytes the engine reads of it,
// and the form its new files are written in. A UTF-16 file (with its
// continuation volumes, joined in their order) is transcoded once, when it is
// opened, into a temporary UTF-8 file in the current directory ("GDU" and six
// characters, created exclusively, removed with the source and on every way
// out of the program); the index, the walk, the report and the record windows
// all read that copy. A file split from it is written back in its UTF-16 byte
// order, with a byte-order mark when it had one, so that it holds exactly the
// lines the same split of the copy holds.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "core/file_identity.h"
#include "core/text_form.h"

namespace stirpex::index {

// Why the file cannot be opened as GEDCOM, as a message naming it: it does not begin with
// a "0 HEAD" line (after a byte-order mark and blanks, in 8-bit text or UTF-16). Empty
// when it does, and for a file that cannot be read (its open reports that).
std::string sourceProblem(const std::string& path);

class GedSource final {
 public:
  // Looks at the file's first bytes and transcodes it when it is UTF-16.
  explicit GedSource(const std::string& path);
  // Removes the transcoding.
  ~GedSource();
  GedSource(const GedSource&) = delete;
  GedSource& operator=(const GedSource&) = delete;

  // False when a UTF-16 file could not be transcoded; problem() tells why, naming the file.
  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // The file as the user named it.
  const std::string& path() const { return path_; }
  // What the engine reads: the file itself, or its UTF-8 transcoding.
  const std::string& readPath() const { return readPath_; }
  core::GedTextForm form() const { return form_; }
  // out itself for an 8-bit file; for a UTF-16 one a stream that writes what it is given in
  // the source's byte order into out and closes out with itself (null, out closed, when no
  // such stream can be had).
  FILE* encodeOutput(FILE* out) const;
  // Throws (core/file_identity.h) when what the engine reads is no longer the file it was
  // when opened: a job calls it when it starts and before it puts its outputs in place.
  void checkUnchanged() const { core::checkUnchanged(readPath_, identity_); }

 private:
  void transcode();
  // Feeds the file at path to the decoder (a volume's own byte-order mark left out).
  bool feedFile(const std::string& path, bool volume, core::GedUtf16Decoder& decoder);

  std::string path_;
  std::string readPath_;
  std::string temp_;  // the transcoding, while there is one
  std::string problem_;
  core::GedTextForm form_;
  std::optional<core::FileIdentity> identity_;           // of readPath_ when opened
};

}  // namespace stirpex::index
