// Message templates with named placeholders in braces ("Error response for {method} {url}:
// {error}"). One pass turns such a template into a positional one for Format ("{method}"
// becomes "%1") and stores every named argument in a field table, so a failure carries both a
// readable message and machine-readable values.
#pragma once

#include <cstdint>
#include <string>

#include "format_log/failure_field_value.h"

namespace vek {

// One parsed placeholder. Inside braces "!" suppresses the placeholder, "?" starts the text
// shown for an empty value, "@" a conversion ("str", "hex"), ":" a printf format; "\" takes
// the next character literally; "{#" marks a typed name, which gets its value's type suffix.
struct NamedFieldSpec {
  std::string name;
  std::string emptyText;
  std::string format;
  std::string conversion;
  bool typed = false;
  bool suppress = false;
  bool emptyTextGiven = false;
  bool formatGiven = false;
  bool printfSpec = false;  // format holds a printf specification from outside braces
  bool conversionGiven = false;
};

// Rewrites templateText into outTemplate (appended) and stores the named arguments in fields.
// args are numbered from 1; placeholders beyond count write nothing. A conversion may change
// an argument in place (it becomes a string).
void FormatNamedFields(const char* templateText, FailureFieldValue* args, uint32_t count,
                       std::string& outTemplate, FailureFieldTable& fields);

// Applies one placeholder for argument argNumber (1 <= argNumber <= count).
void RenderNamedField(NamedFieldSpec& spec, FailureFieldValue* args, uint32_t argNumber,
                      std::string& outTemplate, FailureFieldTable& fields);

// The most arguments FormatFieldValues takes; later ones are ignored.
inline constexpr uint32_t kMaxFieldValueArguments = 16;

// Format of a positional template whose arguments are field values, each shown as its type.
std::string FormatFieldValues(const char* positionalTemplate, const FailureFieldValue* args,
                              uint32_t count);

}  // namespace vek
