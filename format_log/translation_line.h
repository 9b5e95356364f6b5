// The expression that recognises a translation line: tr, a quoted key, "=" and a quoted
// value, with blanks or tabs allowed around each part; it captures key and value.
#pragma once

#include <memory>
#include <regex>

namespace vek {

inline constexpr const char* kTranslationLinePattern =
    "[ \\t]*tr[ \\t]*\"([^\"]*)\"[ \\t]*=[ \\t]*\"([^\"]*)\"[ \\t]*";

// The expression in the ECMAScript grammar, or null when the library refuses to build it.
// It matches recursively, so callers keep the lines they give it short.
std::unique_ptr<std::regex> BuildTranslationLineExpression();

}  // namespace vek
