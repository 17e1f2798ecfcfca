// Minimal JSON text building for the tool's machine-readable output.
//
// JsonString quotes and escapes any byte string: quotes, backslashes and
// control characters are escaped, and bytes that are not valid UTF-8 become
// U+FFFD, so the output is always valid JSON whatever a file name or a type
// name in a file contains.
#pragma once

#include <string>

namespace zeltool {

std::string JsonString(const std::string& text);

}  // namespace zeltool
