// The GEDCOM text of a generated population.
#include "tools/gen/gen_writer.h"

#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "tools/gen/gen_names.h"
#include "tools/gen/gen_random.h"

namespace stirpex::gen {

namespace {

// Writes a population as GEDCOM records, from header to trailer. GedcomWriter decides what each
// record says; GenText builds the lines, gathers them as UTF-8 in a buffer of about a megabyte,
// and converts and writes it when full. Details such as places and deaths are drawn from one
// shared random stream, so adding, dropping or reordering a draw shifts the draws after it. Birth
// and marriage years come from a hash instead and can be worked out again. Errors are remembered
// until finish(), which must be called last.
constexpr size_t kFlushAt = 1 << 20;
constexpr int kLastYear = 2023;
constexpr int kYearsPerGeneration = 27;
// Long cross-references: 12-digit numbers, a different one for every record.
constexpr uint64_t kLongBase = 100000000000ull, kLongSpan = 900000000000ull;
constexpr uint64_t kLongStep = 2654435761ull;  // coprime to kLongSpan: no two records share one

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

const char* eolText(GenEol eol) { return eol == GenEol::Lf ? "\n" : eol == GenEol::Cr ? "\r" : "\r\n"; }

// Buffered lines of GEDCOM text, written in the file's encoding (whole lines at a time, so
// no character is ever cut between two writes).
class GenText {
 public:
  GenText(FILE* out, const GenOptions& options)
      : out_(out), eol_(eolText(options.eol)), long_(options.xrefs == GenXrefStyle::Long) {
    buffer_.reserve(kFlushAt + 4096);
    if (options.encoding != GenEncoding::Utf8) {
      // The names with a fixed byte order make iconv add no mark of its own. If opening fails,
      // utf16_ holds the value that means no converter, and finish() will return false.
      utf16_ = iconv_open(options.encoding == GenEncoding::Utf16Le ? "UTF-16LE" : "UTF-16BE", "UTF-8");
      if (utf16_ == reinterpret_cast<iconv_t>(-1)) ok_ = false;
    }
    // Put in as UTF-8 even for UTF-16 files: the first flush converts it along with the text, to
    // FF FE or FE FF.
    if (options.bom) buffer_ += "\xEF\xBB\xBF";
  }
  // Closes the converter only: out_ belongs to the caller, and text not yet flushed is lost
  // without finish().
  ~GenText() {
    if (utf16_ != reinterpret_cast<iconv_t>(-1)) iconv_close(utf16_);
  }
  // Starts a line of the given level.
  GenText& at(int level) {
    buffer_ += char('0' + level);
    buffer_ += ' ';
    return *this;
  }
  GenText& put(std::string_view text) {
    buffer_ += text;
    return *this;
  }
  GenText& num(uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    buffer_.append(digits, end);
    return *this;
  }
  // The cross-reference of record number (0-based) of the kind letter, between "@" signs.
  GenText& xref(char letter, uint32_t number) {
    buffer_ += '@';
    buffer_ += letter;
    // In the long form record 0 gets 100000000000 + 2654435761 = 102654435761. The result keeps 12
    // digits because the remainder is below kLongSpan, and the product fits 64 bits for any 32-bit
    // number.
    num(long_ ? kLongBase + (uint64_t(number) + 1) * kLongStep % kLongSpan : uint64_t(number) + 1);
    buffer_ += '@';
    return *this;
  }
  // A line of level, tag and a pointer to record number of the kind letter.
  void pointer(int level, std::string_view tag, char letter, uint32_t number) {
    at(level).put(tag).put(" ").xref(letter, number).end();
  }
  // Ends the line.
  void end() {
    buffer_ += eol_;
    if (buffer_.size() >= kFlushAt) flush();
  }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  // Runs only between lines, so iconv gets complete characters. The buffer is emptied even after a
  // failure, which keeps memory bounded, and ok_ never goes back to true.
  void flush() {
    if (ok_ && utf16_ != reinterpret_cast<iconv_t>(-1)) toUtf16();
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) ok_ = false;
    buffer_.clear();
  }
  // The buffer's UTF-8 as UTF-16 (the byte-order mark included).
  void toUtf16() {
    // Room enough for any text: an ASCII byte becomes two bytes of UTF-16, and longer UTF-8
    // sequences do not grow. The unused tail is cut off below.
    std::string wide(buffer_.size() * 2 + 4, '\0');
    char* in = buffer_.data();
    char* out = wide.data();
    size_t inLeft = buffer_.size(), outLeft = wide.size();
    if (iconv(utf16_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) ok_ = false;
    wide.resize(wide.size() - outLeft);
    buffer_.swap(wide);
  }
  FILE* out_;
  iconv_t utf16_ = reinterpret_cast<iconv_t>(-1);
  std::string buffer_;
  const char* eol_;
  bool long_;
  bool ok_ = true;
};

class GedcomWriter {
 public:
  // The seed is altered so that this stream differs from the one that built the population from
  // options.seed. population and options are held by reference and must outlive the writer.
  GedcomWriter(const GenPopulation& population, const GenOptions& options, FILE* out)
      : p_(population), options_(options), text_(out, options), random_(options.seed ^ 0x5EEDC0DEull) {}

  bool write() {
    header();
    for (uint32_t i = 0; i < p_.persons.size(); ++i) individual(i);
    for (uint32_t f = 0; f < p_.families.size(); ++f) family(f);
    for (const GenTree& t : p_.trees)
      for (uint32_t s = 0; s < t.sources; ++s) source(t, t.firstSource + s);
    for (const GenTree& t : p_.trees)
      for (uint32_t n = 0; n < t.notes; ++n) note(t.firstNote + n);
    text_.at(0).put("TRLR").end();
    return text_.finish();
  }

 private:
  void header() {
    text_.at(0).put("HEAD").end();
    text_.at(1).put("SOUR STIRPEX_GEN").end();
    text_.at(2).put("VERS 1.0").end();
    text_.at(2).put("NAME Stirpex test file generator").end();
    text_.at(1).put("DEST ANY").end();
    // A fixed date and time, since the clock would make the bytes differ between runs.
    text_.at(1).put("DATE 1 JAN 2024").end();
    text_.at(2).put("TIME 12:00:00").end();
    text_.pointer(1, "SUBM", 'U', 0);
    text_.at(1).put("FILE generated.ged").end();
    text_.at(1).put("GEDC").end();
    text_.at(2).put("VERS 5.5.1").end();
    text_.at(2).put("FORM LINEAGE-LINKED").end();
    text_.at(1).put(options_.encoding == GenEncoding::Utf8 ? "CHAR UTF-8" : "CHAR UNICODE").end();
    text_.at(1).put("LANG English").end();
    text_.at(1).put("NOTE Generated from seed ").num(options_.seed).put(": ").num(p_.persons.size())
        .put(" individuals in ").num(p_.trees.size()).put(" trees.").end();
    text_.at(0).xref('U', 0).put(" SUBM").end();
    text_.at(1).put("NAME Stirpex Generator").end();
    text_.at(1).put("ADDR 1 Example Street").end();
    text_.at(2).put("CONT Springfield").end();
    // GEDCOM doubles an @ in text, to tell it from a cross-reference.
    text_.at(1).put("EMAIL generator@@example.org").end();
  }

  // Year of birth: the tree's first generation about 27 years a generation before 1990.
  int birthYear(uint32_t i) const {
    const GenPerson& q = p_.persons[i];
    // With 3 generations base is 1990 - 81 = 1909: generation 0 is born in 1909 to 1917,
    // generation 2 in 1963 to 1971. Hashing seed and number gives family() the same year that
    // individual() wrote.
    int base = 1990 - kYearsPerGeneration * p_.trees[q.tree].generations;
    return base + kYearsPerGeneration * q.generation + int(GenRandom::mix(options_.seed + i) % 9);
  }

  void date(int level, int year) {
    text_.at(level).put("DATE ");
    uint32_t form = random_.below(100);
    if (form < 15) {
      text_.put("ABT ").num(year).end();
    } else if (form < 25) {
      text_.num(year).end();
    } else if (form < 30) {
      text_.put(kMonths[random_.below(12)]).put(" ").num(year).end();
    } else {
      if (form < 38) text_.put("BEF ");
      text_.num(1 + random_.below(28)).put(" ").put(kMonths[random_.below(12)]).put(" ").num(year).end();
    }
  }

  void place(int level, uint32_t perMille) {
    if (random_.chance(perMille)) text_.at(level).put("PLAC ").put(genPlace(random_.below(genPlaces()))).end();
  }

  // A long text over a first line and CONC and CONT lines under it at level.
  void longText(int level) {
    std::string_view first = genSentence(random_.below(genSentences()));
    // A sentence of 50 bytes is cut somewhere from 10 to 39. It needs at least 20 bytes, or the
    // subtraction wraps, and since cut counts bytes, a multi-byte character there could be split.
    // CONC joins without a space; CONT starts a new line.
    size_t cut = 10 + random_.below(uint32_t(first.size() - 20));
    text_.put(first.substr(0, cut)).end();
    text_.at(level).put("CONC ").put(first.substr(cut)).end();
    text_.at(level).put("CONT ").put(genSentence(random_.below(genSentences()))).end();
  }

  void individual(uint32_t i) {
    const GenPerson& q = p_.persons[i];
    const GenTree& t = p_.trees[q.tree];
    const char* given = genGivenName(q.sex, q.given);
    const char* surname = genSurname(q.surname);
    text_.at(0).xref('I', i).put(" INDI").end();
    text_.at(1).put("NAME ").put(given).put(" /").put(surname).put("/").end();
    text_.at(2).put("GIVN ").put(given).end();
    text_.at(2).put("SURN ").put(surname).end();
    text_.at(1).put("SEX ").put(q.sex == 'F' ? "F" : "M").end();
    int born = birthYear(i);
    text_.at(1).put("BIRT").end();
    date(2, born);
    place(2, 900);
    if (random_.chance(300)) {
      text_.pointer(2, "SOUR", 'S', t.firstSource + random_.below(t.sources));
      text_.at(3).put("PAGE p. ").num(1 + random_.below(400)).end();
    }
    // Death comes 1 to 90 years after birth; one later than kLastYear is left out, as for someone
    // still living.
    int died = born + 1 + int(random_.below(90));
    if (died <= kLastYear) {
      text_.at(1).put("DEAT").end();
      date(2, died);
      place(2, 700);
    }
    if (t.notes) {
      // Spreads the notes evenly, one holder each: 250 persons and 2 notes give a spacing of 125
      // and holders at j = 62 and 187. The last test is for leftover persons: with 9998 persons,
      // 99 notes and a spacing of 100, j = 9950 would otherwise point past the tree's notes.
      uint32_t spacing = t.persons / t.notes, j = i - t.firstPerson;
      if (j % spacing == spacing / 2 && j / spacing < t.notes) text_.pointer(1, "NOTE", 'N', t.firstNote + j / spacing);
    }
    if (random_.chance(40)) {
      text_.at(1).put("NOTE ");
      longText(2);
    }
    if (q.famc != kGenNone) text_.pointer(1, "FAMC", 'F', q.famc);
    for (uint32_t f : q.fams)
      if (f != kGenNone) text_.pointer(1, "FAMS", 'F', f);
  }

  void family(uint32_t f) {
    const GenFamily& fam = p_.families[f];
    text_.at(0).xref('F', f).put(" FAM").end();
    text_.pointer(1, "HUSB", 'I', fam.husband);
    text_.pointer(1, "WIFE", 'I', fam.wife);
    text_.at(1).put("MARR").end();
    // Marriage falls 18 to 23 years after the younger spouse's birth: for births in 1936 and 1940,
    // in 1958 to 1963.
    int year = std::max(birthYear(fam.husband), birthYear(fam.wife)) + 18 +
               int(GenRandom::mix(options_.seed ^ (uint64_t(f) << 32)) % 6);
    date(2, std::min(year, kLastYear));
    place(2, 800);
    for (uint32_t k = 0; k < fam.children; ++k) text_.pointer(1, "CHIL", 'I', p_.children[fam.firstChild + k]);
  }

  void source(const GenTree& t, uint32_t s) {
    const char* kind = genSourceKind(random_.below(genSourceKinds()));
    std::string_view where = genPlace(random_.below(genPlaces()));
    int from = 1990 - kYearsPerGeneration * t.generations + int(random_.below(200));
    text_.at(0).xref('S', s).put(" SOUR").end();
    // The title takes the place up to its first comma; without a comma find gives npos and substr
    // keeps it whole.
    text_.at(1).put("TITL ").put(kind).put(", ").put(where.substr(0, where.find(','))).put(", ").num(from)
        .put("-").num(from + 50).end();
    text_.at(1).put("AUTH ").put(genSurname(random_.below(genSurnames()))).put(" family archive").end();
    text_.at(1).put("PUBL Transcribed from the originals").end();
    text_.at(2).put("CONT held at ").put(where).end();
  }

  void note(uint32_t n) {
    text_.at(0).xref('N', n).put(" NOTE ");
    longText(1);
  }

  const GenPopulation& p_;
  const GenOptions& options_;
  GenText text_;
  GenRandom random_;
};

}  // namespace

bool genWriteGedcom(const GenPopulation& population, const GenOptions& options, FILE* out) {
  return GedcomWriter(population, options, out).write();
}

}  // namespace stirpex::gen
