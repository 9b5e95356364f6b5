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
  if (length <= 32) {  // most keys and texts: no call
    for (unsigned i = 0; i < length; ++i) {
      if (text[i] == '\0') return {text, i};
    }
    return {text, length};
  }
  const void* nul = memchr(text, 0, length);
  return {text,
          nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length};
}

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

uint32_t RecentSlot(std::string_view text, uint64_t orderKey) {
  uint64_t tail = 0;
  if (text.size() > 8) __builtin_memcpy(&tail, text.data() + text.size() - 8, sizeof tail);
  const uint64_t mixed = (orderKey ^ tail ^ text.size()) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mixed >> 56);
}

}  // namespace

BindingPropertyBuilder::BindingPropertyBuilder(BindingProperty& root)
    : root_(root), target_(&root) {
  containers_.reserve(16);
}

BindingPropertyBuilder::~BindingPropertyBuilder() {
  for (InternedName* entry : recent_) {
    if (entry != nullptr) root_.arena_->ReleaseName(entry);
  }
}

InternedName* BindingPropertyBuilder::Intern(std::string_view text) {
  if (text.empty()) return &SharedEmptyName();
  const uint64_t orderKey = NameOrderKey(text);
  InternedName*& recent = recent_[RecentSlot(text, orderKey) % kRecentNames];
  if (recent != nullptr && recent->orderKey == orderKey && recent->text.size() == text.size() &&
      __builtin_memcmp(recent->text.data(), text.data(), text.size()) == 0) {
    ++recent->count;
    return recent;
  }
  PropertyArena& arena = PropertyArena::GetOrCreate(root_);
  InternedName* entry = arena.InternName(text, Fnv1aHash(text, kFnv1aBasis));
  if (recent != nullptr) arena.ReleaseName(recent);
  ++entry->count;  // the slot's own reference
  recent = entry;
  return entry;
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
  BindingProperty& value = Place();
  value.SetInterned(Intern(UpToNul(text, length)));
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
  target_ = &containers_.back()->Member(Intern(UpToNul(text, length)));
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
