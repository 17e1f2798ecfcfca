// Field values: list syntax and storage, the ignore mark, Booleans,
// enumerations, bit masks, images, `fields [ ... ]` lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "parser/fields.h"
#include "parser/input.h"
#include "tests/parser/support_messages.h"
#include "tests/parser/support_parse.h"

namespace {

using parsertest::readError;

// Reads one field value from the text; returns the result, collects the
// error messages as their default text.
int readValue(QvField& field, const std::string& text, std::string* errors = nullptr,
              std::string* rest = nullptr) {
  QvInput in;
  in.setBuffer(text.data(), text.size());
  // The log has to exist before the read starts, so that the messages the read raises land in it.
  parsertest::MessageLog log;
  const int ok = field.readField(&in, QvName("f"));
  if (errors != nullptr) *errors = log.errorText();
  // Draining the same input after the read shows exactly where the field reader stopped, including
  // any character it looked at and put back.
  if (rest != nullptr) {
    rest->clear();
    char c;
    while (in.get(c)) *rest += c;
  }
  return ok;
}

// Copies by count, so an emptied list with a null pointer and a count of 0 gives an empty vector.
std::vector<int> longs(const QvMFLong& f) {
  return std::vector<int>(f.values, f.values + f.valueCount);
}

TEST(ListFields, Syntax) {
  // The general message that follows a more specific one when a read fails. The line is 1 because
  // no text in the table has a line break.
  const std::string valueError = readError("Couldn't read value for field \"f\"", 1);
  struct Row {
    const char* text;
    int result;
    // What the list holds after the read, also for failures. "[1 2]" stops at the separator and
    // keeps {1}, while "[1, x]" has already made a second slot when the x turns out not to be a
    // number.
    std::vector<int> values;
    std::string errors;
  } rows[] = {
      {"3", 1, {3}, ""},
      {"[3]", 1, {3}, ""},
      {"[ ]", 1, {}, ""},
      {"[1, 2, 3,]", 1, {1, 2, 3}, ""},
      {"[1,2 , 3 ]", 1, {1, 2, 3}, ""},
      {"[1 2]",
       0,
       {1},
       readError("Expected ',' or ']' but got '2' while reading value 1", 1) + valueError},
      {"[1, x]", 0, {1, -1}, readError("Couldn't read value 2 of field", 1) + valueError},
      {"[1, 2", 0, {1, 2}, readError("Couldn't read value 2 of field", 1) + valueError},
      {"[1,", 0, {1, -1}, readError("Couldn't read value 2 of field", 1) + valueError},
      {"x", 0, {0}, valueError},
      {"", 0, {0}, valueError},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    QvMFLong f;
    // A new list already has one slot. Setting it to 0 gives the rows "x" and "", which fail
    // before storing anything, a known value to compare.
    f.values[0] = 0;
    std::string errors;
    EXPECT_EQ(readValue(f, r.text, &errors), r.result);
    EXPECT_EQ(errors, r.errors);
    // -1: a slot that was made for a value that could not be read.
    std::vector<int> got = longs(f);
    // The loop below indexes the expected values by the size of the result, so a difference in
    // size has to end the test here.
    ASSERT_EQ(got.size(), r.values.size());
    // Copying the mark over the result accepts whatever number such a slot holds, while the size
    // check above still demands that the slot exists.
    for (size_t i = 0; i < got.size(); ++i)
      if (r.values[i] == -1) got[i] = -1;
    EXPECT_EQ(got, r.values);
    // Holds for the failing rows too: a read that breaks off still leaves the field marked as not
    // default.
    EXPECT_EQ(f.isDefault(), 0);
  }
}

// Lists hold exactly the elements read: the storage is trimmed after each
// read, and an empty list releases it.
TEST(ListFields, StorageSizedExactly) {
  QvMFFloat f;
  EXPECT_EQ(f.valueCount, 1);
  EXPECT_EQ(f.capacity, 1);
  std::string text = "[";
  // The text ends in "299,]", so this also shows that a trailing comma adds no 301st element.
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + ",";
  text += "]";
  ASSERT_EQ(readValue(f, text), 1);
  EXPECT_EQ(f.valueCount, 300);
  EXPECT_EQ(f.capacity, 300);
  EXPECT_EQ(f.values[299], 299.0f);
  // A short list read over a long one has to give the spare slots back: the capacity falls from
  // 300 to 1.
  ASSERT_EQ(readValue(f, "[7]"), 1);
  EXPECT_EQ(f.valueCount, 1);
  EXPECT_EQ(f.capacity, 1);
  EXPECT_EQ(f.values[0], 7.0f);
  ASSERT_EQ(readValue(f, "[]"), 1);
  EXPECT_EQ(f.valueCount, 0);
  EXPECT_EQ(f.capacity, 0);
  EXPECT_EQ(f.values, nullptr);
  // The storage was released by the empty list, so this read has to start again from a null
  // pointer.
  ASSERT_EQ(readValue(f, "[4, 5]"), 1);
  EXPECT_EQ(f.valueCount, 2);
  EXPECT_EQ(f.capacity, 2);
  EXPECT_EQ(f.values[1], 5.0f);
  ASSERT_EQ(readValue(f, "6"), 1);  // a single value without brackets
  EXPECT_EQ(f.valueCount, 1);
  EXPECT_EQ(f.capacity, 1);

  // Every list type, after a long list and after a failed one.
  QvMFVec3f v;
  std::string points = "[";
  for (int i = 0; i < 1000; ++i) points += "1 2 3, ";
  ASSERT_EQ(readValue(v, points + "]"), 1);
  EXPECT_EQ(v.valueCount, 1000);
  EXPECT_EQ(v.capacity, 1000);
  // The second vector lacks its third number, so the read fails with 1000 vectors from the earlier
  // read still in place.
  EXPECT_EQ(readValue(v, "[1 2 3, 4 5"), 0);
  EXPECT_EQ(v.valueCount, 1000);  // the slots below the old count stay
  EXPECT_EQ(v.capacity, 1000);
  // Index 3 is the first component of the second vector. It was 1 in the long list, so 4 shows
  // that the incomplete vector was written straight into the old slots.
  EXPECT_EQ(v.values[3], 4.0f);
  QvMFLong l;
  ASSERT_EQ(readValue(l, "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"), 1);
  EXPECT_EQ(l.capacity, 10);

  // String lists hold pointers to their elements, so growing, trimming and releasing are checked
  // separately from the number lists: from 0 to 2, then 100, then 1.
  QvMFString s;
  ASSERT_EQ(readValue(s, "[]"), 1);
  EXPECT_EQ(s.values, nullptr);
  EXPECT_EQ(s.capacity, 0);
  ASSERT_EQ(readValue(s, "[a, \"b c\"]"), 1);
  ASSERT_EQ(s.valueCount, 2);
  EXPECT_EQ(s.capacity, 2);
  EXPECT_STREQ(s.values[0]->getString(), "a");
  EXPECT_STREQ(s.values[1]->getString(), "b c");
  std::string words = "[";
  for (int i = 0; i < 100; ++i) words += "w" + std::to_string(i) + ", ";
  ASSERT_EQ(readValue(s, words + "]"), 1);
  EXPECT_EQ(s.capacity, 100);
  EXPECT_STREQ(s.values[99]->getString(), "w99");
  ASSERT_EQ(readValue(s, "one"), 1);
  EXPECT_EQ(s.capacity, 1);
  EXPECT_STREQ(s.values[0]->getString(), "one");
}

// In the lenient profile list elements may be separated by white space
// alone (a real file does this); a warning names the field once per file.
// The exact profile keeps its separator message.
TEST(ListFields, WhiteSpaceSeparatorsInTheLenientProfile) {
  // The same kind of table with the profile as a column: "[1 2 3]" reads with one warning in the
  // lenient profile, while "[1 2]" in the exact one stops after its first value.
  struct Row {
    const char* text;
    int lenient;
    int result;
    std::vector<int> values;
    int warnings;
  } rows[] = {
      {"[1 2 3]", 1, 1, {1, 2, 3}, 1},     {"[1, 2 3,]", 1, 1, {1, 2, 3}, 1},
      {"[1\n2\n3\n]", 1, 1, {1, 2, 3}, 1}, {"[1, 2, 3]", 1, 1, {1, 2, 3}, 0},
      {"[1 2 }", 1, 0, {1, 2, -1}, 0},     {"[1 2]", 0, 0, {1}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    QvInput in;
    in.setLenient(r.lenient);
    const std::string text = r.text;
    in.setBuffer(text.data(), text.size());
    QvMFLong f;
    parsertest::MessageLog log;
    EXPECT_EQ(f.readField(&in, QvName("coordIndex")), r.result);
    std::vector<int> got = longs(f);
    ASSERT_EQ(got.size(), r.values.size());
    // As in the syntax test, the content of a slot whose value could not be read is not compared.
    for (size_t i = 0; i < got.size(); ++i)
      if (r.values[i] == -1) got[i] = -1;
    EXPECT_EQ(got, r.values);
    // "[1 2 }" expects no warning although a comma is missing after the 1, because that read ends
    // in an error.
    EXPECT_EQ(log.count(ZEL_VRML_WARNING), r.warnings);
    if (r.warnings > 0) {
      EXPECT_EQ(log.all()[0].text,
                "Values of field \"coordIndex\" are separated by white space instead of commas");
      // Also 1 for the list spread over several lines: the warning gives the line where the value
      // starts, not the line of the first missing comma.
      EXPECT_EQ(log.all()[0].line, 1);
    }
  }
  // Vectors, strings; one warning per field name in a file, at the line of
  // the field's name.
  const std::string text = "\n[0 0 0\n 1 1 1] [4 5 6 7 8 9] [a b c]";
  // All three lists are read from this one input, since the record of field names already warned
  // about belongs to the file being read.
  QvInput in;
  in.setLenient(1);
  in.setBuffer(text.data(), text.size());
  parsertest::MessageLog log;
  QvMFVec3f points;
  EXPECT_EQ(points.readField(&in, QvName("point")), 1);
  EXPECT_EQ(points.valueCount, 2);
  // Six numbers without any comma are still grouped by three, giving two vectors. The name "point"
  // has had its warning, so this read adds none.
  EXPECT_EQ(points.readField(&in, QvName("point")), 1);
  EXPECT_EQ(points.valueCount, 2);
  EXPECT_EQ(points.values[5], 9.0f);
  QvMFString strings;
  EXPECT_EQ(strings.readField(&in, QvName("string")), 1);
  ASSERT_EQ(strings.valueCount, 3);
  EXPECT_STREQ(strings.values[2]->getString(), "c");
  // Three lists lack commas but two names occur. The assertion also guards the two indexed
  // accesses below.
  ASSERT_EQ(log.all().size(), 2u);
  EXPECT_EQ(log.all()[0].line, 1);  // where the value began, after the name
  EXPECT_NE(log.all()[1].text.find("\"string\""), std::string::npos);
}

// Lists read in one loop give the very values of the single-number readers,
// also where numbers and separators cross the input's 64 KiB blocks (a
// stream) and with comments between them.
TEST(ListFields, BulkReadingMatchesTheNumberReaders) {
  // A fixed seed gives the same lists on every run, so a failure can be repeated.
  uint64_t state = 99;
  auto next = [&state](int n) {
    // The result is taken from the upper bits because the low bits of such a generator repeat
    // after short periods. next(n) gives 0 to n - 1.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  };
  std::vector<std::string> reals, integers;
  for (int i = 0; i < 40000; ++i) {
    std::string t = next(4) == 0 ? "-" : "";
    // Gives 1 to 9 digits, as k starts at 0 to 8 and the loop includes 0. Leading zeros can occur.
    for (int k = next(9); k >= 0; --k) t += static_cast<char>('0' + next(10));
    if (next(2)) t += "." + std::to_string(next(100000));
    // Exponents run from -30 to 29.
    if (next(4) == 0) t += "e" + std::to_string(next(60) - 30);
    reals.push_back(t);
    const char* forms[] = {"", "-", "+", "0x", "0"};
    std::string n = forms[next(5)];
    n += std::to_string(next(1 << 30));
    // The suffix makes hexadecimal numbers of up to 16 digits, wider than the 32 bits a list
    // element stores.
    if (n.compare(0, 2, "0x") == 0 && next(2)) n += "ABCDEF";
    integers.push_back(n);
  }
  // The last separator hides a closing bracket in a comment. A reader that did not skip comments
  // between elements would end the list there.
  const char* separators[] = {", ", ",", " ,\n", ",\t", " # note ]\n, "};
  auto listOf = [&](const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i)
      text += items[i] + (i + 1 < items.size() ? separators[next(5)] : "]");
    return text;
  };
  const std::string realText = listOf(reals);
  const std::string integerText = listOf(integers);
  // Makes sure that several block boundaries fall inside the list; with a shorter text the test
  // would pass without reaching the case it is for.
  ASSERT_GT(realText.size(), 3u * QvInput::kBlockSize);
  auto readThroughStream = [](QvField& field, const std::string& text) {
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    // Writing leaves the position at the end of the file, and the C library requires repositioning
    // before a stream switches from writing to reading.
    std::rewind(f);
    QvInput in;
    in.setFilePointer(f);
    const int ok = field.readField(&in, QvName("f"));
    std::fclose(f);
    return ok;
  };
  QvMFFloat floats;
  ASSERT_EQ(readThroughStream(floats, realText), 1);
  ASSERT_EQ(floats.valueCount, static_cast<int>(reals.size()));
  QvMFLong longsRead;
  ASSERT_EQ(readThroughStream(longsRead, integerText), 1);
  ASSERT_EQ(longsRead.valueCount, static_cast<int>(integers.size()));
  for (size_t i = 0; i < reals.size(); ++i) {
    QvInput one;
    one.setBuffer(reals[i].data(), reals[i].size());
    float expected = 0;
    ASSERT_EQ(one.read(expected), 1) << reals[i];
    // Comparing the bytes is stricter than ==, which treats 0 and -0 as equal; the generator can
    // produce "-0".
    ASSERT_EQ(std::memcmp(&floats.values[i], &expected, sizeof expected), 0) << reals[i];
    QvInput oneInteger;
    oneInteger.setBuffer(integers[i].data(), integers[i].size());
    long l = 0;
    ASSERT_EQ(oneInteger.read(l), 1) << integers[i];
    // The single reader fills a long, so its result is narrowed to the list's 32-bit element type
    // before the comparison.
    ASSERT_EQ(longsRead.values[i], static_cast<int32_t>(l)) << integers[i];
  }
}

TEST(ListFields, VectorsAndColours) {
  QvMFVec3f v;
  ASSERT_EQ(readValue(v, "[1 2 3, 4 5 6]"), 1);
  ASSERT_EQ(v.valueCount, 2);
  EXPECT_EQ(v.values[5], 6.0f);
  QvMFColor c;
  // Three numbers without brackets make a list of one colour, so the count is 1 although three
  // floats are stored.
  ASSERT_EQ(readValue(c, "0.5 0.25 1"), 1);
  EXPECT_EQ(c.valueCount, 1);
  EXPECT_EQ(c.values[1], 0.25f);
  QvMFVec2f t;
  ASSERT_EQ(readValue(t, "[0 1, 1 1, 1 0]"), 1);
  EXPECT_EQ(t.valueCount, 3);
  // Components lie end to end, so index 4 is the first component of the third pair (2 * 2 + 0).
  EXPECT_EQ(t.values[4], 1.0f);
}

TEST(FieldIgnoreMark, Table) {
  struct Row {
    const char* text;
    int value;
    int isDefault;
    int ignored;
    std::string rest;
  } rows[] = {
      {"5", 5, 0, 0, ""},
      {"5 ~ next", 5, 0, 1, " next"},
      {"~ next", -1, 1, 1, " next"},
      {"5 next", 5, 0, 0, "next"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    QvSFLong f;
    // With -1 set beforehand, the row "~ next" shows that a mark without a value leaves the old
    // value and the default state alone.
    f.value = -1;
    std::string rest;
    EXPECT_EQ(readValue(f, r.text, nullptr, &rest), 1);
    EXPECT_EQ(f.value, r.value);
    EXPECT_EQ(f.isDefault(), r.isDefault);
    EXPECT_EQ(f.isIgnored(), r.ignored);
    // Looking for a mark after the 5 uses up the blank, so "5 next" leaves "next". Once a mark is
    // found nothing more is read, so "5 ~ next" leaves " next".
    EXPECT_EQ(rest, r.rest);
  }
}

TEST(SingleFields, BoolEnumAndBitMask) {
  const std::string valueError = readError("Couldn't read value for field \"f\"", 1);
  struct BoolRow {
    const char* text;
    int result;
    int value;
    std::string errors;
  } bools[] = {
      {"TRUE", 1, 1, ""},
      {"FALSE", 1, 0, ""},
      {"1", 1, 1, ""},
      {"0", 1, 0, ""},
      {"2", 0, 7, readError("Illegal value for QvSFBool: 2 (must be 0 or 1)", 1) + valueError},
      {"yes", 0, 7,
       readError("Unknown value (\"yes\") for QvSFBool (must be TRUE or FALSE)", 1) + valueError},
      {"true", 0, 7,
       readError("Unknown value (\"true\") for QvSFBool (must be TRUE or FALSE)", 1) + valueError},
  };
  for (const BoolRow& r : bools) {
    SCOPED_TRACE(r.text);
    QvSFBool f;
    // 7 is neither truth value, so finding it afterwards proves that a rejected text did not
    // change the field.
    f.value = 7;
    std::string errors;
    EXPECT_EQ(readValue(f, r.text, &errors), r.result);
    EXPECT_EQ(f.value, r.value);
    EXPECT_EQ(errors, r.errors);
  }

  QvFieldData data;
  data.declareEnumValue("Justification", "LEFT", 0);
  data.declareEnumValue(" Justification ", " CENTER\t", 1);  // names are trimmed
  data.declareEnumValue("Justification", "RIGHT", 2);
  // The values 1 and 2 are separate bits, so the mask rows below can combine them to 3.
  data.declareEnumValue("Part", "SIDES", 1);
  data.declareEnumValue("Part", "BOTTOM", 2);
  for (int i = 0; i < 6; ++i) data.declareEnumValue("Many", ("C" + std::to_string(i)).c_str(), i);
  data.declareEnumValue("Many", "C6", 6);  // grows past 6
  int count;
  const int* values;
  const QvName* names;
  EXPECT_EQ(data.lookupEnumType("Many", count, values, names), 1);
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(names[6] == "C6");
  // The outputs still hold the results for "Many" at this point; a failed lookup has to reset
  // them, as the next two checks show.
  EXPECT_EQ(data.lookupEnumType("Nothing", count, values, names), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values, nullptr);

  struct EnumRow {
    const char* text;
    int value;
    std::string errors;
  } enums[] = {
      {"RIGHT", 2, ""},
      {"CENTER", 1, ""},
      {"MIDDLE", 9, readError("Unknown QvSFEnum enumeration value \"MIDDLE\"", 1)},
      {"right", 9, readError("Unknown QvSFEnum enumeration value \"right\"", 1)},
  };
  for (const EnumRow& r : enums) {
    SCOPED_TRACE(r.text);
    QvSFEnum f;
    // The choices must be in place before the read, because the name in the text is looked up
    // among them.
    data.lookupEnumType("Justification", f.choiceCount, f.choiceValues, f.choiceNames);
    f.value = 9;
    std::string errors;
    // An unknown name is reported, yet the read counts as successful and the value stays 9. This
    // is why the table has no result column, unlike the one for bit masks.
    EXPECT_EQ(readValue(f, r.text, &errors), 1);
    EXPECT_EQ(f.value, r.value);
    EXPECT_EQ(errors, r.errors);
  }

  struct MaskRow {
    const char* text;
    int result;
    int value;
    std::string errors;
  } masks[] = {
      {"(SIDES | BOTTOM)", 1, 3, ""},
      {"SIDES", 1, 1, ""},
      {"()", 1, 0, ""},
      {"( | SIDES | )", 1, 1, ""},
      {"(SIDES, BOTTOM)", 0, 1,
       readError("Expected '|' or ')', got ',' in QvSFBitMask value", 1) + valueError},
      {"(SIDES | TOP)", 0, 1,
       readError("Unknown QvSFBitMask bit mask value \"TOP\"", 1) + valueError},
      {"TOP", 0, 0, readError("Unknown QvSFBitMask bit mask value \"TOP\"", 1) + valueError},
      {"(SIDES", 0, 1, readError("EOF reached before ')' in QvSFBitMask value", 1) + valueError},
      {"", 0, 0, valueError},
  };
  for (const MaskRow& r : masks) {
    SCOPED_TRACE(r.text);
    QvSFBitMask f;
    data.lookupEnumType("Part", f.choiceCount, f.choiceValues, f.choiceNames);
    std::string errors;
    EXPECT_EQ(readValue(f, r.text, &errors), r.result);
    // Bits gathered before an error stay: "(SIDES | TOP)" fails with SIDES already set, giving 1.
    EXPECT_EQ(f.value, r.value);
    EXPECT_EQ(errors, r.errors);
  }
}

TEST(SingleFields, Values) {
  QvSFRotation rot;
  ASSERT_EQ(readValue(rot, "0 1 0 1.57"), 1);
  EXPECT_EQ(rot.axis[1], 1.0f);
  EXPECT_EQ(rot.angle, 1.57f);
  QvSFMatrix m;
  // Read before any value is assigned: a new matrix has 1 on the diagonal entry and 0 beside it.
  EXPECT_EQ(m.value[2][2], 1.0f);
  EXPECT_EQ(m.value[2][1], 0.0f);
  ASSERT_EQ(readValue(m, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"), 1);
  EXPECT_EQ(m.value[0][1], 2.0f);
  // Numbers fill the matrix row by row, so the 13th lands at row 3, column 0 (3 * 4 + 0 = 12
  // numbers come before it).
  EXPECT_EQ(m.value[3][0], 13.0f);
  QvSFMatrix shortMatrix;
  EXPECT_EQ(readValue(shortMatrix, "1 2 3"), 0);
  QvSFString s;
  ASSERT_EQ(readValue(s, "\"a file.jpg\""), 1);
  EXPECT_STREQ(s.value.getString(), "a file.jpg");
  QvSFVec2f v2;
  EXPECT_EQ(readValue(v2, "1"), 0);
  QvSFColor col;
  ASSERT_EQ(readValue(col, "1 .5 0"), 1);
  EXPECT_EQ(col.value[1], 0.5f);
}

TEST(SingleFields, Image) {
  struct Row {
    const char* name;
    // Width, height and components per pixel, then one integer per pixel whose highest used byte
    // comes first: with 2 components 0x1234 gives 0x12, 0x34. The number of pixels is the product
    // of the sizes, so -2 by 3 needs none, while -1 by -2 needs two.
    std::string text;
    int result;
    std::vector<int> bytes;
  } rows[] = {
      {"rgb", "2 1 3 0xFF0000 0x00FF00", 1, {0xFF, 0, 0, 0, 0xFF, 0}},
      {"grey alpha", "1 2 2 0x1234 0xABCD", 1, {0x12, 0x34, 0xAB, 0xCD}},
      {"rgba", "1 1 4 0x11223344", 1, {0x11, 0x22, 0x33, 0x44}},
      {"five components", "1 1 5 0x11223344", 0, {}},
      {"no components", "1 1 0 5", 0, {}},
      {"components past 32 bits", "1 1 2147483647 0", 0, {}},
      {"components wrapping to 3 in 32 bits", "1 1 4294967299 0x010203", 0, {}},
      {"components need no check without pixels", "0 4 7", 1, {}},
      {"empty", "0 0 0", 1, {}},
      {"negative size", "-2 3 3", 1, {}},
      {"both sizes negative", "-1 -2 1 7 8", 1, {7, 8}},
      {"missing pixel", "2 1 1 5", 0, {}},
      {"missing size", "2 1", 0, {}},
      {"negative components", "1 1 -3 5", 0, {}},
      {"too big", "32767 32767 4 0", 0, {}},
      {"decimal and octal pixels", "3 1 1 255 010 7", 1, {255, 8, 7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QvSFImage f;
    std::string errors;
    EXPECT_EQ(readValue(f, r.text, &errors), r.result);
    if (r.name == std::string("five components")) {
      EXPECT_NE(errors.find("An SFImage pixel has 5 components: 1 to 4 are allowed"),
                std::string::npos)
          << errors;
    }
    // The bytes are compared for successful reads alone, so the empty lists in the failing rows
    // say nothing about what those fields hold.
    if (r.result == 1) {
      ASSERT_EQ(f.getByteCount(), r.bytes.size());
      for (size_t i = 0; i < r.bytes.size(); ++i)
        EXPECT_EQ(f.pixels[i], r.bytes[i]) << "byte " << i;
    }
  }
  // A second image replaces the first one's pixels.
  QvSFImage f;
  // The replacement is larger, 3 bytes after 1, so the pixels of the first image cannot simply be
  // overwritten in place.
  ASSERT_EQ(readValue(f, "1 1 1 3"), 1);
  ASSERT_EQ(readValue(f, "1 1 3 0x010203"), 1);
  EXPECT_EQ(f.getByteCount(), 3u);
  EXPECT_EQ(f.pixels[2], 3);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZELVRML_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a preprocessor without __has_feature could not parse the call if it
// stood on the #elif line.
#define ZELVRML_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// When an allocation fails during a read, the message says that memory ran
// out. A child process limits its address space just above what it uses,
// then reads an image and a list that need more.
TEST(OutOfMemoryDeathTest, ReadsFailWithTheMemoryMessage) {
#if defined(ZELVRML_TEST_ADDRESS_SANITIZER) || !defined(__linux__)
  GTEST_SKIP() << "needs an address-space limit (Linux, no address sanitizer)";
#else
  // In this style the child starts the test program afresh instead of continuing a fork, so its
  // memory use does not depend on tests that ran earlier.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child and reports through its exit code: 1 for the image, 2 for the list, 3 when
  // the limit could not be set up, 0 when both reads failed as expected.
  const auto run = [] {
    std::string list = "[";
    // Built before the limit is set, so that the 24 MB of text are part of the measured use and do
    // not take up the margin.
    for (int i = 0; i < 12 * 1000 * 1000; ++i) list += "0,";
    list += "]";
    long pages = 0;
    // The first number in statm is the total virtual size in pages, the quantity that RLIMIT_AS
    // restricts.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) std::_Exit(3);
    struct rlimit limit;
    // The margin is 50,331,648 bytes. The image needs 16384 * 16384 * 4 bytes, which is 1 GiB. The
    // list's 12 million floats take 48,000,000 bytes by themselves, leaving little for spare
    // capacity or a second block while it grows.
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (48u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const std::string memoryError = readError("Out of memory while reading field \"f\"", 1);
    QvSFImage image;
    std::string errors;
    // The whole error text must match, so the usual "Couldn't read value" message must not follow
    // the one about memory.
    if (readValue(image, "16384 16384 4 0", &errors) != 0 || errors != memoryError) std::_Exit(1);
    // After the failed allocation the field must not be left pointing at storage.
    if (image.pixels != nullptr) std::_Exit(1);
    QvMFFloat floats;
    if (readValue(floats, list, &errors) != 0 || errors != memoryError) std::_Exit(2);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
#endif
}

TEST(CreateFieldOfType, AllTypeNames) {
  const char* names[] = {"SFBitMask", "SFBool",   "SFColor",    "SFEnum",   "SFFloat", "SFImage",
                         "SFLong",    "SFMatrix", "SFRotation", "SFString", "SFVec2f", "SFVec3f",
                         "MFColor",   "MFFloat",  "MFLong",     "MFString", "MFVec2f", "MFVec3f"};
  for (const char* n : names) {
    // The caller owns the new field, so the smart pointer deletes it after each check.
    std::unique_ptr<QvField> f(createFieldOfType(QvName(n)));
    EXPECT_NE(f, nullptr) << n;
  }
  // The temporary pointer lives until the end of the full expression, so the field still exists
  // while the cast examines its type.
  EXPECT_NE(dynamic_cast<QvMFColor*>(
                std::unique_ptr<QvField>(createFieldOfType(QvName("MFColor"))).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<QvSFBitMask*>(
                std::unique_ptr<QvField>(createFieldOfType(QvName("SFBitMask"))).get()),
            nullptr);
  // Near misses: matching is sensitive to case and to a trailing blank, and a type that exists as
  // SFBool does not imply a list form.
  for (const char* n : {"SFWhatever", "sffloat", "SFFloat ", "", "MFBool"})
    EXPECT_EQ(createFieldOfType(QvName(n)), nullptr) << n;
  // Blanks at the ends go, while the one inside the name stays.
  EXPECT_TRUE(internTrimmed("  a b \n") == "a b");
}

}  // namespace
