/*
 * Joins whichever parts of a failed check the caller has into one text and sends it to the plugin
 * log as an error; the fatal path does the same with a bare code, then aborts.
 */
#include "format_log/assertion.h"

#include <cstdlib>

#include "format_log/plugin_log.h"

namespace vek {
namespace {

bool Given(const char* text) {
  return text != nullptr && text[0] != '\0';
}

}  // namespace

std::string FormatAssertionMessage(const char* expression, const char* file, int32_t line,
                                   const char* function, const char* description) {
  std::string report = "Assertion failed!\n\n";
  if (Given(file)) {
    report += "File: ";
    report += file;
    report += "\n";
  }
  if (line != 0) {
    report += "Line: ";
    report += std::to_string(line);
    report += "\n\n";
  }
  if (Given(function)) {
    report += "Function: ";
    report += function;
    report += "\n\n";
  }
  // With only a code given, this part directly follows the heading's blank line.
  if (Given(expression)) {
    report += "Expression: ";
    report += expression;
  }
  if (Given(description)) {
    report += "\n\nDescription: ";
    report += description;
  }
  return report;
}

void AssertFailed(const char* expression, const char* description, const char* file, int32_t line,
                  const char* function) {
  const std::string report = FormatAssertionMessage(expression, file, line, function, description);
  // The report is an argument, not the format: a percent sign in an expression such as "a % b"
  // would otherwise start a conversion.
  PluginLog(kLogLevelError, kLogGroupDbg, 0, "%s", report.c_str());
}

void FatalAssertion(const char* code) {
  AssertFailed(code, "", "", 0, "");
  std::abort();
}

}  // namespace vek
