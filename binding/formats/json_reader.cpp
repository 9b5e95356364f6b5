#include "binding/formats/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <string_view>

#include "binding/formats/rapidjson_allocator.h"
#include "format_log/format.h"

namespace vek {
namespace {

constexpr char kParseErrorFormat[] = "Error: %s at offset %u.";
constexpr char kTooDeepFormat[] = "Error: Nesting deeper than 1000 levels at offset %u.";
static_assert(kMaxNestingDepth == 1000, "the message names the depth");

// A text ends at its first NUL character, also one written as \u0000.
std::string_view UpToNul(const char* text, unsigned length) {
  const void* nul = memchr(text, 0, length);
  return {text,
          nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length};
}

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

BindingPropertyBuilder::BindingPropertyBuilder(BindingProperty& root)
    : root_(root), target_(&root) {
  containers_.reserve(16);
}

// Inside an array every value is a new element; inside an object the last key chose the
// target, and at the top level it is the root.
inline BindingProperty& BindingPropertyBuilder::Place() {
  if (!containers_.empty() && containers_.back()->kind_ == BindingPropertyKind::Collection) {
    target_ = &containers_.back()->AppendEmpty();
  }
  return *target_;
}

inline bool BindingPropertyBuilder::Open() {
  if (containers_.size() < kMaxNestingDepth) return true;
  tooDeep_ = true;
  return false;
}

bool BindingPropertyBuilder::Null() {
  Place();
  return true;
}

bool BindingPropertyBuilder::Bool(bool value) {
  Place().SetBool(value);
  return true;
}

bool BindingPropertyBuilder::Int(int value) {
  Place().SetSigned(static_cast<int64_t>(value));
  return true;
}

bool BindingPropertyBuilder::Uint(unsigned value) {
  Place().SetUnsigned(value);
  return true;
}

bool BindingPropertyBuilder::Int64(int64_t value) {
  Place().SetSigned(value);
  return true;
}

bool BindingPropertyBuilder::Uint64(uint64_t value) {
  Place().SetUnsigned(value);
  return true;
}

bool BindingPropertyBuilder::Double(double value) {
  Place().SetFloat(value);
  return true;
}

bool BindingPropertyBuilder::RawNumber(const char* text, unsigned length, bool copy) {
  return String(text, length, copy);  // only with a flag that is never given
}

bool BindingPropertyBuilder::String(const char* text, unsigned length, bool) {
  const std::string_view value = UpToNul(text, length);
  Place().SetString(value.data(), value.size());
  return true;
}

bool BindingPropertyBuilder::StartObject() {
  if (!Open()) return false;
  BindingProperty& value = Place();
  value.MakeStructure();
  containers_.push_back(&value);
  return true;
}

bool BindingPropertyBuilder::Key(const char* text, unsigned length, bool) {
  target_ = &containers_.back()->Member(UpToNul(text, length));
  return true;
}

bool BindingPropertyBuilder::EndObject(unsigned) {
  containers_.pop_back();
  return true;
}

bool BindingPropertyBuilder::StartArray() {
  if (!Open()) return false;
  BindingProperty& value = Place();
  value.MakeCollection();
  containers_.push_back(&value);
  return true;
}

bool BindingPropertyBuilder::EndArray(unsigned) {
  containers_.pop_back();
  return true;
}

BindingResult JsonToProperty(const char* text) {
  BindingResult result;
  if (text == nullptr) return result;
  size_t skipped = 0;
  while (IsBlank(text[skipped])) ++skipped;
  if (text[skipped] == '\0') return result;  // a blank text is an empty value

  BindingPropertyBuilder builder(result);
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, HookedRapidJsonAllocator> reader;
  rapidjson::StringStream stream(text + skipped);
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseDefaultFlags>(stream, builder);
  if (parsed) return result;

  const size_t at = parsed.Offset() + skipped;
  const unsigned offset = static_cast<unsigned>(at);
  if (builder.TooDeep()) {
    result.SetError(Format(kTooDeepFormat, offset));
    return result;
  }
  rapidjson::ParseErrorCode code = parsed.Code();
  // This RapidJSON release reports an unescaped control character in a string as an invalid
  // escape (its offset is the character itself, while a bad escape's is its backslash); the
  // error is an invalid encoding, as later releases name it.
  if (code == rapidjson::kParseErrorStringEscapeInvalid &&
      static_cast<unsigned char>(text[at]) < 0x20) {
    code = rapidjson::kParseErrorStringInvalidEncoding;
  }
  result.SetError(Format(kParseErrorFormat, rapidjson::GetParseError_En(code), offset));
  return result;
}

BindingResult JsonToProperty(const std::string& text) {
  return JsonToProperty(text.c_str());
}

}  // namespace vek
