/*
 * Tells UTF-16 from 8-bit text by a file's first bytes and converts between UTF-16 and UTF-8
 * through iconv. Both directions share one Pump: the decoder feeds it pieces directly, while the
 * writer is a stdio stream whose callbacks feed it. Bytes that cannot be converted yet stay in the
 * Pump between pieces, so finish, or closing the stream, must come last to deal with what remains.
 */
#include "core/text_form.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "core/line_scan.h"
#include "core/text.h"

namespace stirpex::core {

namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Naming the byte order keeps iconv from consuming a byte-order mark, which passes through as a
// character.
const char* iconvName(GedUtf16 order) { return order == GedUtf16::Be ? "UTF-16BE" : "UTF-16LE"; }

}  // namespace

GedTextForm textForm(const unsigned char* head, size_t n) {
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) return {GedUtf16::Le, true};
  if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) return {GedUtf16::Be, true};
  // Read in the wrong order, the bytes 30 00 of "0" have the high byte 30 and give "?"; the 8-bit
  // pair 30 20 gives "?" too, so neither passes for a head.
  for (GedUtf16 order : {GedUtf16::Le, GedUtf16::Be}) {
    GedTextForm form{order, false};
    if (beginsWithHead(textHead(head, n, form))) return form;
  }
  return {};
}

std::string textHead(const unsigned char* head, size_t n, GedTextForm form) {
  if (form.utf16 == GedUtf16::None) return std::string(reinterpret_cast<const char*>(head), n);
  std::string text;
  size_t low = form.utf16 == GedUtf16::Le ? 0 : 1;
  for (size_t i = form.bom ? 2 : 0; i + 1 < n; i += 2)
    text += head[i + 1 - low] == 0 && head[i + low] != 0 ? static_cast<char>(head[i + low]) : '?';
  return text;
}

bool beginsWithHead(const std::string& text) {
  size_t i = bomLength(text.data(), text.size());
  while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= text.size() || text[i] != '0') return false;
  size_t tag = ++i;
  while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
  if (i == tag || text.size() < i + 4 || strncasecmp(text.c_str() + i, "HEAD", 4) != 0) return false;
  return text.size() == i + 4 || isSpace(static_cast<unsigned char>(text[i + 4]));
}

// Bytes through iconv, piece by piece: an incomplete sequence at the end of a piece waits
// for the next one; a sequence that is not valid becomes the replacement character.
struct GedUtf16Decoder::Pump {
  iconv_t cd;
  FILE* out;
  std::string replacement;  // U+FFFD in the output's encoding
  size_t unit;              // input bytes an invalid unit takes
  std::string carry;        // input not yet converted

  Pump(const char* to, const char* from, FILE* output, std::string fffd, size_t unitBytes)
      : cd(iconv_open(to, from)), out(output), replacement(std::move(fffd)), unit(unitBytes) {}
  ~Pump() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  bool put(const char* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; }

  // Converts what is carried and the n bytes; false when writing failed.
  bool convert(const char* bytes, size_t n, bool last) {
    if (!ok()) return errno = EINVAL, false;
    carry.append(bytes, n);
    char* in = carry.data();
    size_t left = carry.size();
    char buffer[16384];
    while (left > 0) {
      char* at = buffer;
      size_t room = sizeof buffer;
      size_t result = iconv(cd, &in, &left, &at, &room);
      // Saved before put, whose fwrite may change errno.
      int why = errno;
      if (!put(buffer, static_cast<size_t>(at - buffer))) return false;
      if (result != static_cast<size_t>(-1)) break;
      // The output buffer was full; its content is written by now, so the rest of the input
      // follows.
      if (why == E2BIG) continue;
      if (why == EINVAL && !last) break;  // the rest comes with the next piece
      // Either an invalid sequence or, at the end of the text, an incomplete one: a lone last byte
      // of UTF-16 becomes U+FFFD and skips min(2, 1) = 1 byte.
      if (!put(replacement.data(), replacement.size())) return false;
      size_t skipped = std::min(unit, left);
      in += skipped;
      left -= skipped;
    }
    // Keeps only the bytes not consumed: of 5 bytes of plain UTF-16 letters, 4 are converted and 1
    // is carried.
    carry.erase(0, carry.size() - left);
    return true;
  }
};

GedUtf16Decoder::GedUtf16Decoder(GedUtf16 order, FILE* out)
    : pump_(std::make_unique<Pump>("UTF-8", iconvName(order), out, kReplacementUtf8, 2)) {}

GedUtf16Decoder::~GedUtf16Decoder() = default;

bool GedUtf16Decoder::feed(const char* bytes, size_t n) { return pump_->convert(bytes, n, false); }

bool GedUtf16Decoder::finish() { return pump_->convert("", 0, true); }

namespace {

// The cookie of a UTF-16 writer stream.
struct Writer {
  GedUtf16Decoder::Pump* pump;
  bool failed = false;
};

ssize_t writerWrite(void* cookie, const char* bytes, size_t n) {
  auto* w = static_cast<Writer*>(cookie);
  // After a failure nothing more is converted, and failed makes the close report it.
  if (w->failed || !w->pump->convert(bytes, n, false)) {
    w->failed = true;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

int writerClose(void* cookie) {
  auto* w = static_cast<Writer*>(cookie);
  FILE* out = w->pump->out;
  bool ok = !w->failed && w->pump->convert("", 0, true) && std::fflush(out) == 0 && !std::ferror(out);
  // fclose stands before ok so that out is closed even when an earlier step failed.
  ok = std::fclose(out) == 0 && ok;
  delete w->pump;
  delete w;
  return ok ? 0 : -1;
}

}  // namespace

FILE* utf16Writer(FILE* out, GedUtf16 order) {
  // The replacement is written without going through iconv, so its bytes must already be in the
  // output's order.
  std::string fffd = order == GedUtf16::Be ? std::string("\xFF\xFD", 2) : std::string("\xFD\xFF", 2);
  auto* pump = new GedUtf16Decoder::Pump(iconvName(order), "UTF-8", out, fffd, 1);
  if (!pump->ok()) {
    delete pump;
    return nullptr;
  }
  auto* w = new Writer{pump};
  // Once this succeeds, closing the stream frees w and the pump and closes out.
  FILE* stream = fopencookie(w, "wb", cookie_io_functions_t{nullptr, writerWrite, nullptr, writerClose});
  if (!stream) {
    delete pump;
    delete w;
  }
  return stream;
}

}  // namespace stirpex::core
