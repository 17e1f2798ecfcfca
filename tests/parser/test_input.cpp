// The input stream: header check, white space and comments, put-back, line
// counting and every token reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/input.h"
#include "parser/node.h"
#include "tests/parser/support_messages.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::readError;

// An input reading the text from memory, with the text kept alive.
struct TextInput {
  // Declared before in, so it is built first and destroyed last: the pointer handed to setBuffer
  // stays valid for the whole life of in. The length is passed as well, so the bytes need no
  // terminator.
  std::string text;
  QvInput in;
  explicit TextInput(std::string t) : text(std::move(t)) { in.setBuffer(text.data(), text.size()); }
  // The raw characters left after the reads.
  std::string rest() {
    // Draining consumes the input up to its end, so a test calls this after its other reads. In
    // the exact profile it also stops at a byte 255.
    std::string r;
    char c;
    while (in.get(c)) r += c;
    return r;
  }
};

TEST(QvInputHeader, Check) {
  struct Row {
    const char* name;
    std::string text;
    int valid;
    int lineAfter;  // line after checkHeader and one white-space skip
  } rows[] = {
      {"plain", "#VRML V1.0 ascii\nSeparator {}", 1, 2},
      {"text after the header", "#VRML V1.0 ascii  made by hand\n", 1, 2},
      {"carriage return", "#VRML V1.0 ascii\r\nX", 1, 2},
      {"no newline", "#VRML V1.0 ascii", 1, 1},
      {"version 2", "#VRML V2.0 utf8\n", 0, 2},
      {"empty file", "", 0, 1},
      {"no hash", "VRML V1.0 ascii\n", 0, 1},
      {"too short", "#VRML V1.0\n", 0, 2},
      {"long header line", "#VRML V1.0 ascii" + std::string(400, 'x') + "\nCube", 1, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TextInput t(r.text);
    parsertest::MessageLog log;
    EXPECT_EQ(t.in.checkHeader(), r.valid);
    // After this skip the count is the same whichever of the two calls took the newline, including
    // the "\r\n" pair, which counts as one line.
    t.in.skipWhiteSpace();
    EXPECT_EQ(log.errorText(),
              r.valid ? "" : readError("File does not have a valid header string", r.lineAfter));
    EXPECT_EQ(t.in.getLineNumber(), r.lineAfter);
    // A refused header leaves the version at 0, so the version also tells whether a header was
    // accepted.
    EXPECT_EQ(t.in.getVersion(), r.valid ? 1.0f : 0.0f);
  }
  // The prefix decides: a character directly after "ascii" does no harm, but one missing letter
  // gives 0.
  EXPECT_EQ(QvInput::isASCIIHeader("#VRML V1.0 asciiZ"), 1.0f);
  EXPECT_EQ(QvInput::isASCIIHeader("#VRML V1.0 ascii"), 1.0f);
  EXPECT_EQ(QvInput::isASCIIHeader("#VRML V1.0 asci"), 0.0f);
}

// Headers in the lenient profile: VRML 1.0 with anything after it, Open
// Inventor 2.0/2.1 ASCII with a warning; other formats fail with one
// message that names them. The exact profile keeps its one message.
TEST(QvInputHeader, ByProfile) {
  const std::string invalid = "File does not have a valid header string";
  auto other = [](const char* what) {
    return std::string("The file is ") + what + ", not VRML 1.0: this reader reads VRML 1.0 only";
  };
  struct Row {
    const char* name;
    std::string text;
    int lenient;
    int valid;
    std::string error;    // message text, empty for none
    std::string warning;  // message text, empty for none
    int line;             // line of the message
  } rows[] = {
      {"vrml 1.0 with a suffix", "#VRML V1.0 ascii TEMPLATE\nX", 1, 1, "", "", 0},
      {"inventor 2.1", "#Inventor V2.1 ascii\nSeparator {}", 1, 1, "",
       "Open Inventor V2.1 ascii header: read as VRML 1.0", 2},
      {"inventor 2.0", "#Inventor V2.0 ascii\n", 1, 1, "",
       "Open Inventor V2.0 ascii header: read as VRML 1.0", 2},
      {"inventor 2.1, exact", "#Inventor V2.1 ascii\n", 0, 0, invalid, "", 2},
      {"vrml 2.0", "#VRML V2.0 utf8\nShape {}", 1, 0, other("VRML 2.0 (VRML97)"), "", 2},
      {"vrml 2.0, exact", "#VRML V2.0 utf8\n", 0, 0, invalid, "", 2},
      {"x3d classic", "#X3D V3.0 utf8\n", 1, 0, other("X3D (classic VRML encoding)"), "", 2},
      {"x3d xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE X3D>\n<X3D>", 1, 0,
       other("X3D (XML encoding)"), "", 2},
      {"other xml", "<?xml version=\"1.0\"?>\n<svg/>", 1, 0, other("XML"), "", 2},
      {"binary inventor", "#Inventor V2.1 binary\n\x01\x02", 1, 0, other("binary Open Inventor"),
       "", 2},
      {"broken vrml 1.0", "#VRML V1.0 binary\n", 1, 0, invalid, "", 2},
      {"byte order mark", "\xEF\xBB\xBF#VRML V1.0 ascii\n", 1, 1, "",
       "Byte order mark before the header ignored", 1},
      {"byte order mark, exact", "\xEF\xBB\xBF#VRML V1.0 ascii\n", 0, 0, invalid, "", 1},
      {"no header", "Separator {}", 1, 0, invalid, "", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TextInput t(r.text);
    // The profile has to be set before checkHeader, because it decides both which headers pass and
    // which message a refused one gets.
    t.in.setLenient(r.lenient);
    parsertest::MessageLog log;
    EXPECT_EQ(t.in.checkHeader(), r.valid);
    // An assertion on the exact count, so that a missing message cannot pass unnoticed: the loop
    // below would simply have nothing to compare.
    ASSERT_EQ(log.all().size(), (r.error.empty() ? 0u : 1u) + (r.warning.empty() ? 0u : 1u));
    for (const parsertest::Message& m : log.all()) {
      // The severity picks the expected text. An error in a row that expects only a warning is
      // compared with the empty r.error and fails, so the count above together with this line pins
      // the kind of message too.
      EXPECT_EQ(m.text, m.severity == ZEL_VRML_ERROR ? r.error : r.warning);
      EXPECT_EQ(m.line, r.line);
    }
  }
}

// The header line is 416 characters long. Were any of it left unread, the identifier read below
// would return a run of x instead of "Cube".
TEST(QvInputHeader, LongHeaderLineRestIsSkipped) {
  TextInput t("#VRML V1.0 ascii" + std::string(400, 'x') + "\nCube");
  ASSERT_EQ(t.in.checkHeader(), 1);
  QvName n;
  t.in.read(n, 1);
  EXPECT_STREQ(n.getString(), "Cube");
}

TEST(QvInputChars, CommentsWhiteSpaceAndEnd) {
  TextInput t(" # first\n\t# second\r\n  x # last line without newline");
  char c = 0;
  EXPECT_EQ(t.in.read(c), 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(t.in.getLineNumber(), 3);
  // Created only now, so the log holds just the messages of the second read.
  parsertest::MessageLog log;
  EXPECT_EQ(t.in.read(c), 0);
  EXPECT_EQ(log.errorText(), readError("EOF reached before end of comment", 3));
  // A failed character read still writes to its argument: it stores the end marker, not the old
  // 'x'.
  EXPECT_EQ(c, QvInput::kEndMarker);
  EXPECT_EQ(t.in.eof(), 1);
  EXPECT_EQ(t.in.get(c), 0);  // stays at the end
}

// The byte 255: in the exact profile the data ends where it is met; in the
// lenient profile it is an ordinary character, put back like any other.
TEST(QvInputChars, Byte255ByProfile) {
  // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would be
  // one escape and not a 255 followed by b.
  TextInput exact(std::string("a\xff") + "b");
  char c;
  EXPECT_EQ(exact.in.get(c), 1);
  EXPECT_EQ(exact.in.get(c), 0);
  EXPECT_EQ(c, QvInput::kEndMarker);
  EXPECT_EQ(exact.in.eof(), 1);
  exact.in.putBack(c);            // ignored
  EXPECT_EQ(exact.in.get(c), 0);  // the rest is never read

  TextInput lenient(std::string("a\xff") + "b");
  lenient.in.setLenient(1);
  EXPECT_EQ(lenient.in.get(c), 1);
  EXPECT_EQ(lenient.in.get(c), 1);
  EXPECT_EQ(c, '\xff');
  lenient.in.putBack(c);
  EXPECT_EQ(lenient.in.get(c), 1);
  EXPECT_EQ(c, '\xff');
  EXPECT_EQ(lenient.rest(), "b");
  EXPECT_EQ(lenient.in.eof(), 1);
}

// Each reader meeting a 255, in both profiles: the exact one sees the end of
// data (a token read so far ends there and nothing after it is read), the
// lenient one an ordinary character.
TEST(QvInputChars, Byte255InEveryReader) {
  // Selects the overload of read that the switch below calls, so that one table can cover all the
  // token types.
  enum Reader { kReal, kLong, kUnsigned, kIdentifier, kString, kChar };
  struct Row {
    const char* name;
    std::string text;
    Reader reader;
    int lenient;
    int ok;
    std::string value;  // the value read, as text
    std::string rest;
  } rows[] = {
      {"real, exact", "1\xff.5 7", kReal, 0, 1, "1", ""},
      {"real, lenient", "1\xff.5 7", kReal, 1, 1, "1", "\xff.5 7"},
      {"integer, exact",
       "1\xff"
       "2",
       kLong, 0, 1, "1", ""},
      {"integer first, exact",
       "\xff"
       "5",
       kLong, 0, 0, "", ""},
      {"integer first, lenient",
       "\xff"
       "5",
       kLong, 1, 0, "",
       "\xff"
       "5"},
      {"unsigned first, exact",
       "\xff"
       "5",
       kUnsigned, 0, 0, "", ""},
      {"between tokens, exact", "  \xff width 2", kIdentifier, 0, 1, "", ""},
      {"between tokens, lenient", "  \xff width 2", kIdentifier, 1, 1, "", "\xff width 2"},
      {"next character, exact", " \xff}", kChar, 0, 0, "", ""},
      {"next character, lenient", " \xff}", kChar, 1, 1, "\xff", "}"},
      {"quoted string, exact",
       "\"ab\xff"
       "cd\" x",
       kString, 0, 1, "ab", ""},
      {"quoted string, lenient",
       "\"ab\xff"
       "cd\" x",
       kString, 1, 1,
       "ab\xff"
       "cd",
       " x"},
      {"unquoted string, lenient", "caf\xe9\xff x", kString, 1, 1, "caf\xe9\xff", " x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TextInput t(r.text);
    t.in.setLenient(r.lenient);
    std::string value;
    int ok = 0;
    switch (r.reader) {
      case kReal: {
        double d = 0;
        ok = t.in.read(d);
        // The cast gives "1" where std::to_string of the double would give "1.000000". On failure
        // value stays empty, as the failing rows expect.
        if (ok) value = std::to_string(static_cast<int>(d));
        break;
      }
      case kLong: {
        long l = 0;
        ok = t.in.read(l);
        if (ok) value = std::to_string(l);
        break;
      }
      case kUnsigned: {
        unsigned long u = 0;
        ok = t.in.read(u);
        if (ok) value = std::to_string(u);
        break;
      }
      case kIdentifier: {
        QvName n;
        ok = t.in.read(n, 1);
        // Taken without looking at ok, because an identifier read returns 1 even when it finds no
        // identifier. The empty name is the only sign of that.
        value = n.getString();
        break;
      }
      case kString: {
        QvString s;
        ok = t.in.read(s);
        value = s.getString();
        break;
      }
      case kChar: {
        char c = 0;
        ok = t.in.read(c);
        if (ok) value = std::string(1, c);
        break;
      }
    }
    EXPECT_EQ(ok, r.ok);
    EXPECT_EQ(value, r.value);
    // Shows where each reader stopped. For "1\xff.5 7" both profiles read 1, but the exact one has
    // nothing left while the lenient one still holds "\xff.5 7".
    EXPECT_EQ(t.rest(), r.rest);
  }
}

// A word that was put back is read again before the rest of the text. Reading the character skips
// the blank before the brace, and putBack returns only the brace, so the remainder is "{ }"
// without that blank.
TEST(QvInputChars, PutBackWordAndCharacter) {
  TextInput t("Material { }");
  QvName word;
  t.in.read(word, 1);
  EXPECT_TRUE(word == "Material");
  t.in.putBack(word.getString());
  QvName again;
  t.in.read(again, 1);
  EXPECT_EQ(again, word);
  char c;
  t.in.read(c);
  t.in.putBack(c);
  EXPECT_EQ(t.rest(), "{ }");
}

TEST(QvInputChars, BlocksAcrossAStream) {
  // More than one 65536-byte block read through a FILE*.
  std::string text(QvInput::kBlockSize - 2, ' ');
  // The blanks stop two bytes short of the block size, so "wo" ends the first block and "rd1"
  // begins the second. The reader has to join the two parts into one word.
  text += "word1 word2";
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  // Needed between writing and reading the same FILE*, and it moves the position from the end of
  // the text back to its start.
  rewind(f);
  QvInput in;
  in.setFilePointer(f);
  QvName a, b;
  in.read(a, 1);
  in.read(b, 1);
  EXPECT_TRUE(a == "word1");
  EXPECT_TRUE(b == "word2");
  fclose(f);
}

TEST(QvInputChars, WhiteSpaceAndCommentsAcrossBlocks) {
  // White space and a comment cut by the block boundary of a stream.
  std::string text(QvInput::kBlockSize - 4, '\n');
  // Two blanks, the # and one more blank fill the last four bytes of the first block, so the
  // reader has to remember that it is inside a comment when it moves to the second.
  text += "  # comment across the boundary\n\n  x";
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  QvInput in;
  in.setFilePointer(f);
  char c = 0;
  EXPECT_EQ(in.read(c), 1);
  EXPECT_EQ(c, 'x');
  // Counting starts at 1. The leading newlines add kBlockSize - 4, the end of the comment adds one
  // and the empty line another, hence the + 3.
  EXPECT_EQ(in.getLineNumber(), QvInput::kBlockSize - 4 + 3);
  fclose(f);
}

// A backslash is dropped only directly before a quote. In the row with two backslashes the first
// is followed by a backslash and kept, the second turns the quote into text, and the string goes
// on to the last quote. Data that ends inside a quoted string still succeeds with what was read.
TEST(QvInputStrings, Table) {
  struct Row {
    const char* name;
    std::string text;
    int result;
    std::string value;
    std::string rest;
    int line;
  } rows[] = {
      {"unquoted", "  abc def", 1, "abc", " def", 1},
      {"ends at bracket", "abc]", 1, "abc", "]", 1},
      {"ends at comma", "abc,d", 1, "abc", ",d", 1},
      {"brace does not end", "abc}", 1, "abc}", "", 1},
      {"hash does not end", "a#b c", 1, "a#b", " c", 1},
      {"quoted", "\"two words\" x", 1, "two words", " x", 1},
      {"escaped quote", "\"a\\\"b\"", 1, "a\"b", "", 1},
      {"backslash kept", "\"a\\b\"", 1, "a\\b", "", 1},
      {"backslash before backslash", "\"a\\\\\"b\"", 1, "a\\\"b", "", 1},
      {"newlines counted", "\"l1\nl2\nl3\"", 1, "l1\nl2\nl3", "", 3},
      {"unterminated", "\"open to the end", 1, "open to the end", "", 1},
      {"nothing", "   ", 0, "", "", 1},
      {"empty quoted", "\"\"", 1, "", "", 1},
      {"long", "\"" + std::string(1000, 'L') + "\"", 1, std::string(1000, 'L'), "", 1},
      {"long unquoted", std::string(600, 'u') + " z", 1, std::string(600, 'u'), " z", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TextInput t(r.text);
    // Starts with a value so that the row of blanks proves something: that read returns 0 and yet
    // must leave the string empty, not "previous".
    QvString s("previous");
    EXPECT_EQ(t.in.read(s), r.result);
    EXPECT_EQ(std::string(s.getString()), r.value);
    EXPECT_EQ(t.rest(), r.rest);
    // Checked after rest() has drained the input, which is sound only because no row leaves a
    // newline in its rest. A new row that does would need the newlines counted in.
    EXPECT_EQ(t.in.getLineNumber(), r.line);
  }
}

// Reading an identifier returns 1 in every row, even at the end of the data, so callers have to
// test for an empty name. Of the 300 n's, 255 are kept and the other 45 are consumed and dropped:
// the rest is " x".
TEST(QvInputNames, Identifiers) {
  struct Row {
    const char* name;
    std::string text;
    std::string value;
    std::string rest;
  } rows[] = {
      {"identifier", " ab_9c{", "ab_9c", "{"},
      {"digit first", "9abc", "", "9abc"},
      {"brace", "}", "", "}"},
      {"dot ends", "my.name", "my", ".name"},
      {"256 characters cut to 255", std::string(300, 'n') + " x", std::string(255, 'n'), " x"},
      {"end of data", "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TextInput t(r.text);
    QvName n("x");
    EXPECT_EQ(t.in.read(n, 1), 1);
    EXPECT_EQ(std::string(n.getString()), r.value);
    EXPECT_EQ(t.rest(), r.rest);
  }
  // With 0 as the second argument the name is read like a string, so quotes and blanks are
  // accepted. Here the end of the data does give 0, unlike the identifier form above.
  TextInput s("\"a b\" c");
  QvName n;
  EXPECT_EQ(s.in.read(n, 0), 1);
  EXPECT_TRUE(n == "a b");
  TextInput none("");
  EXPECT_EQ(none.in.read(n, 0), 0);
}

// The prefix selects the base: 012 is octal 10 and 0x1F is 31, but only a lower-case x counts, so
// 0X10 reads as 0 and leaves "X10". The digits are taken before they are converted: 08 gives 0
// with the 8 consumed, and a bare "0x" fails with both characters gone.
TEST(QvInputNumbers, Integers) {
  struct Row {
    const char* text;
    int result;
    // Values beyond 32 bits stop at the 32-bit limits even where long is wider: 2147483648 reads
    // as 2147483647. The lowest value is written as -2147483647L - 1 because 2147483648 does not
    // fit a 32-bit long.
    long value;
    std::string rest;
  } rows[] = {
      {"0x1F", 1, 31, ""},
      {"-12", 1, -12, ""},
      {"+7", 1, 7, ""},
      {"012", 1, 10, ""},
      {"08", 1, 0, ""},
      {"0", 1, 0, ""},
      {"0X10", 1, 0, "X10"},
      {"- 5", 0, 0, " 5"},
      {"0x", 0, 0, ""},
      {"0xg", 0, 0, "g"},
      {"abc", 0, 0, "abc"},
      {"12abc", 1, 12, "abc"},
      {"-0x10", 1, -16, ""},
      {"1.5", 1, 1, ".5"},
      {"", 0, 0, ""},
      {"2147483647", 1, 2147483647L, ""},
      {"2147483648", 1, 2147483647L, ""},
      {"-2147483648", 1, -2147483647L - 1, ""},
      {"-99999999999999999999", 1, -2147483647L - 1, ""},
      {"0xFFFFFFFFFF", 1, 2147483647L, ""},
      {"123456789012345678901234567890123", 0, 0, ""},
  };
  // Each text alone (it ends the data) and followed by more text (it lies
  // inside a block): both ways take the same characters.
  for (const Row& r : rows) {
    for (const char* tail : {"", " ;"}) {
      if (r.text[0] == '\0' && tail[0] != '\0') continue;  // the skip would reach ';'
      SCOPED_TRACE(testing::Message() << r.text << " followed by \"" << tail << "\"");
      TextInput t(std::string(r.text) + tail);
      long v = 0;
      EXPECT_EQ(t.in.read(v), r.result);
      // The value is compared only after a successful read; the table makes no promise about v
      // after a failed one.
      if (r.result) {
        EXPECT_EQ(v, r.value);
      }
      EXPECT_EQ(t.rest(), r.rest + tail);
    }
  }
}

// An unsigned number takes no sign at all, so "+1" fails just as "-1" does. Values above
// 4294967295 stop there.
TEST(QvInputNumbers, UnsignedAndShort) {
  struct Row {
    const char* text;
    int result;
    unsigned long value;
  } rows[] = {
      {"0xFF0000", 1, 0xFF0000ul},
      {"4294967295", 1, 4294967295ul},
      {"4294967296", 1, 4294967295ul},
      {"-1", 0, 0},
      {"+1", 0, 0},
      {"017", 1, 15},
  };
  for (const Row& r : rows) {
    for (const char* tail : {"", " ;"}) {
      SCOPED_TRACE(testing::Message() << r.text << " followed by \"" << tail << "\"");
      TextInput t(std::string(r.text) + tail);
      unsigned long v = 0;
      EXPECT_EQ(t.in.read(v), r.result);
      if (r.result) {
        EXPECT_EQ(v, r.value);
      }
    }
  }
  // Short values keep their low 16 bits instead of stopping at a limit: 65537 is 0x10001 and gives
  // 1, and 70000 gives 70000 - 65536 = 4464.
  TextInput s("65537 -1 70000");
  short a = 0, b = 0;
  unsigned short c = 0;
  EXPECT_EQ(s.in.read(a), 1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(s.in.read(b), 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(s.in.read(c), 1);
  EXPECT_EQ(c, 70000 & 0xFFFF);
}

// An exponent without digits fails the whole number and its characters are lost: "1e" leaves
// nothing. Text that cannot start a number, such as "e3", is left in place. Values too large or
// too small for a double still succeed, with whatever atof gives for them.
TEST(QvInputNumbers, Reals) {
  struct Row {
    const char* text;
    int result;
    std::string rest;
  } rows[] = {
      {"5", 1, ""},       {"-5", 1, ""},           {"+5", 1, ""},       {"5.", 1, ""},
      {".5", 1, ""},      {"-.5", 1, ""},          {"1e3", 1, ""},      {"1.5E-3", 1, ""},
      {"0.1", 1, ""},     {"3.4028236e38", 1, ""}, {"1e400", 1, ""},    {"-1e400", 1, ""},
      {"1e-400", 1, ""},  {"4.9e-324", 1, ""},     {"2.5e-310", 1, ""}, {"007.25", 1, ""},
      {"1,2", 1, ",2"},   {"1e", 0, ""},           {"1e+", 0, ""},      {".", 0, ""},
      {"-", 0, ""},       {"e3", 0, "e3"},         {"- 5", 0, " 5"},    {"1.2.3", 1, ".3"},
      {"0x10", 1, "x10"},
  };
  for (const Row& r : rows) {
    for (const char* tail : {"", " ;"}) {
      SCOPED_TRACE(testing::Message() << r.text << " followed by \"" << tail << "\"");
      TextInput t(std::string(r.text) + tail);
      // No row has the value -7, so a read that returned 1 without storing a number would be
      // caught.
      double d = -7;
      const int ok = t.in.read(d);
      EXPECT_EQ(ok, r.result);
      if (ok) {
        std::string text = r.text;
        // Keeps just the part the reader should have taken: "1.2.3" with the rest ".3" becomes
        // "1.2". It matters for "0x10" too, since atof may read the full text as hexadecimal 16
        // where the reader takes only the 0.
        text = text.substr(0, text.size() - r.rest.size());
        const double expected = std::atof(text.c_str());
        EXPECT_TRUE(d == expected || (std::isnan(d) && std::isnan(expected)))
            << d << " vs " << expected;
      }
      EXPECT_EQ(t.rest(), r.rest + tail);
    }
  }
  TextInput f("0.1 3.5e38");
  float a = 0, b = 0;
  EXPECT_EQ(f.in.read(a), 1);
  EXPECT_EQ(a, static_cast<float>(std::atof("0.1")));
  EXPECT_EQ(f.in.read(b), 1);
  // 3.5e38 fits a double but lies above the largest float, about 3.4e38, so the float overload
  // gives infinity and still reports success.
  EXPECT_TRUE(std::isinf(b));
}

// The limit counts every character, the point included. One more makes the read fail, yet the
// whole number is consumed, so only the tail remains. The same limit holds for integers, as the 32
// ones show.
TEST(QvInputNumbers, ThirtyOneCharactersFit) {
  const std::string fits = "1." + std::string(29, '5');  // 31 characters
  for (const char* tail : {"", " "}) {
    TextInput t(fits + tail);
    double d = 0;
    EXPECT_EQ(t.in.read(d), 1);
    EXPECT_EQ(d, std::atof(fits.c_str()));
    TextInput over(fits + "5" + tail);
    EXPECT_EQ(over.in.read(d), 0);
    EXPECT_EQ(over.rest(), tail);
    long l = 0;
    TextInput longInt(std::string(32, '1') + tail);
    EXPECT_EQ(longInt.in.read(l), 0);
  }
}

TEST(QvInputNumbers, AcrossBlocksAndPutBack) {
  // Numbers cut by the block boundary of a stream, and numbers in put-back
  // text, read as anywhere else.
  std::string text(QvInput::kBlockSize - 3, ' ');
  // The blanks leave three bytes in the first block: "12." ends it and "5e1" starts the next.
  // Reading just one of the parts would give 12 or 50, not 125.
  text += "12.5e1 0x1F -7";
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  QvInput in;
  in.setFilePointer(f);
  double d = 0;
  long a = 0, b = 0;
  EXPECT_EQ(in.read(d), 1);
  EXPECT_EQ(d, 125.0);
  EXPECT_EQ(in.read(a), 1);
  EXPECT_EQ(a, 31);
  EXPECT_EQ(in.read(b), 1);
  EXPECT_EQ(b, -7);
  fclose(f);

  TextInput t("rest");
  // Put-back text comes before the unread data. The number stops at the blank, which stays unread,
  // so the rest is that blank followed by "rest".
  t.in.putBack("42 ");
  long p = 0;
  EXPECT_EQ(t.in.read(p), 1);
  EXPECT_EQ(p, 42);
  EXPECT_EQ(t.rest(), " rest");
}

// findReference returns null both for an unknown name and for a name added with a null node, so
// its result alone cannot tell the two apart.
TEST(QvInputReferences, DefinedNames) {
  QvInput in;
  QvName a("refA");
  EXPECT_EQ(in.findReference(a), nullptr);
  in.addReference(a, nullptr);
  EXPECT_EQ(in.findReference(a), nullptr);
  QvString loc;
  in.getLocationString(loc);
  EXPECT_STREQ(loc.getString(), "\tOccurred at line   1");
}

TEST(ReportReadError, MessageLineAndSeverity) {
  parsertest::MessageLog log;
  reportReadError(nullptr, "value %d of \"%s\"", 3, "f");
  TextInput t("a\n\nb");
  QvName n;
  t.in.read(n, 1);
  t.in.read(n, 1);
  reportReadWarning(&t.in, "odd %s", "word");
  reportReadError(&t.in, "%s", std::string(20000, 'm').c_str());
  ASSERT_EQ(log.all().size(), 3u);
  EXPECT_EQ(log.all()[0].severity, ZEL_VRML_ERROR);
  EXPECT_EQ(log.all()[0].line, 0);
  EXPECT_EQ(log.all()[0].text, "value 3 of \"f\"");
  EXPECT_EQ(log.all()[1].severity, ZEL_VRML_WARNING);
  EXPECT_EQ(log.all()[1].line, 3);
  EXPECT_EQ(log.all()[1].text, "odd word");
  EXPECT_EQ(log.all()[2].text, std::string(9999, 'm'));  // cut to the buffer
  int line = -1;
  // The last error keeps the shortened text and its line, the same as the log received.
  EXPECT_EQ(std::string(ZelVrmlLastError(&line)), std::string(9999, 'm'));
  EXPECT_EQ(line, 3);
}

// With no handler, the messages are written to standard error exactly as
// before the handler existed. Checked in a child process, whose standard
// error the test framework collects.
TEST(ReportReadErrorDeathTest, DefaultOutputOnStandardError) {
  // In this style the child starts the test program anew and runs only this test, so it does not
  // depend on threads that exist in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto report = [] {
    TextInput t("\n\nx");
    QvName n;
    t.in.read(n, 1);
    reportReadError(nullptr, "value %d of \"%s\"", 3, "f");
    reportReadError(&t.in, "bad %s", "thing");
    reportReadWarning(&t.in, "odd");
    // _Exit neither flushes streams nor runs destructors, so any buffered output has to be written
    // out here or the parent would not see it.
    std::fflush(stderr);
    std::_Exit(0);
  };
  // The anchors make the pattern cover the entire output, so an extra line fails too. The message
  // without an input ends in an empty line where the others have their location line.
  EXPECT_EXIT(report(), testing::ExitedWithCode(0),
              "^VRML read error: value 3 of \"f\"\n\n"
              "VRML read error: bad thing\n\tOccurred at line   3\n"
              "VRML read warning: odd\n\tOccurred at line   3\n$");
}

// A host that sets a handler receives a parse error with its line, and the
// library writes nothing to standard error (checked in a child process).
TEST(ReportReadErrorDeathTest, HostHandlerGetsTheErrorAndStandardErrorStaysEmpty) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto parse = [] {
    // Lives outside the inner block so that the messages can be copied out of the log and examined
    // after the log is gone.
    std::vector<parsertest::Message> got;
    {
      parsertest::MessageLog log;
      const std::string text = "#VRML V1.0 ascii\nSeparator {\n  Cube { depth 2 colour 1 }\n}\n";
      QvNode* root = nullptr;
      QvDB::init();
      const int ok = QvDB::readBuffer(text.data(), text.size(), root);
      // A failed parse can still hand back a partial graph, so the root is released before the
      // result is looked at.
      if (root != nullptr) root->unref();
      // The exit codes tell the failures apart: 2 means that the faulty text was accepted, 1 that
      // the first message was not the expected one, 0 that all is well.
      if (ok) std::_Exit(2);
      got = log.all();
    }
    std::fflush(stderr);
    const bool expected = !got.empty() && got[0].severity == ZEL_VRML_ERROR &&
                          got[0].text == "Unknown field \"colour\"" && got[0].line == 3;
    std::_Exit(expected ? 0 : 1);
  };
  EXPECT_EXIT(parse(), testing::ExitedWithCode(0), "^$");
}

}  // namespace

namespace {

// Many generated real texts (digit counts, points, exponents) read exactly
// as atof converts them, through both the in-block and the character-wise
// readers.
TEST(QvInputNumbers, RealsMatchAtof) {
  // A fixed seed, so each run generates the same texts and a failure can be repeated.
  uint64_t state = 12345;
  auto next = [&state](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Uses the high bits because the low bits of such a generator, which wraps at 2^64, repeat
    // after short periods. The result lies in 0 to n - 1.
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (next(3) == 0) text += next(2) ? "-" : "+";
    const int intDigits = next(12);
    for (int k = 0; k < intDigits; ++k) text += static_cast<char>('0' + next(10));
    if (next(2)) {
      text += '.';
      const int fracDigits = next(12);
      for (int k = 0; k < fracDigits; ++k) text += static_cast<char>('0' + next(10));
    }
    // Both digit counts can be 0, leaving "", "-" or ".", which are no numbers; a 7 turns "-."
    // into "-.7". This must come before the exponent is added, whose digits would hide the missing
    // ones.
    if (text.find_first_of("0123456789") == std::string::npos) text += '7';
    if (next(3) == 0) {
      text += next(2) ? 'e' : 'E';
      if (next(2)) text += next(2) ? "-" : "+";
      // About half of the exponents stay below 30, for ordinary values. The others go up to 399,
      // far enough to overflow a double or to underflow to zero.
      text += std::to_string(next(next(2) ? 30 : 400));
    }
    if (text.size() > 31) continue;
    const double expected = std::atof(text.c_str());
    for (const char* tail : {"", " "}) {
      TextInput t(text + tail);
      double d = 0;
      ASSERT_EQ(t.in.read(d), 1) << text;
      // The sign is compared separately because -0.0 == 0.0 holds, so a lost minus in a text such
      // as "-0.0" would otherwise pass.
      ASSERT_TRUE(d == expected && std::signbit(d) == std::signbit(expected))
          << text << ": " << d << " vs " << expected;
      TextInput tf(text + tail);
      float f = 0;
      ASSERT_EQ(tf.in.read(f), 1) << text;
      // The float has to equal the double rounded to float. Converting the text straight to float
      // can round differently in rare cases, so the reader must go through the double.
      ASSERT_EQ(f, static_cast<float>(expected)) << text;
    }
  }
}

}  // namespace
