/*
 * Compares an answer with an expected value and returns the first difference as text, an empty
 * text meaning a match. AnswerMismatch deals with error answers itself and hands results to
 * Mismatch, which walks the expected value recursively and extends the path on the way down. The
 * first mismatch found is passed back up unchanged.
 */
#include "host/answer_expectation.h"

#include <cstdint>

#include "host/dev_value_json.h"

namespace vek {
namespace {

bool IsNumber(const DevValue& value) {
  return value.kind() == DevValue::Kind::kSigned || value.kind() == DevValue::Kind::kUnsigned ||
         value.kind() == DevValue::Kind::kFloat;
}

// Both values must be numbers. As soon as one is a float both are compared as doubles, so large
// integers lose precision: 9007199254740993 equals 9007199254740992.0.
bool SameNumber(const DevValue& a, const DevValue& b) {
  using Kind = DevValue::Kind;
  if (a.kind() == Kind::kFloat || b.kind() == Kind::kFloat) {
    auto asDouble = [](const DevValue& v) {
      if (v.kind() == Kind::kSigned) return static_cast<double>(v.AsSigned());
      if (v.kind() == Kind::kUnsigned) return static_cast<double>(v.AsUnsigned());
      return v.AsFloat();
    };
    return asDouble(a) == asDouble(b);
  }
  if (a.kind() == b.kind()) return a == b;
  // One signed, one unsigned: equal only when the signed one is not negative.
  const DevValue& signedValue = a.kind() == Kind::kSigned ? a : b;
  const DevValue& unsignedValue = a.kind() == Kind::kSigned ? b : a;
  // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and match
  // that unsigned value.
  return signedValue.AsSigned() >= 0 &&
         static_cast<uint64_t>(signedValue.AsSigned()) == unsignedValue.AsUnsigned();
}

std::string Describe(const std::string& path, const DevValue& actual, const DevValue& expected) {
  return (path.empty() ? std::string("the answer") : path) + " is " + DevValueToJson(actual) +
         ", not " + DevValueToJson(expected);
}

std::string Mismatch(const std::string& path, const DevValue& actual, const DevValue& expected) {
  using Kind = DevValue::Kind;
  // Comes before the tests of kind, so that a signed 5 can match an unsigned 5 or 5.0.
  if (IsNumber(expected)) {
    return IsNumber(actual) && SameNumber(actual, expected) ? ""
                                                            : Describe(path, actual, expected);
  }
  if (expected.kind() == Kind::kMap) {
    if (actual.kind() != Kind::kMap) return Describe(path, actual, expected);
    for (const auto& [key, member] : expected.AsMap()) {
      const std::string memberPath = path.empty() ? key : path + "." + key;
      const DevValue* found = actual.Find(key);
      if (found == nullptr) return memberPath + " is missing";
      std::string mismatch = Mismatch(memberPath, *found, member);
      if (!mismatch.empty()) return mismatch;
    }
    return "";
  }
  if (expected.kind() == Kind::kArray) {
    if (actual.kind() != Kind::kArray) return Describe(path, actual, expected);
    const DevValue::Array& actualElements = actual.AsArray();
    const DevValue::Array& expectedElements = expected.AsArray();
    // Equal sizes are also what keeps the index below within both arrays.
    if (actualElements.size() != expectedElements.size()) {
      return (path.empty() ? std::string("the answer") : path) + " has " +
             std::to_string(actualElements.size()) + " elements, not " +
             std::to_string(expectedElements.size());
    }
    // The path grows by index, so "members" becomes "members[1]" and then "members[1].id"; an
    // array at the top gives "[1]".
    for (size_t i = 0; i < expectedElements.size(); ++i) {
      std::string mismatch =
          Mismatch(path + "[" + std::to_string(i) + "]", actualElements[i], expectedElements[i]);
      if (!mismatch.empty()) return mismatch;
    }
    return "";
  }
  return actual == expected ? "" : Describe(path, actual, expected);
}

}  // namespace

std::string AnswerMismatch(const DevResponse& response, const DevValue& expected) {
  if (response.error.has_value()) {
    // Only a text can match an error; any other expectation reports the error itself.
    if (expected.kind() != DevValue::Kind::kString) {
      return "the answer is the error \"" + *response.error + "\"";
    }
    // An empty expected text is found in every message, so it accepts any error.
    if (response.error->find(expected.AsString()) != std::string::npos) return "";
    return "the error \"" + *response.error + "\" does not contain " + DevValueToJson(expected);
  }
  return Mismatch("", response.result, expected);
}

}  // namespace vek
