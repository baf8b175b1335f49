#include "core/reader.h"

#include <algorithm>
#include <climits>

#include "core/errors.h"
#include "core/line_scan.h"
#include "core/node.h"
#include "core/text.h"

namespace stirpex::core {

namespace {

constexpr int kCtrlZ = 26;
constexpr int16_t kLevelFull = -99;  // readLevel: the buffer filled inside the digits
constexpr int16_t kMaxLevel = 32767;  // levels saturate here instead of wrapping negative
constexpr int kMaxXrefLength = 15;
constexpr int kMaxTagLength = 31;

inline bool isDigit(int c) { return isLevelDigit(c); }
inline bool outsidePrintable(int c) { return c < 32 || c > 127; }

// One line being copied into the record buffer. start is the buffer's first
// byte; free_bytes never exceeds the bytes from pos to the end.
struct Lexer {
  Reporter& reporter;  // where the line's warnings go
  FILE* stream;
  char* start;
  char** pos;
  int32_t* free_bytes;
  int16_t* status;

  int get() { return getc_unlocked(stream); }
  void unget(int c) {
    if (c != EOF) ungetc(c, stream);
  }
  // Takes a free byte for c and copies it; false (nothing copied) when that leaves none.
  bool put(int c) {
    if (--*free_bytes <= 0) {
      *free_bytes = 0;
      return false;
    }
    *(*pos)++ = static_cast<char>(c);
    return true;
  }
  // Raises numbered error code: a fatal one is thrown, a warning said.
  void raise(int16_t code) { raiseError(reporter, code); }
  // Stores a NUL at the write position without taking the byte.
  void terminate() {
    if (*free_bytes > 0) **pos = '\0';
  }
};

// Passes white space, NUL and Ctrl-Z up to the next digit or the end (error 206 for
// anything else) and gives that byte back; true at the end of the stream.
bool skipToNextLevel(Lexer& lx) {
  int c = lx.get();
  while (c != EOF && !isDigit(c)) {
    if (!isSpace(static_cast<unsigned char>(c)) && c != '\0' && c != kCtrlZ) lx.raise(206);
    c = lx.get();
  }
  lx.unget(c);
  return c == EOF;
}

// Reads the next line's level digits into the buffer; a level not above previous
// belongs to the next record and is given back to the stream.
int16_t readLevel(Lexer& lx, int16_t previous) {
  FILE* f = lx.stream;
  long mark = std::ftell(f);
  if (ferror_unlocked(f)) lx.raise(100);
  int c = lx.get();
  while (c != EOF && !isDigit(c)) {
    if (!isSpace(static_cast<unsigned char>(c)) && c != kCtrlZ) lx.raise(206);
    c = lx.get();
  }
  if (ferror_unlocked(f)) lx.raise(101);
  char* firstDigit = *lx.pos;
  int level = 0;
  bool digits = false;
  while (isDigit(c)) {
    if (*lx.free_bytes <= 0) break;
    *(*lx.pos)++ = static_cast<char>(c);
    digits = true;
    if (--*lx.free_bytes <= 0) {
      *lx.status = GED_READ_FULL;
      return kLevelFull;
    }
    level = addLevelDigit(level, c, kMaxLevel);
    c = lx.get();
    if (ferror_unlocked(f)) lx.raise(102);
  }
  lx.unget(c);
  bool atEnd = c == EOF;
  if (digits && level <= previous) {
    if (std::fseek(f, mark, SEEK_SET) != 0 || ferror_unlocked(f)) lx.raise(108);
    while (*lx.pos > firstDigit) {
      *--*lx.pos = '\0';
      ++*lx.free_bytes;
    }
    if (*lx.pos > lx.start) --*lx.pos;
    atEnd = false;
  }
  if (atEnd) lx.terminate();
  *lx.status = atEnd ? GED_READ_END : GED_READ_MORE;
  if (*lx.free_bytes <= 0)
    *lx.status = GED_READ_FULL;
  else if (!digits)
    *lx.status = GED_READ_NONE;
  return static_cast<int16_t>(level);
}

enum class Field { Xref, Tag, Value };

// Where the copy of a line stands: its field, the bytes counted in that field,
// and whether the buffer filled.
struct LineState {
  Field field = Field::Tag;
  int count = 0;
  bool full = false;
};

// Copies the blanks and tabs at c; returns the byte after them.
int copyBlanks(Lexer& lx, int c, int16_t readError, LineState& st) {
  while (isFieldBlank(c)) {
    if (!lx.put(c)) {
      st.full = true;
      break;
    }
    c = lx.get();
    if (ferror_unlocked(lx.stream)) lx.raise(readError);
  }
  return c;
}

// Reads the first byte after the level, copies the blanks after it and an
// opening "@"; returns the byte to go on with.
int beginLine(Lexer& lx, LineState& st) {
  int c = lx.get();
  if (ferror_unlocked(lx.stream)) lx.raise(103);
  c = copyBlanks(lx, c, 104, st);
  if (st.full || c != XREF_MARK) return c;
  if (!lx.put(c)) {
    st.full = true;
    return c;
  }
  st.field = Field::Xref;
  c = lx.get();
  if (ferror_unlocked(lx.stream)) lx.raise(105);
  return c;
}

enum class Step { Copy, End, CloseXref };

// What the copy does with byte c in the current field; raises the field's errors.
Step checkByte(Lexer& lx, LineState& st, int c) {
  switch (st.field) {
    case Field::Xref:
      if (c == XREF_MARK) return Step::CloseXref;
      if (isLineEnd(c)) return Step::End;
      ++st.count;
      if (outsidePrintable(c)) lx.raise(201);
      if (st.count > kMaxXrefLength) lx.raise(202);
      return Step::Copy;
    case Field::Tag:
      if (isSpace(static_cast<unsigned char>(c))) {
        st.field = Field::Value;
        return Step::Copy;
      }
      ++st.count;
      if (outsidePrintable(c)) lx.raise(203);
      if (st.count > kMaxTagLength) lx.raise(204);
      return Step::Copy;
    case Field::Value:
      break;
  }
  return Step::Copy;
}

// Copies the line from c up to and including its line end (the end of the
// stream, or the buffer filling, ends it too).
void copyLineBody(Lexer& lx, LineState& st, int c) {
  while (!st.full && c != EOF) {
    if (--*lx.free_bytes <= 0) {  // the last byte stays free for the NUL
      *lx.free_bytes = 0;
      st.full = true;
      return;
    }
    Step step = checkByte(lx, st, c);
    if (step == Step::End) return;
    *(*lx.pos)++ = static_cast<char>(c);
    if (step == Step::CloseXref) {
      c = lx.get();
      if (ferror_unlocked(lx.stream)) lx.raise(106);
      c = copyBlanks(lx, c, 106, st);
      st.field = Field::Tag;
      st.count = 0;
      continue;
    }
    if (isLineEnd(c)) return;
    c = lx.get();
    if (ferror_unlocked(lx.stream)) lx.raise(107);
  }
}

// Copies the rest of a line after its level digits and passes on to the next level.
void readLine(Lexer& lx) {
  char* lineStart = *lx.pos;
  LineState st;
  copyLineBody(lx, st, beginLine(lx, st));
  if (st.field == Field::Xref && !st.full) lx.raise(205);
  bool atEnd = st.full ? false : skipToNextLevel(lx);
  *lx.status = atEnd ? GED_READ_END : GED_READ_MORE;
  if (*lx.free_bytes <= 0 || st.full)
    *lx.status = GED_READ_FULL;
  else if (*lx.pos - lineStart <= 1)
    *lx.status = GED_READ_NONE;
  lx.terminate();
}

// Reads a level number from the buffer: non-digits passed up to a NUL, then the digits.
int readBufferLevel(char*& p) {
  while (*p && !isAsciiDigit(static_cast<unsigned char>(*p))) ++p;
  int level = 0;
  while (isAsciiDigit(static_cast<unsigned char>(*p))) {
    level = addLevelDigit(level, *p++, kMaxLevel);
  }
  return level;
}

// Takes the line text after the level: blanks passed, ended at CR, LF or NUL.
char* takeBufferText(char*& p) {
  while (isFieldBlank(*p)) ++p;
  char* text = p;
  while (*p && !isLineEnd(static_cast<unsigned char>(*p))) ++p;
  if (*p) *p++ = '\0';
  return text;
}

}  // namespace

void lexRecord(FILE* stream, char* buffer, int32_t buffer_size, int16_t* status,
                    Reporter& reporter) {
  if (!buffer || buffer_size <= 0) {
    *status = GED_READ_FULL;
    return;
  }
  char* pos = buffer;
  int32_t freeBytes = buffer_size;
  Lexer lx{reporter, stream, buffer, &pos, &freeBytes, status};
  int16_t first = readLevel(lx, -1);
  if (*status != GED_READ_FULL) readLine(lx);
  int16_t lastKept = first;
  while (*status != GED_READ_FULL && *status != GED_READ_END) {
    char* noted = pos;
    int16_t level = readLevel(lx, first);
    if (level <= first || *status == GED_READ_FULL) break;
    readLine(lx);
    if (level > lastKept + 1)
      pos = noted;  // a level jump: the next line overwrites this one
    else
      lastKept = level;
  }
  if (freeBytes <= 0) {
    *status = GED_READ_FULL;
    buffer[buffer_size - 1] = '\0';
    return;
  }
  if (*pos != '\0') *pos++ = '\0';
}

GedNode* parseRecord(Arena& arena, char* buffer) {
  char* p = buffer;
  int rootLevel = readBufferLevel(p);
  GedNode* root = newNode(arena, takeBufferText(p), nullptr, nullptr);
  GedNode* current = root;
  int currentLevel = rootLevel;
  for (;;) {
    int level = readBufferLevel(p);
    if (level <= rootLevel) return root;
    GedNode* node = newNode(arena, takeBufferText(p), nullptr, nullptr);
    if (level == currentLevel + 1) {
      addChildren(current, node, -1);
    } else if (level > currentLevel + 1) {
      return nullptr;
    } else {
      for (int up = currentLevel - level; up > 0; --up) current = current->parent;
      insertSiblings(current, node, -1);
    }
    current = node;
    currentLevel = level;
  }
}

namespace {

// Reads the record into buffer (null: none could be had) and builds its tree; 304 when
// there is no record.
GedNode* readInto(Arena& arena, FILE* stream, int16_t* status, char* buffer,
                  int32_t buffer_size, Reporter& reporter) {
  GedNode* root = nullptr;
  if (buffer) {
    lexRecord(stream, buffer, buffer_size, status, reporter);
    if (*status != GED_READ_FULL) root = parseRecord(arena, buffer);
  } else {
    *status = GED_READ_FULL;
  }
  if (root && *status != GED_READ_FULL) return root;
  raiseError(reporter, 304);
  return nullptr;
}

// Reads bytes up to the next CR or LF (or the end); the byte that stopped it.
int passLine(FILE* f, int64_t* bytes) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && !isLineEnd(c)) ++*bytes;
  if (c != EOF) ++*bytes;
  return c;
}

// Passes the bytes before the next level number and reads it (-1 at the end of the stream).
int nextLevel(FILE* f, int64_t* bytes) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && !isDigit(c)) ++*bytes;
  if (c == EOF) return -1;
  int level = 0;
  for (; isDigit(c); c = getc_unlocked(f)) {
    ++*bytes;
    level = addLevelDigit(level, c, kMaxLevel);
  }
  if (c != EOF) ungetc(c, f);
  return level;
}

// Bytes that the record at the stream's position can take in a record buffer: every byte
// up to the level number of the next line of its level or above, and room for the NUL.
// The position is kept; -1 when the stream cannot be set back.
int64_t recordExtent(FILE* f) {
  long start = std::ftell(f);
  if (start < 0) return -1;
  int64_t bytes = 0;
  int first = nextLevel(f, &bytes);
  for (int c = first < 0 ? EOF : passLine(f, &bytes); c != EOF; c = passLine(f, &bytes)) {
    int64_t before = bytes;
    int level = nextLevel(f, &bytes);
    if (level < 0 || level <= first) {
      bytes = before;
      break;
    }
  }
  std::clearerr(f);
  if (std::fseek(f, start, SEEK_SET) != 0) return -1;
  return bytes + 8;
}

}  // namespace

GedNode* readRecord(Arena& arena, FILE* stream, int16_t* status, int32_t buffer_size,
                         Reporter& reporter) {
  char* buffer = nullptr;
  if (buffer_size > 0) buffer = static_cast<char*>(arena.allocate(static_cast<size_t>(buffer_size)));
  return readInto(arena, stream, status, buffer, buffer_size, reporter);
}

GedNode* readRecordWhole(Arena& arena, FILE* stream, int16_t* status, int32_t buffer_size,
                               Reporter& reporter) {
  int64_t size = std::max<int64_t>(buffer_size, recordExtent(stream));
  char* buffer = nullptr;
  if (size > 0 && size <= INT32_MAX) buffer = static_cast<char*>(arena.allocate(static_cast<size_t>(size)));
  return readInto(arena, stream, status, buffer, static_cast<int32_t>(size), reporter);
}

}  // namespace stirpex::core
