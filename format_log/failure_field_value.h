// A named value of a failure: a bool, a signed or unsigned 64-bit integer, a double or a
// string, tagged with its type. Failures keep these in a table by name; the named-field pass
// takes its arguments in the same form.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "format_log/format.h"

namespace vek {

enum class FailureFieldType : uint32_t {
  kBool = 1,
  kInt64 = 2,
  kUint64 = 3,
  kDouble = 4,
  kString = 5,
};

struct FailureFieldValue {
  FailureFieldType type = FailureFieldType::kString;
  std::string text;  // the value when type is kString
  union Scalar {
    bool boolean;
    int64_t int64;
    uint64_t uint64;
    double real;
  } scalar{.uint64 = 0};  // the value when type is kBool to kDouble

  static FailureFieldValue Bool(bool value) {
    FailureFieldValue field;
    field.type = FailureFieldType::kBool;
    field.scalar.boolean = value;
    return field;
  }
  static FailureFieldValue Int64(int64_t value) {
    FailureFieldValue field;
    field.type = FailureFieldType::kInt64;
    field.scalar.int64 = value;
    return field;
  }
  static FailureFieldValue Uint64(uint64_t value) {
    FailureFieldValue field;
    field.type = FailureFieldType::kUint64;
    field.scalar.uint64 = value;
    return field;
  }
  static FailureFieldValue Double(double value) {
    FailureFieldValue field;
    field.type = FailureFieldType::kDouble;
    field.scalar.real = value;
    return field;
  }
  static FailureFieldValue String(std::string value) {
    FailureFieldValue field;
    field.type = FailureFieldType::kString;
    field.text = std::move(value);
    return field;
  }

  // Same type and same value (the scalar compared as its type reads it).
  friend bool operator==(const FailureFieldValue& a, const FailureFieldValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
      case FailureFieldType::kBool:
        return a.scalar.boolean == b.scalar.boolean;
      case FailureFieldType::kInt64:
        return a.scalar.int64 == b.scalar.int64;
      case FailureFieldType::kUint64:
        return a.scalar.uint64 == b.scalar.uint64;
      case FailureFieldType::kDouble:
        return a.scalar.real == b.scalar.real;
      case FailureFieldType::kString:
        return a.text == b.text;
    }
    return false;
  }
};

// A failure's named fields: one value per distinct name, in the table's own order.
using FailureFieldTable = std::unordered_map<std::string, FailureFieldValue>;

// Formats a field value as its type would be: a bool as an int (0 or 1), the integers and the
// double with their own letters, a string with "s".
template <>
struct FormatArgAdapter<FailureFieldValue> {
  static constexpr const char* kAllowed = "s";
  static constexpr uint8_t kIsInteger = 0;
  static uint32_t FormatArg(FormatArgCall& call) {
    const FailureFieldValue& field = *static_cast<const FailureFieldValue*>(call.argument);
    switch (field.type) {
      case FailureFieldType::kBool: {
        const int32_t value = field.scalar.boolean ? 1 : 0;
        call.argument = &value;
        return FormatArgAdapter<int32_t>::FormatArg(call);
      }
      case FailureFieldType::kInt64: {
        const long long value = field.scalar.int64;
        call.argument = &value;
        return FormatArgAdapter<long long>::FormatArg(call);
      }
      case FailureFieldType::kUint64: {
        const unsigned long long value = field.scalar.uint64;
        call.argument = &value;
        return FormatArgAdapter<unsigned long long>::FormatArg(call);
      }
      case FailureFieldType::kDouble:
        call.argument = &field.scalar.real;
        return FormatArgAdapter<double>::FormatArg(call);
      case FailureFieldType::kString:
        break;
    }
    call.argument = &field.text;
    return FormatArgAdapter<std::string>::FormatArg(call);
  }
  static int32_t ToInt(const void*) { return 0; }
};

}  // namespace vek
