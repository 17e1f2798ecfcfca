// The tool's JSON output, written with nlohmann-json.
//
// Objects keep the order in which their keys are set. Texts that are not
// valid UTF-8 (file names, type names of a file) get U+FFFD for each bad
// byte, and everything beyond ASCII is escaped, so that every line is valid
// JSON whatever a name holds.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zelvrml::tool {

using Json = nlohmann::ordered_json;

// One compact line of JSON, without the newline.
std::string JsonText(const Json& value);

// The double whose shortest text is the float's shortest text (0.1f gives
// 0.1, not 0.10000000149011612); non-finite values give 0.
double JsonFloat(float value);

// The double of the value's 10-significant-digit text; non-finite gives 0.
double JsonDouble(double value);

}  // namespace zelvrml::tool
