// Writes a binding value as JSON text, compact or pretty, through RapidJSON's writers. Byte
// strings become Base64 texts, enumeration values their registered names where the registry
// knows them, and a NaN or infinite float null, so the text is always well-formed JSON.
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "binding/binding_property.h"
#include "binding/binding_property_visitor.h"
#include "binding/formats/rapidjson_allocator.h"

namespace vek {

class BindingRegistry;

using JsonOutputBuffer =
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, HookedRapidJsonAllocator>;
using CompactJsonWriter = rapidjson::Writer<JsonOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                            HookedRapidJsonAllocator>;
using PrettyJsonWriter = rapidjson::PrettyWriter<JsonOutputBuffer, rapidjson::UTF8<>,
                                                 rapidjson::UTF8<>, HookedRapidJsonAllocator>;

}  // namespace vek

// RapidJSON's Writer formats numbers straight into its own StringBuffer but copies them byte by
// byte into any other stream, and copies texts byte by byte everywhere. These are the direct
// forms for the hooked buffer, with the same text; the pretty writer inherits them. Declared
// here, before any use, so that every user of the writers sees them.
namespace rapidjson {

template <>
inline bool vek::CompactJsonWriter::WriteInt(int i) {
  char* buffer = os_->Push(11);
  const char* end = internal::i32toa(i, buffer);
  os_->Pop(static_cast<size_t>(11 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteUint(unsigned u) {
  char* buffer = os_->Push(10);
  const char* end = internal::u32toa(u, buffer);
  os_->Pop(static_cast<size_t>(10 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteInt64(int64_t i64) {
  char* buffer = os_->Push(21);
  const char* end = internal::i64toa(i64, buffer);
  os_->Pop(static_cast<size_t>(21 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteUint64(uint64_t u64) {
  char* buffer = os_->Push(20);
  const char* end = internal::u64toa(u64, buffer);
  os_->Pop(static_cast<size_t>(20 - (end - buffer)));
  return true;
}

// These writers' flags leave NaN and infinity out, as the general form does.
static_assert((kWriteDefaultFlags & kWriteNanAndInfFlag) == 0);
template <>
inline bool vek::CompactJsonWriter::WriteDouble(double d) {
  if (internal::Double(d).IsNanOrInf()) return false;
  char* buffer = os_->Push(25);
  char* end = internal::dtoa(d, buffer, maxDecimalPlaces_);
  os_->Pop(static_cast<size_t>(25 - (end - buffer)));
  return true;
}

// Copies the run of bytes up to the next one that needs an escape (a control character, a
// quote or a backslash) in one piece; WriteString escapes that byte and asks again. It has
// reserved room for the whole text already.
template <>
inline bool vek::CompactJsonWriter::ScanWriteUnescapedString(StringStream& is, size_t length) {
  const char* start = is.src_;
  const char* end = is.head_ + length;
  const char* p = start;
  while (p != end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++p;
  }
  if (p != start) {
    std::memcpy(os_->PushUnsafe(static_cast<size_t>(p - start)), start,
                static_cast<size_t>(p - start));
    is.src_ = p;
  }
  return p != end;
}

}  // namespace rapidjson

namespace vek {

// The visitor that feeds one of RapidJSON's writers; Writer is CompactJsonWriter or
// PrettyJsonWriter (4 spaces per level).
template <typename Writer>
class JsonWriterVisitor final : public BindingPropertyVisitor {
 public:
  explicit JsonWriterVisitor(const BindingRegistry* registry);

  void Null() override { writer_.Null(); }
  void Bool(bool value) override { writer_.Bool(value); }
  // Numbers that fit 32 bits take the writer's shorter conversions; the text is the same.
  void Int64(int64_t value) override {
    if (value >= INT32_MIN && value <= INT32_MAX) {
      writer_.Int(static_cast<int>(value));
    } else {
      writer_.Int64(value);
    }
  }
  void Uint64(uint64_t value) override {
    if (value <= UINT32_MAX) {
      writer_.Uint(static_cast<unsigned>(value));
    } else {
      writer_.Uint64(value);
    }
  }
  void Double(double value) override;
  void String(const std::string& text) override {
    writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  void Blob(const BindingBlob& bytes) override;
  void Enum(const BindingEnumRecord& value) override;
  void StartCollection(uint32_t) override { writer_.StartArray(); }
  void BeginElement(uint32_t) override {}
  void EndElement(uint32_t) override {}
  void EndCollection() override { writer_.EndArray(); }
  void StartStructure(uint32_t) override { writer_.StartObject(); }
  void Key(const std::string& name) override {
    writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }
  void EndMember(const std::string&) override {}
  void EndStructure() override { writer_.EndObject(); }

  const char* Text() const { return buffer_.GetString(); }
  size_t Length() const { return buffer_.GetSize(); }

 private:
  JsonOutputBuffer buffer_;
  Writer writer_;
  const BindingRegistry* registry_;
};

extern template class JsonWriterVisitor<CompactJsonWriter>;
extern template class JsonWriterVisitor<PrettyJsonWriter>;

// The value as JSON: compact when newline is null or "", else pretty with newline as line
// end. An empty value gives the empty text, and so does a value nested deeper than the walk
// allows. registry names enumeration values; it may be null.
std::string PropertyToJson(const BindingProperty& value, const BindingRegistry* registry,
                           const char* newline);

}  // namespace vek
