// Text as the display and the UTF-16 transcoding read it, over arbitrary bytes:
// the decoding of every character set gives valid UTF-8 without a control
// character; the pointer rule's key lies inside its value; and UTF-16 read as
// UTF-8, written back as UTF-16 and read again gives the same UTF-8.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/pointer.h"
#include "core/text_form.h"
#include "harness.h"

using namespace stirpex::core;

namespace {

// True when text is valid UTF-8 with no C0 control, DEL or C1 control in it.
bool visibleUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > text.size()) return false;
    if (len == 1 && (c < 0x20 || c == 0x7F)) return false;
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The UTF-8 that the decoder makes of bytes in the given order.
std::string fromUtf16(const std::string& bytes, GedUtf16 order, size_t piece) {
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  {
    GedUtf16Decoder decoder(order, out);
    for (size_t at = 0; at < bytes.size(); at += piece)
      if (!decoder.feed(bytes.data() + at, std::min(piece, bytes.size() - at))) std::abort();
    if (!decoder.finish()) std::abort();
  }
  std::fclose(out);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

// The bytes that the writer makes of UTF-8 in the given order.
std::string toUtf16(const std::string& utf8, GedUtf16 order) {
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  FILE* writer = utf16Writer(out, order);
  if (!writer || std::fwrite(utf8.data(), 1, utf8.size(), writer) != utf8.size() || std::fclose(writer) != 0)
    std::abort();
  std::string bytes(buffer, length);
  std::free(buffer);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRun run;
  uint8_t choice = fuzz_take(data, size);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (GedCharset set : {GedCharset::Utf8, GedCharset::Ansel, GedCharset::Windows1252, GedCharset::Cp437,
                         GedCharset::MacRoman, GedCharset::Undeclared})
    if (!visibleUtf8(decodeToUtf8(bytes.data(), bytes.size(), set))) std::abort();
  std::string value = bytes.substr(0, bytes.find('\0'));
  std::string_view key;
  if (valueKind(value.c_str(), &key) != GedValueKind::Text &&
      (key.empty() || key.data() != value.c_str() + 1 || key.find_first_of("@# \t\r\n") != std::string_view::npos))
    std::abort();
  GedTextForm form = textForm(data, size);
  (void)beginsWithHead(textHead(data, size, form));
  GedUtf16 order = choice & 1 ? GedUtf16::Be : GedUtf16::Le;
  std::string utf8 = fromUtf16(bytes, order, 1 + choice / 2);
  if (fromUtf16(bytes, order, bytes.size() + 1) != utf8) std::abort();  // pieces do not matter
  if (fromUtf16(toUtf16(utf8, order), order, 4096) != utf8) std::abort();
  return 0;
}
