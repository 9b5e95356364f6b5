// GCC 12 warns, at low optimisation, that the regular-expression compiler of its own library
// may read an uninitialised function object; the warning is about library code, not this
// file, and is silenced for this file alone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "format_log/translation_line.h"

namespace vek {

std::unique_ptr<std::regex> BuildTranslationLineExpression() {
  // The pattern is fixed and valid; the library throws only on a bad pattern or an
  // expression too complex for it, and a caller at load must go on either way.
  try {
    return std::make_unique<std::regex>(kTranslationLinePattern, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    return nullptr;
  }
}

}  // namespace vek
