/*
 * Keeps an ok flag beside a binding value through copies, moves and resets, and stores a failure
 * as a one-member structure that ErrorText reads back.
 */
#include "binding/binding_result.h"

#include <utility>

namespace vek {

namespace {
constexpr char kErrorMember[] = "error";
}  // namespace

BindingResult& BindingResult::operator=(const BindingResult& other) {
  if (&other == this) return *this;
  ok_ = other.ok_;
  CopyAssign(other);
  return *this;
}

BindingResult& BindingResult::MoveAssign(BindingResult&& other) {
  ok_ = other.ok_;
  if (&other != this) BindingProperty::MoveAssign(std::move(other));
  return *this;
}

void BindingResult::ResetOk() {
  Reset();
  ok_ = 1;
}

void BindingResult::SetError(const std::string& message) {
  std::string text = message;  // the message may be a text of this value
  Reset();
  ok_ = 0;
  MakeStructure();
  (*this)[kErrorMember].SetString(std::move(text));
}

const std::string& BindingResult::ErrorText() const {
  const std::string& none = SharedEmptyName().text;
  // An ok value may have a member of its own called "error"; that is data, so the flag is tested
  // before the lookup.
  if (ok_ != 0) return none;
  const std::string* text = Get(kErrorMember).GetString(nullptr);
  return text != nullptr ? *text : none;
}

}  // namespace vek
