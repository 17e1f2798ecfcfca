// Field classes: value syntax of every single-value and list type, the list
// storage rule, and createFieldOfType.
#include "parser/fields.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "parser/input.h"
#include "parser/node.h"

namespace {

// Parses the text of field values into typed storage and manages the memory of the list types.
// readField is the entry: it handles the `~` marks, calls the parseValue of the field's type and
// reports a failure. Lists read their elements through parseList or, for bracketed numbers,
// through one bulk loop over the input, and then give back spare memory. A list holds valueCount
// values in room for capacity elements, and both must stay in step with the storage pointer.
// createFieldOfType supplies an empty field for a type name.
constexpr char kIgnoreMark = '~';
// These minimums count elements and apply before doubling in resizePlain, so a plain list that
// outgrows its first element gets room for at least 128, and a string list for at least 64.
constexpr int kPlainGrowthMinimum = 64;
constexpr int kStringGrowthMinimum = 32;

// Stops at the first number that cannot be read; the values before it have already been
// overwritten.
int readFloats(QvInput* in, float* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!in->read(values[i])) return 0;
  return 1;
}

}  // namespace

QvField::~QvField() = default;

// Returns 0 only when the value cannot be parsed. A `~` in place of a value leaves the stored
// value alone and sets both flags, while a `~` after a value sets ignoreMarked alone.
int QvField::readField(QvInput* in, const QvName& fieldName) {
  flags &= ~hasDefaultValue;
  // Taken before parsing, since a long list can end many lines further down.
  const int fieldLine = in->getLineNumber();
  char c;
  if (in->read(c) && c == kIgnoreMark) {
    flags |= hasDefaultValue | ignoreMarked;
    return 1;
  }
  flags &= ~ignoreMarked;
  in->putBack(c);
  in->takeMissingCommaLine();  // only this value's lists count
  if (!parseValue(in)) {
    if (in->ranOutOfMemory())
      reportReadError(in, "Out of memory while reading field \"%s\"", fieldName.getString());
    else
      reportReadError(in, "Couldn't read value for field \"%s\"", fieldName.getString());
    return 0;
  }
  // Reported once per field name and file, at the line of the field's name.
  if (in->takeMissingCommaLine() && in->firstTimeFor(fieldName))
    reportReadWarningAt(fieldLine,
                        "Values of field \"%s\" are separated by white space instead of commas",
                        fieldName.getString());
  // One character is read ahead to look for the mark; any other one belongs to the text that
  // follows and is put back.
  if (in->read(c)) {
    if (c == kIgnoreMark)
      flags |= ignoreMarked;
    else
      in->putBack(c);
  }
  return 1;
}

// ---------------------------------------------------------------- single values

int QvSFEnum::findChoice(const QvName& n) const {
  // choiceNames and choiceValues run in parallel, so the index found here also selects the value.
  for (int i = 0; i < choiceCount; ++i)
    if (choiceNames[i] == n) return i;
  return -1;
}

// An unknown name is reported but still returns 1, so the old value stays and reading goes on.
// QvSFBitMask returns 0 in the same case.
int QvSFEnum::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  QvName n;
  in->read(n, 1);
  const int i = findChoice(n);
  if (i >= 0)
    value = choiceValues[i];
  else
    reportReadError(in, "Unknown QvSFEnum enumeration value \"%s\"", n.getString());
  return 1;
}

// Takes one bare name or a list such as `(A | B)`. The value is cleared first because the names in
// parentheses are combined into it one by one.
int QvSFBitMask::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  value = 0;
  char c;
  if (!in->read(c)) return 0;
  if (c == '(') {
    for (;;) {
      QvName n;
      in->read(n, 1);
      // An empty name is allowed, so `()` is a valid mask with the value 0.
      if (!!n) {
        const int i = findChoice(n);
        if (i < 0) {
          reportReadError(in, "Unknown QvSFBitMask bit mask value \"%s\"", n.getString());
          return 0;
        }
        // Choices with the values 1 and 4 combine to 5; naming one twice changes nothing.
        value |= choiceValues[i];
      }
      if (!in->read(c)) {
        reportReadError(in, "EOF reached before '%c' in QvSFBitMask value", ')');
        return 0;
      }
      if (c == ')') return 1;
      if (c != '|') {
        reportReadError(in, "Expected '%c' or '%c', got '%c' in QvSFBitMask value", '|', ')', c);
        return 0;
      }
    }
  }
  in->putBack(c);
  QvName n;
  in->read(n, 1);
  const int i = findChoice(n);
  if (i < 0) {
    reportReadError(in, "Unknown QvSFBitMask bit mask value \"%s\"", n.getString());
    return 0;
  }
  value = choiceValues[i];
  return 1;
}

// The number is tried first and the word second, which relies on a failed integer read leaving the
// word in the input. Just 0, 1, TRUE and FALSE are accepted, the words in capitals.
int QvSFBool::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  long l;
  if (in->read(l)) {
    if (l != 0 && l != 1) {
      reportReadError(in, "Illegal value for QvSFBool: %d (must be 0 or 1)", static_cast<int>(l));
      return 0;
    }
    value = static_cast<int>(l);
    return 1;
  }
  QvName n;
  in->read(n, 1);
  if (n == "TRUE") {
    value = 1;
    return 1;
  }
  if (n == "FALSE") {
    value = 0;
    return 1;
  }
  reportReadError(in, "Unknown value (\"%s\") for QvSFBool (must be TRUE or FALSE)", n.getString());
  return 0;
}

int QvSFFloat::parseValue(QvInput* in) { return in != nullptr && in->read(value); }

int QvSFLong::parseValue(QvInput* in) {
  long l;
  if (in == nullptr || !in->read(l)) return 0;
  // Where long has 64 bits, this keeps the low 32.
  value = static_cast<int32_t>(l);
  return 1;
}

int QvSFVec2f::parseValue(QvInput* in) { return in != nullptr && readFloats(in, value, 2); }
int QvSFVec3f::parseValue(QvInput* in) { return in != nullptr && readFloats(in, value, 3); }
int QvSFColor::parseValue(QvInput* in) { return in != nullptr && readFloats(in, value, 3); }

// Reads four numbers, the axis and then the angle, and stores the axis as given, without
// normalising it.
int QvSFRotation::parseValue(QvInput* in) {
  return in != nullptr && readFloats(in, axis, 3) && in->read(angle);
}

// Starts as the identity matrix.
QvSFMatrix::QvSFMatrix() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) value[r][c] = r == c ? 1.0f : 0.0f;
}

// The 16 numbers fill the matrix row by row, so the fifth one lands in value[1][0].
int QvSFMatrix::parseValue(QvInput* in) {
  return in != nullptr && readFloats(in, &value[0][0], 16);
}

int QvSFString::parseValue(QvInput* in) { return in != nullptr && in->read(value); }

QvSFImage::~QvSFImage() { delete[] pixels; }

// The product is formed in 64 bits to avoid int overflow. Testing pixels as well matters because
// parseValue can drop the old pixels and then fail with the old dimensions still set.
size_t QvSFImage::getByteCount() const {
  const long long pixelCount = static_cast<long long>(width) * height;
  if (pixels == nullptr || pixelCount <= 0 || components <= 0) return 0;
  return static_cast<size_t>(pixelCount) * static_cast<size_t>(components);
}

// Expects width, height and component count, then one integer per pixel that packs all its
// components.
int QvSFImage::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  short w;
  short h;
  long c;
  if (!in->read(w) || !in->read(h) || !in->read(c)) return 0;
  delete[] pixels;
  // Cleared at once, so that the early returns below do not leave a pointer to freed memory for
  // the destructor.
  pixels = nullptr;
  const long long pixelCount = static_cast<long long>(w) * h;
  // A pixel holds 1 to 4 bytes (grey, grey and alpha, RGB, RGBA).
  if (pixelCount > 0 && (c < 1 || c > 4)) {
    reportReadError(in, "An SFImage pixel has %ld components: 1 to 4 are allowed", c);
    return 0;
  }
  width = w;
  height = h;
  components = static_cast<int32_t>(c);
  if (pixelCount <= 0) return 1;  // no pixels to read
  // The byte count must fit 32 bits and the allocator; nothing is written
  // otherwise.
  const long long bytes = pixelCount * components;
  // With the largest short dimensions, 32767 by 32767, two components need 2147352578 bytes and
  // pass, while three need 3221028867 and are refused.
  if (bytes > INT_MAX) return 0;
  if (bytes > 0) {
    // The nothrow form turns a failed allocation into a read error that readField reports as lack
    // of memory, instead of an exception.
    pixels = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
    if (pixels == nullptr) {
      in->noteOutOfMemory();
      return 0;
    }
  }
  unsigned char* out = pixels;
  for (long long p = 0; p < pixelCount; ++p) {
    unsigned long pixel;
    if (!in->read(pixel)) return 0;
    // Most significant byte first; bytes beyond the 32 bits of a pixel are 0.
    for (int k = components - 1; k >= 0; --k) {
      // With three components the shifts are 16, 8 and 0, so the pixel 0x112233 is stored as 0x11,
      // 0x22, 0x33.
      const int shift = 8 * k;
      *out++ = shift < 32 ? static_cast<unsigned char>((pixel >> shift) & 0xFFu) : 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- lists

void QvMField::setCount(int n) {
  if (n == valueCount) return;
  // A smaller positive count keeps the storage: no call needed.
  if (n > 0 && n < capacity) {
    valueCount = n;
    return;
  }
  // The result is dropped here, so callers that need the room must compare valueCount with the
  // count they asked for.
  resizeStorage(n);
}

// Allocates exactly n elements the first time, frees everything for n of 0 or less, and otherwise
// grows once n reaches capacity. On failure it returns 0 with the old block, count and capacity
// untouched. The storage pointer is passed by reference because the block may move.
int QvMField::resizePlain(void*& storage, int n, size_t elementSize, int minimum) {
  if (storage == nullptr) {
    if (n > 0) {
      void* fresh = std::malloc(static_cast<size_t>(n) * elementSize);
      if (fresh == nullptr) return 0;
      storage = fresh;
      capacity = n;
    }
  } else if (n <= 0) {
    std::free(storage);
    storage = nullptr;
    capacity = 0;
  } else if (n >= capacity) {
    // Computed in 64 bits so that doubling cannot overflow. With a minimum of 64, capacity 1 grows
    // to 128 for n = 2, and capacity 128 grows to 256 for n = 128 but straight to 1000 for n =
    // 1000.
    long long newCapacity = capacity < minimum ? minimum : capacity;
    newCapacity *= 2;
    if (n > newCapacity) newCapacity = n;
    if (newCapacity > INT_MAX) newCapacity = INT_MAX;
    void* grown = std::realloc(storage, static_cast<size_t>(newCapacity) * elementSize);
    if (grown == nullptr) return 0;
    storage = grown;
    capacity = static_cast<int>(newCapacity);
  }
  valueCount = n > 0 ? n : 0;
  return 1;
}

// Gives back the room that doubling left over: three values in room for 128 end with a capacity of
// 3.
void QvMField::trimPlain(void*& storage, size_t elementSize) {
  if (storage == nullptr || capacity <= valueCount) return;
  if (valueCount <= 0) {
    // Freed explicitly, because the result of realloc with size 0 differs between C libraries.
    std::free(storage);
    storage = nullptr;
    capacity = 0;
    return;
  }
  // A smaller block; when the allocator cannot give one the old one stays.
  void* trimmed = std::realloc(storage, static_cast<size_t>(valueCount) * elementSize);
  if (trimmed == nullptr) return;
  storage = trimmed;
  capacity = valueCount;
}

int QvMField::parseValue(QvInput* in) {
  if (in == nullptr) return 0;
  // The result is kept until after trimming, so a list that failed halfway is trimmed as well.
  const int ok = parseList(in);
  trimStorage();
  return ok;
}

// Reads a single value without brackets, or a bracketed list whose last value may be followed by a
// comma. In the loop n is the index of the current value, and it becomes the count when the loop
// ends.
int QvMField::parseList(QvInput* in) {
  char c;
  if (!in->read(c) || c != '[') {
    in->putBack(c);
    // A lone value replaces the whole list, so the count becomes 1 whatever it was before.
    setCount(1);
    if (valueCount != 1) {
      in->noteOutOfMemory();
      return 0;
    }
    return parseOneValue(in, 0);
  }
  int n = 0;
  if (in->read(c) && c == ']') {
    // empty list
  } else {
    in->putBack(c);
    for (;; ++n) {
      // Old elements are overwritten in place first; the list grows by one only when n passes the
      // old count.
      if (n >= valueCount) {
        if (n == INT_MAX) return 0;
        setCount(n + 1);
        if (valueCount != n + 1) {
          in->noteOutOfMemory();
          return 0;
        }
      }
      if (!parseOneValue(in, n)) {
        reportReadError(in, "Couldn't read value %d of field", n + 1);
        return 0;
      }
      if (!in->read(c)) {
        reportReadError(in, "Couldn't read value %d of field", n + 1);
        return 0;
      }
      if (c == ',') {
        if (in->read(c)) {
          if (c == ']') {
            // The break skips the increment of the loop, so it is done here. In `[a, b, ]` n is 1
            // at the last comma and the count becomes 2.
            ++n;
            break;
          }
          in->putBack(c);
        }
        continue;
      }
      if (c == ']') {
        ++n;
        break;
      }
      if (in->isLenient()) {
        // Elements separated by white space alone.
        in->putBack(c);
        // The character put back starts the next value. The note is collected by readField, which
        // warns about it after the whole value has been read.
        in->noteMissingComma();
        continue;
      }
      reportReadError(in, "Expected '%c' or '%c' but got '%c' while reading value %d", ',', ']', c,
                      n + 1);
      return 0;
    }
  }
  // A new list shorter than the old one drops the leftover values: three read over five old ones
  // leave three.
  if (n < valueCount) setCount(n);
  return 1;
}

namespace {

// The bracketed list of a number list field: the `[` has been taken. The
// elements are read by readElements (one loop over the input) into the
// field's storage; the counts and messages are those of the general list
// reader.
template <class ReadElements>
int readBracketedNumbers(QvInput* in, QvMField& field, ReadElements readElements) {
  char c;
  if (in->read(c) && c == ']') {
    // A count of 0 also releases the storage.
    if (field.valueCount > 0) field.setCount(0);
    return 1;
  }
  in->putBack(c);
  const int oldCount = field.valueCount;
  const QvInput::ListRead r = readElements();
  if (r.status == QvInput::kListDone) {
    // Set directly, not through setCount, because the bulk reader has already stored the elements.
    field.valueCount = r.count;
    return 1;
  }
  // Values below the old count that were not read keep their values.
  field.valueCount = r.count > oldCount ? r.count : oldCount;
  // The messages print r.count as it is where parseList prints n + 1, so the bulk reader has to
  // count the failing value too for the numbering to agree.
  switch (r.status) {
    case QvInput::kListOutOfMemory:
      in->noteOutOfMemory();
      break;
    case QvInput::kListBadSeparator:
      reportReadError(in, "Expected '%c' or '%c' but got '%c' while reading value %d", ',', ']',
                      r.badChar, r.count);
      break;
    default:
      reportReadError(in, "Couldn't read value %d of field", r.count);
      break;
  }
  return 0;
}

}  // namespace

// Only a bracketed list takes the bulk loop; otherwise the character goes back and parseList reads
// one value through parseOneValue. readCall is expanded inside a lambda in the member function, so
// its values and capacity are those of the field being read. Both paths end with trimStorage.
#define QV_NUMBER_LIST_PARSE(className, readCall)                     \
  int className::parseValue(QvInput* in) {                            \
    if (in == nullptr) return 0;                                      \
    char c;                                                           \
    int ok;                                                           \
    if (!in->read(c) || c != '[') {                                   \
      in->putBack(c);                                                 \
      ok = parseList(in); /* the single value without brackets */     \
    } else {                                                          \
      ok = readBracketedNumbers(in, *this, [&] { return readCall; }); \
    }                                                                 \
    trimStorage();                                                    \
    return ok;                                                        \
  }

// The last argument of readRealList is the number of floats per element. It must match perElement
// in QV_PLAIN_LIST, since both work on the same block.
QV_NUMBER_LIST_PARSE(QvMFFloat, in->readRealList(values, capacity, 1))
QV_NUMBER_LIST_PARSE(QvMFVec2f, in->readRealList(values, capacity, 2))
QV_NUMBER_LIST_PARSE(QvMFVec3f, in->readRealList(values, capacity, 3))
QV_NUMBER_LIST_PARSE(QvMFLong, in->readIntegerList(values, capacity))

#undef QV_NUMBER_LIST_PARSE

#define QV_PLAIN_LIST(className, elementType, perElement)                                 \
  className::className() : values(nullptr) {                                              \
    void* storage = nullptr;                                                              \
    resizePlain(storage, 1, sizeof(elementType) * (perElement), kPlainGrowthMinimum);     \
    values = static_cast<elementType*>(storage);                                          \
    if (values != nullptr)                                                                \
      for (int k = 0; k < (perElement); ++k) values[k] = elementType();                   \
  }                                                                                       \
  className::~className() { std::free(values); }                                          \
  int className::resizeStorage(int n) {                                                   \
    void* storage = values;                                                               \
    const int ok =                                                                        \
        resizePlain(storage, n, sizeof(elementType) * (perElement), kPlainGrowthMinimum); \
    values = static_cast<elementType*>(storage);                                          \
    return ok;                                                                            \
  }                                                                                       \
  void className::trimStorage() {                                                         \
    void* storage = values;                                                               \
    trimPlain(storage, sizeof(elementType) * (perElement));                               \
    values = static_cast<elementType*>(storage);                                          \
  }

QV_PLAIN_LIST(QvMFFloat, float, 1)
QV_PLAIN_LIST(QvMFLong, int32_t, 1)
QV_PLAIN_LIST(QvMFVec2f, float, 2)
QV_PLAIN_LIST(QvMFVec3f, float, 3)

#undef QV_PLAIN_LIST

int QvMFFloat::parseOneValue(QvInput* in, int index) {
  // The slot must already exist; parseList makes room before each call.
  return in != nullptr && in->read(values[index]);
}

int QvMFLong::parseOneValue(QvInput* in, int index) {
  long l;
  if (in == nullptr || !in->read(l)) return 0;
  values[index] = static_cast<int32_t>(l);
  return 1;
}

// The floats lie in one flat array, so element 3 starts at float 6. The size_t cast keeps the
// product from overflowing int.
int QvMFVec2f::parseOneValue(QvInput* in, int index) {
  return in != nullptr && readFloats(in, values + 2 * static_cast<size_t>(index), 2);
}

// Same layout with three floats each: element 2 takes floats 6 to 8.
int QvMFVec3f::parseOneValue(QvInput* in, int index) {
  return in != nullptr && readFloats(in, values + 3 * static_cast<size_t>(index), 3);
}

QvMFString::QvMFString() : values(nullptr) { resizeStorage(1); }

// Runs to capacity, not valueCount, because spare slots own a string too.
QvMFString::~QvMFString() {
  if (values != nullptr)
    for (int i = 0; i < capacity; ++i) delete values[i];
  std::free(values);
}

// Keeps the rule that each slot below capacity points to a string of its own. resizePlain handles
// just the array of pointers, so the strings are created and deleted around that call.
int QvMFString::resizeStorage(int n) {
  if (values == nullptr || n <= 0 || n >= capacity) {
    // Saved first, because resizePlain changes capacity and the loop below must know where the new
    // slots begin.
    const int oldCapacity = values != nullptr ? capacity : 0;
    if (values != nullptr && n <= 0)
      for (int i = 0; i < oldCapacity; ++i) delete values[i];
    void* storage = values;
    if (!resizePlain(storage, n, sizeof(QvString*), kStringGrowthMinimum)) return 0;
    values = static_cast<QvString**>(storage);
    if (values != nullptr) {
      // Growing from capacity 1 to 64 creates strings for slots 1 to 63 and leaves slot 0 alone.
      for (int i = oldCapacity; i < capacity; ++i) {
        values[i] = new (std::nothrow) QvString;
        if (values[i] == nullptr) {
          // Out of memory: the slots made so far are the capacity.
          capacity = i;
          if (valueCount > capacity) valueCount = capacity;
          // Still a success if the slots made cover the request: with n = 2 and a failure at slot
          // 10, the list goes on with capacity 10.
          return n <= capacity ? 1 : 0;
        }
      }
    }
    return 1;
  }
  // Within the capacity only the count changes; strings past it stay for later use.
  valueCount = n;
  return 1;
}

void QvMFString::trimStorage() {
  if (values == nullptr || capacity <= valueCount) return;
  const int keep = valueCount > 0 ? valueCount : 0;
  // The surplus strings must go before the array is cut, or their pointers would be lost.
  for (int i = keep; i < capacity; ++i) delete values[i];
  capacity = keep;
  if (keep == 0) {
    std::free(values);
    values = nullptr;
    return;
  }
  void* trimmed = std::realloc(values, static_cast<size_t>(keep) * sizeof(QvString*));
  // If realloc fails, the larger block stays in use. The capacity set above is still right,
  // because the slots past it no longer own strings.
  if (trimmed != nullptr) values = static_cast<QvString**>(trimmed);
}

int QvMFString::parseOneValue(QvInput* in, int index) {
  return in != nullptr && in->read(*values[index]);
}

// ---------------------------------------------------------------- createFieldOfType

QvField* createFieldOfType(const QvName& typeName) {
  // Names must match exactly, including case. The caller receives a new object, or null for an
  // unknown name, which readFieldSpecification treats as a failure unless the lenient profile
  // supplies a field.
  const char* t = typeName.getString();
  if (std::strcmp(t, "SFBitMask") == 0) return new QvSFBitMask;
  if (std::strcmp(t, "SFBool") == 0) return new QvSFBool;
  if (std::strcmp(t, "SFColor") == 0) return new QvSFColor;
  if (std::strcmp(t, "SFEnum") == 0) return new QvSFEnum;
  if (std::strcmp(t, "SFFloat") == 0) return new QvSFFloat;
  if (std::strcmp(t, "SFImage") == 0) return new QvSFImage;
  if (std::strcmp(t, "SFLong") == 0) return new QvSFLong;
  if (std::strcmp(t, "SFMatrix") == 0) return new QvSFMatrix;
  if (std::strcmp(t, "SFRotation") == 0) return new QvSFRotation;
  if (std::strcmp(t, "SFString") == 0) return new QvSFString;
  if (std::strcmp(t, "SFVec2f") == 0) return new QvSFVec2f;
  if (std::strcmp(t, "SFVec3f") == 0) return new QvSFVec3f;
  if (std::strcmp(t, "MFColor") == 0) return new QvMFColor;
  if (std::strcmp(t, "MFFloat") == 0) return new QvMFFloat;
  if (std::strcmp(t, "MFLong") == 0) return new QvMFLong;
  if (std::strcmp(t, "MFString") == 0) return new QvMFString;
  if (std::strcmp(t, "MFVec2f") == 0) return new QvMFVec2f;
  if (std::strcmp(t, "MFVec3f") == 0) return new QvMFVec3f;
  return nullptr;
}
