// Reports of conditions the framework cannot survive. A report is logged at level 2 in group
// "DBG"; a fatal check names its condition by a code "ALE-" and eight upper-case hexadecimal
// digits, reports it and ends the process at once, without unwinding.
//
//   if (!IsPluginApiCompatible(plugin, host)) FatalAssertion("ALE-EECF0606");
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// The report text: "Assertion failed!" and a blank line, then the parts that are given:
// "File: " file, "Line: " line, "Function: " function, "Expression: " expression and
// "Description: " description. Null and empty texts and line 0 add nothing.
std::string FormatAssertionMessage(const char* expression, const char* file, int32_t line,
                                   const char* function, const char* description);

// Logs the report with PluginLog(2, "DBG", "%s", report) and returns.
void AssertFailed(const char* expression, const char* description, const char* file, int32_t line,
                  const char* function);

// The fatal check: reports the code as the expression alone, then ends the process abnormally.
[[noreturn]] void FatalAssertion(const char* code);

// FatalAssertion(code) unless condition holds.
inline void FatalCheck(bool condition, const char* code) {
  if (!condition) FatalAssertion(code);
}

}  // namespace vek
