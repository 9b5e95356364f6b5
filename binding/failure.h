// The error value of every fallible operation: a code, a message and named fields. Failures
// are built from templates whose named placeholders ("{method}") become both the text and the
// fields; their text form is the message (with the code) or, with fields, a JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "format_log/failure_field_value.h"
#include "format_log/format.h"
#include "format_log/named_fields.h"

namespace vek {

// The field that Failure::SetCode adds.
inline constexpr char kErrorCodeField[] = "errorCode_int";

// An owned text (alternative 0) or a pointer to a static text (alternative 1, null in a
// default failure).
using FailureMessage = std::variant<std::string, const char*>;

class Failure {
 public:
  // Code 0, a null static message, no fields.
  Failure() : message_(std::in_place_index<1>, nullptr) {}
  // Code 0, text as the owned message, no fields.
  explicit Failure(std::string&& text) : message_(std::in_place_index<0>, std::move(text)) {}
  Failure(const Failure& other) = default;
  Failure(Failure&& other) noexcept;
  Failure& operator=(const Failure& other) = default;
  Failure& operator=(Failure&& other) noexcept;

  // A failure whose message is a text that outlives it.
  static Failure WithStaticMessage(const char* text);

  int32_t Code() const { return code_; }
  // The static pointer (which may be null) or the owned text.
  const char* Message() const;
  void SetMessage(std::string text) { message_.emplace<0>(std::move(text)); }
  // Nothing for 0; otherwise the code, also as the field "errorCode_int".
  void SetCode(int32_t code);
  // Inserts the field or replaces its value, as a signed 64-bit integer.
  void AddField(const char* name, int32_t value);
  const FailureFieldTable& Fields() const { return fields_; }
  FailureFieldTable& Fields() { return fields_; }

  // "" for a null message; the message, with " (code)" when the code is set, when there are
  // no fields besides the code; else compact JSON: "message" first, then every field.
  std::string ToString() const;

 private:
  int32_t code_ = 0;
  FailureMessage message_;
  FailureFieldTable fields_;
};

// A failure argument of Format is shown as its text form.
template <>
struct FormatArgAdapter<Failure> : FormatTextArgAdapter<FormatArgAdapter<Failure>, Failure> {
  static std::string Text(const Failure& failure) { return failure.ToString(); }
};

namespace failure_detail {

inline FailureFieldValue TextField(const char* text) {
  return FailureFieldValue::String(text != nullptr ? std::string(text) : std::string());
}
inline FailureFieldValue TextField(const std::string& text) {
  return FailureFieldValue::String(text);
}
inline FailureFieldValue TextField(std::string_view text) {
  return FailureFieldValue::String(std::string(text));
}

}  // namespace failure_detail

// Packs the arguments as string fields, runs the named-field pass of templateText into fields
// and returns the message: the rewritten template formatted with the same arguments.
template <typename... Args>
std::string FormatNamed(FailureFieldTable& fields, const char* templateText, const Args&... args) {
  FailureFieldValue values[sizeof...(Args) + 1] = {failure_detail::TextField(args)...,
                                                   FailureFieldValue()};
  std::string positional;
  FormatNamedFields(templateText, values, sizeof...(Args), positional, fields);
  return FormatFieldValues(positional.c_str(), values, sizeof...(Args));
}

// A failure from a template: "Error response for {method} {url}: {error}" with three texts
// gives that message and the fields method, url and error. Arguments are texts.
template <typename... Args>
Failure MakeFailure(const char* templateText, const Args&... args) {
  Failure failure;
  failure.SetMessage(FormatNamed(failure.Fields(), templateText, args...));
  return failure;
}

// The same with a code, whose field "errorCode_int" comes first.
template <typename... Args>
Failure MakeFailureWithCode(int32_t code, const char* templateText, const Args&... args) {
  Failure failure;
  failure.SetCode(code);
  failure.SetMessage(FormatNamed(failure.Fields(), templateText, args...));
  return failure;
}

}  // namespace vek
