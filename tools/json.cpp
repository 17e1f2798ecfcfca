/*
 * Serialises JSON, and passes numbers through their shortened text and back so that they print
 * without stray binary digits.
 */
#include "tools/json.h"

#include <cstdlib>

#include "tools/cli.h"

namespace zelvrml::tool {

std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

double JsonFloat(float value) { return std::strtod(FormatFloat(value).c_str(), nullptr); }

double JsonDouble(double value) { return std::strtod(FormatDouble(value).c_str(), nullptr); }

}  // namespace zelvrml::tool
