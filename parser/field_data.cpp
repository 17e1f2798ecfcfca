// QvFieldData: a node class's field declarations and enumeration choices, and
// the reading of a node's field part and of a `fields [ ... ]` declaration list.
#include <cstdint>
#include <cstring>

#include "parser/chars.h"
#include "parser/fields.h"
#include "parser/fields_node.h"
#include "parser/input.h"
#include "parser/node.h"
#include "parser/skip.h"

using zelvrml::parser::readWarning;

namespace {

// Keeps two tables for a node class, the fields with their byte offsets and the enumeration types
// with their choices, and reads the fields of a node through the first. The declare methods must
// have filled a table before it is searched. readFields takes one name at a time, readOneField
// finds its declaration, and the field at that offset in the node parses its own value. An
// undeclared name is an error, goes back to the input or, in the lenient profile, may have its
// value skipped with a warning.
constexpr int kEnumGrowth = 6;

QvEnumType* findEnumType(const QvPointerList& types, const QvName& typeName) {
  for (int i = 0; i < types.getLength(); ++i) {
    QvEnumType* t = static_cast<QvEnumType*>(types[i]);
    if (t->typeName == typeName) return t;
  }
  return nullptr;
}

}  // namespace

// Leading white space is passed by moving a pointer, but trailing white space needs a shortened
// copy with its own terminator. So " ON" is used in place, while "ON " goes through the copy. Null
// gives an empty name.
QvName internTrimmed(const char* text) {
  if (text == nullptr) return QvName();
  const char* start = text;
  while (zelvrml::detail::isSpace(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && zelvrml::detail::isSpace(start[length - 1])) --length;
  if (start[length] == '\0') return QvName(start);
  char* copy = new char[length + 1];
  std::memcpy(copy, start, length);
  copy[length] = '\0';
  const QvName trimmed(copy);
  delete[] copy;
  return trimmed;
}

// Entries are cast back to their type before delete. The declarations are freed here, not the
// fields they describe.
QvFieldData::~QvFieldData() {
  for (int i = 0; i < declarations.getLength(); ++i)
    delete static_cast<QvFieldDeclaration*>(declarations[i]);
  for (int i = 0; i < enumTypes.getLength(); ++i) {
    QvEnumType* t = static_cast<QvEnumType*>(enumTypes[i]);
    delete[] t->values;
    delete[] t->names;
    delete t;
  }
}

// The distance is computed on integers because a field made by readFieldSpecification is a
// separate allocation, not a member of the node, and subtracting unrelated pointers is undefined.
void QvFieldData::declareField(const QvNode* owner, const char* name, const QvField* field) {
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(field) -
                                                            reinterpret_cast<uintptr_t>(owner));
  declarations.append(new QvFieldDeclaration{QvName(name), offset});
}

const QvName& QvFieldData::getFieldName(int i) const {
  return static_cast<const QvFieldDeclaration*>(declarations[i])->name;
}

// Reverses declareField. A negative offset works too, since unsigned addition wraps: an object at
// 1000 with offset -40 gives 960.
QvField* QvFieldData::getField(const QvNode* object, int i) const {
  const std::ptrdiff_t offset = static_cast<const QvFieldDeclaration*>(declarations[i])->offset;
  return reinterpret_cast<QvField*>(reinterpret_cast<uintptr_t>(object) +
                                    static_cast<uintptr_t>(offset));
}

void QvFieldData::declareEnumValue(const char* typeName, const char* valueName, int value) {
  const QvName type = internTrimmed(typeName);
  const QvName choice = internTrimmed(valueName);
  QvEnumType* t = findEnumType(enumTypes, type);
  if (t == nullptr) {
    t = new QvEnumType{type, 0, kEnumGrowth, new int[kEnumGrowth], new QvName[kEnumGrowth]};
    enumTypes.append(t);
  }
  // The seventh choice of a type moves its six predecessors into arrays of 12. Array pointers that
  // lookupEnumType gave out for this type are invalid from here on.
  if (t->count == t->capacity) {
    const int capacity = t->capacity + kEnumGrowth;
    int* values = new int[capacity];
    QvName* names = new QvName[capacity];
    for (int i = 0; i < t->count; ++i) {
      values[i] = t->values[i];
      names[i] = t->names[i];
    }
    delete[] t->values;
    delete[] t->names;
    t->values = values;
    t->names = names;
    t->capacity = capacity;
  }
  t->values[t->count] = value;
  t->names[t->count] = choice;
  ++t->count;
}

// The results point into the table's own arrays, so the caller must not free them. An undeclared
// type returns 0 with a zero count and null arrays.
int QvFieldData::lookupEnumType(const char* typeName, int& count, const int*& values,
                                const QvName*& names) const {
  const QvEnumType* t = findEnumType(enumTypes, internTrimmed(typeName));
  if (t == nullptr) {
    count = 0;
    values = nullptr;
    names = nullptr;
    return 0;
  }
  count = t->count;
  values = t->values;
  names = t->names;
  return 1;
}

// The return value and found answer different questions: 0 means that a declared field failed to
// parse, while an undeclared name returns 1 with found at 0 and takes nothing from the input.
int QvFieldData::readOneField(QvInput* in, QvNode* object, const QvName& fieldName, int& found) {
  found = 0;
  for (int i = 0; i < declarations.getLength(); ++i) {
    if (static_cast<const QvFieldDeclaration*>(declarations[i])->name == fieldName) {
      found = 1;
      return getField(object, i)->readField(in, fieldName);
    }
  }
  return 1;
}

namespace {

// Lenient profile: after a field's value, a connection to another field
// (`= node . field`) is skipped with a warning. 0 when the text after `=`
// is not a connection.
int skipConnectionAfterValue(QvInput* in, const QvName& fieldName) {
  char c;
  // The end of the input after a value is no error here.
  if (!in->read(c)) return 1;
  if (c != '=') {
    in->putBack(c);
    return 1;
  }
  readWarning(in, in->getLineNumber(), "Connection of field \"%s\" skipped", fieldName.getString());
  if (zelvrml::parser::skipFieldConnection(in)) return 1;
  reportReadError(in, "Couldn't read the connection of field \"%s\"", fieldName.getString());
  return 0;
}

}  // namespace

int QvFieldData::readFields(QvInput* in, QvNode* object, int failOnUnlistedField) {
  const int lenient = zelvrml::parser::lenientProfile();
  // A group without fields reads children at once; in the lenient profile
  // it still passes over unknown fields first.
  if (declarations.getLength() == 0 && !lenient) return 1;
  QvName fieldName;
  in->read(fieldName, 1);
  // An empty name means that no further field follows, which ends the loop with success.
  while (!!fieldName) {
    const int line = in->getLineNumber();
    int found;
    if (!readOneField(in, object, fieldName, found)) return 0;
    if (found) {
      if (lenient && !skipConnectionAfterValue(in, fieldName)) return 0;
    } else if (lenient && (failOnUnlistedField ||
                           !zelvrml::parser::nextWordStartsNode(in, fieldName.getString()))) {
      // An unknown field: its value is passed over up to the next field of
      // the node, a child, or the closing brace.
      const char* typeName = object != nullptr ? object->getTypeName() : "";
      zelvrml::parser::LenientFileScope* scope = zelvrml::parser::LenientFileScope::of(in);
      if (scope == nullptr || scope->firstReport(typeName, fieldName.getString()))
        readWarning(in, line, "Unknown field \"%s\" of %s skipped", fieldName.getString(),
                    typeName);
      zelvrml::parser::skipFieldValue(in, this, !failOnUnlistedField);
    } else {
      if (failOnUnlistedField) {
        reportReadError(in, "Unknown field \"%s\"", fieldName.getString());
        return 0;
      }
      // The name may start a child node, so it goes back for the caller to read again.
      in->putBack(fieldName.getString());
      return 1;
    }
    in->read(fieldName, 1);
  }
  return 1;
}

// Accepts lists such as `[ SFFloat a, SFLong b ]`, and returns 1 once the closing bracket has been
// taken.
int QvFieldData::readFieldSpecification(QvInput* in, QvNode* object) {
  char c;
  if (!in->read(c) || c != '[') return 0;
  if (in->read(c) && c == ']') return 1;
  in->putBack(c);
  if (object == nullptr) return 0;
  // Decided once before the loop, because the first declareField would make the count nonzero.
  // Without create, the pairs are still read but declare nothing.
  const bool create = !object->isBuiltIn() && declarations.getLength() == 0;
  for (;;) {
    QvName typeName;
    QvName fieldName;
    in->read(typeName, 1);
    in->read(fieldName, 1);
    if (create) {
      QvField* field = createFieldOfType(typeName);
      if (field == nullptr && zelvrml::parser::lenientProfile())
        field = zelvrml::parser::createLenientFieldOfType(typeName);
      if (field == nullptr) return 0;
      field->attachTo(object);
      declareField(object, fieldName.getString(), field);
    }
    if (!in->read(c)) return 0;
    if (c == ']') return 1;
    if (c != ',') return 0;
    if (!in->read(c)) return 0;
    // A comma may stand before the closing bracket.
    if (c == ']') return 1;
    in->putBack(c);
  }
}
