// Field classes of the VRML parser: single values (QvSF...) and lists (QvMF...),
// and QvFieldData, the class-wide table that names a node class's fields.
//
// Usage: node classes hold their fields as public members, named as the VRML
// fields (QvCoordinate3::point, QvMaterial::diffuseColor). Readers of a node
// use the values directly: an SF field's `value` (or its named members), an
// MF field's `valueCount` and `values` (vectors and colours are packed floats,
// 3 or 2 per element). A field owns its storage; QvMFString owns its strings.
//
// Bad input: value syntax errors are reported through reportReadError and the
// read fails; values read before the failure stay in the field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/names.h"
#include "platform/api.h"

class QvInput;
class QvNode;

class ZEL_VRML_API QvField {
 public:
  enum Flag { hasDefaultValue = 1, ignoreMarked = 2 };

  QvField() : flags(hasDefaultValue), container(nullptr) {}
  virtual ~QvField();
  QvField(const QvField&) = delete;
  QvField& operator=(const QvField&) = delete;

  // The type's value syntax; 1 or 0.
  virtual int parseValue(QvInput* in) = 0;

  // Sets the owner and marks the value as default.
  void attachTo(QvNode* node) {
    container = node;
    flags |= hasDefaultValue;
  }
  // Reads the value that follows a field name, with the ignore mark `~`.
  int readField(QvInput* in, const QvName& fieldName);

  int isDefault() const { return (flags & hasDefaultValue) != 0; }
  int isIgnored() const { return (flags & ignoreMarked) != 0; }
  void setDefault(int on) { flags = on ? (flags | hasDefaultValue) : (flags & ~hasDefaultValue); }
  QvNode* getContainer() const { return container; }

  int flags;
  QvNode* container;
};

// ---------------------------------------------------------------- single values

class ZEL_VRML_API QvSFEnum : public QvField {
 public:
  QvSFEnum() : value(0), choiceCount(0), choiceValues(nullptr), choiceNames(nullptr) {}
  int parseValue(QvInput* in) override;
  // Index of the choice with that name, or -1.
  int findChoice(const QvName& n) const;

  int value;
  int choiceCount;
  const int* choiceValues;
  const QvName* choiceNames;
};

class ZEL_VRML_API QvSFBitMask : public QvSFEnum {
 public:
  int parseValue(QvInput* in) override;
};

class ZEL_VRML_API QvSFBool : public QvField {
 public:
  QvSFBool() : value(0) {}
  int parseValue(QvInput* in) override;
  int value;
};

class ZEL_VRML_API QvSFFloat : public QvField {
 public:
  QvSFFloat() : value(0.0f) {}
  int parseValue(QvInput* in) override;
  float value;
};

class ZEL_VRML_API QvSFLong : public QvField {
 public:
  QvSFLong() : value(0) {}
  int parseValue(QvInput* in) override;
  int32_t value;
};

class ZEL_VRML_API QvSFVec2f : public QvField {
 public:
  QvSFVec2f() : value{0.0f, 0.0f} {}
  int parseValue(QvInput* in) override;
  float value[2];
};

class ZEL_VRML_API QvSFVec3f : public QvField {
 public:
  QvSFVec3f() : value{0.0f, 0.0f, 0.0f} {}
  int parseValue(QvInput* in) override;
  float value[3];
};

// Stored and read exactly as QvSFVec3f: red, green, blue.
class ZEL_VRML_API QvSFColor : public QvField {
 public:
  QvSFColor() : value{0.0f, 0.0f, 0.0f} {}
  int parseValue(QvInput* in) override;
  float value[3];
};

class ZEL_VRML_API QvSFRotation : public QvField {
 public:
  QvSFRotation() : axis{0.0f, 0.0f, 1.0f}, angle(0.0f) {}
  int parseValue(QvInput* in) override;
  float axis[3];
  float angle;
};

// Sixteen floats in file order.
class ZEL_VRML_API QvSFMatrix : public QvField {
 public:
  QvSFMatrix();
  int parseValue(QvInput* in) override;
  float value[4][4];
};

class ZEL_VRML_API QvSFString : public QvField {
 public:
  int parseValue(QvInput* in) override;
  QvString value;
};

// width x height pixels of `components` bytes each, most significant byte
// first, rows in file order. pixels is owned; null when there are no bytes.
// Use getByteCount() for the size of pixels: it is 0 whenever pixels is null
// (also when width times height is 0 or less).
class ZEL_VRML_API QvSFImage : public QvField {
 public:
  QvSFImage() : width(0), height(0), components(0), pixels(nullptr) {}
  ~QvSFImage() override;
  int parseValue(QvInput* in) override;
  // Bytes held in pixels: width * height * components, or 0 without pixels.
  size_t getByteCount() const;

  int16_t width;
  int16_t height;
  int32_t components;
  unsigned char* pixels;
};

// ---------------------------------------------------------------- lists

// Lists hold exactly as many elements as were read: the storage is trimmed
// to valueCount after every read (an empty list releases it).
class ZEL_VRML_API QvMField : public QvField {
 public:
  QvMField() : valueCount(0), capacity(0) {}
  // `[ v, v, ... ]` or a single value without brackets. In the lenient
  // profile elements may be separated by white space instead of commas.
  int parseValue(QvInput* in) override;
  // Resizes to n values when n differs from valueCount.
  virtual void setCount(int n);
  int getNum() const { return valueCount; }

  int valueCount;
  int capacity;

 protected:
  // Makes room for n values and sets valueCount to n; 0 when memory ran out.
  virtual int resizeStorage(int n) = 0;
  virtual int parseOneValue(QvInput* in, int index) = 0;
  // Releases the storage beyond valueCount.
  virtual void trimStorage() = 0;
  // The list syntax element by element (parseValue without the trimming).
  int parseList(QvInput* in);
  // Growth rule shared by the lists; elementSize bytes per element.
  int resizePlain(void*& storage, int n, size_t elementSize, int minimum);
  void trimPlain(void*& storage, size_t elementSize);
};

class ZEL_VRML_API QvMFFloat : public QvMField {
 public:
  QvMFFloat();
  ~QvMFFloat() override;
  // The list read in one loop over the input (see QvInput::readRealList).
  int parseValue(QvInput* in) override;
  float* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

class ZEL_VRML_API QvMFLong : public QvMField {
 public:
  QvMFLong();
  ~QvMFLong() override;
  // The list read in one loop over the input (see QvInput::readRealList).
  int parseValue(QvInput* in) override;
  int32_t* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

// Two floats per element.
class ZEL_VRML_API QvMFVec2f : public QvMField {
 public:
  QvMFVec2f();
  ~QvMFVec2f() override;
  // The list read in one loop over the input (see QvInput::readRealList).
  int parseValue(QvInput* in) override;
  float* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

// Three floats per element.
class ZEL_VRML_API QvMFVec3f : public QvMField {
 public:
  QvMFVec3f();
  ~QvMFVec3f() override;
  // The list read in one loop over the input (see QvInput::readRealList).
  int parseValue(QvInput* in) override;
  float* values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

// Three floats per element, stored and read exactly as QvMFVec3f.
class ZEL_VRML_API QvMFColor : public QvMFVec3f {};

// One owned QvString per slot of the storage.
class ZEL_VRML_API QvMFString : public QvMField {
 public:
  QvMFString();
  ~QvMFString() override;
  QvString** values;

 protected:
  int resizeStorage(int n) override;
  int parseOneValue(QvInput* in, int index) override;
  void trimStorage() override;
};

// A new heap field whose file type name ("SFFloat", "MFString", ...) equals
// typeName, or null. The caller owns it.
ZEL_VRML_API QvField* createFieldOfType(const QvName& typeName);

// The name of the text without leading and trailing white space.
ZEL_VRML_API QvName internTrimmed(const char* text);

// ---------------------------------------------------------------- field data

struct QvFieldDeclaration {
  QvName name;
  std::ptrdiff_t offset;  // bytes from the node object to the field object
};

struct QvEnumType {
  QvName typeName;
  int count;
  int capacity;
  int* values;
  QvName* names;
};

class ZEL_VRML_API QvFieldData {
 public:
  QvFieldData() = default;
  ~QvFieldData();
  QvFieldData(const QvFieldData&) = delete;
  QvFieldData& operator=(const QvFieldData&) = delete;

  void declareField(const QvNode* owner, const char* name, const QvField* field);
  void declareEnumValue(const char* typeName, const char* valueName, int value);
  // 1 with the type's choices, or 0 with count 0 and null arrays.
  int lookupEnumType(const char* typeName, int& count, const int*& values,
                     const QvName*& names) const;

  int getNumFields() const { return declarations.getLength(); }
  const QvName& getFieldName(int i) const;
  // The field object of declaration i inside object.
  QvField* getField(const QvNode* object, int i) const;

  int readFields(QvInput* in, QvNode* object, int failOnUnlistedField);
  int readOneField(QvInput* in, QvNode* object, const QvName& fieldName, int& found);
  int readFieldSpecification(QvInput* in, QvNode* object);

 private:
  QvPointerList declarations;
  QvPointerList enumTypes;
};
