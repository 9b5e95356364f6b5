/*
 * Turns a binding value into JSON text. PropertyToJson picks the compact or the pretty writer by
 * its newline argument, and WriteJson walks the value with a visitor that passes each event on to
 * that writer. The output gathers in the visitor's own buffer and reaches the caller's string only
 * once the whole walk has succeeded, so a failed walk yields an empty string, never partial JSON.
 */
#include "binding/formats/json_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "binding/binding_property_visitor.h"
#include "binding/binding_registry.h"
#include "binding/formats/base64.h"
#include "binding/formats/hooked_json_writer.h"
#include "binding/static_type.h"
#include "format_log/string_utils.h"

namespace vek {
namespace {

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
    // Both limits belong to the short path: 2147483647 goes to Int, 2147483648 to Int64.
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
  // Nothing to do around elements: the writer tracks its open levels and puts the commas itself.
  void BeginElement(uint32_t) override {}
  void EndElement(uint32_t) override {}
  void EndCollection() override { writer_.EndArray(); }
  void StartStructure(uint32_t) override { writer_.StartObject(); }
  void Key(const std::string& name) override {
    writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }
  void EndMember(const std::string&) override {}
  void EndStructure() override { writer_.EndObject(); }

  // Points into buffer_, so it must be copied before the visitor goes away.
  const char* Text() const { return buffer_.GetString(); }
  size_t Length() const { return buffer_.GetSize(); }

 private:
  // Must stay declared before writer_, which is constructed with a reference to it.
  JsonOutputBuffer buffer_;
  Writer writer_;
  const BindingRegistry* registry_;
};

template <typename Writer>
JsonWriterVisitor<Writer>::JsonWriterVisitor(const BindingRegistry* registry)
    : writer_(buffer_), registry_(registry) {}

template <typename Writer>
void JsonWriterVisitor<Writer>::Double(double value) {
  // JSON has no NaN or infinity; null keeps the text well-formed.
  if (!std::isfinite(value)) {
    // Given such a number, the writer would return false with the separator already written,
    // leaving a member or element without a value.
    writer_.Null();
    return;
  }
  writer_.Double(value);
}

template <typename Writer>
void JsonWriterVisitor<Writer>::Blob(const BindingBlob& bytes) {
  const std::string text = Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()));
  String(text);
}

template <typename Writer>
void JsonWriterVisitor<Writer>::Enum(const BindingEnumRecord& value) {
  // The name needs a type, a registry and a match in it; when one is lacking the enum is written
  // as a bare number, 7 rather than "7".
  const char* name = value.type != nullptr && registry_ != nullptr
                         ? EnumValueName(&value.type->id, value.value, registry_)
                         : nullptr;
  if (name != nullptr) {
    writer_.String(name, static_cast<rapidjson::SizeType>(strlen(name)));
  } else {
    writer_.Int64(value.value);
  }
}

template <typename Writer>
bool WriteJson(const BindingProperty& value, const BindingRegistry* registry, std::string& text) {
  JsonWriterVisitor<Writer> visitor(registry);
  if (!WalkProperty(value, visitor)) return false;
  text.assign(visitor.Text(), visitor.Length());
  return true;
}

}  // namespace

std::string PropertyToJson(const BindingProperty& value, const BindingRegistry* registry,
                           const char* newline) {
  std::string text;
  // An empty root gives no text at all, which JsonToProperty reads back as an empty value.
  if (value.IsEmpty()) return text;
  if (newline == nullptr || *newline == '\0') {
    if (!WriteJson<CompactJsonWriter>(value, registry, text)) text.clear();
    return text;
  }
  if (!WriteJson<PrettyJsonWriter>(value, registry, text)) return std::string();
  // Replaces only the layout's line breaks: the writer escapes a line feed inside a text as a
  // backslash and an n, so no raw one occurs there.
  if (strcmp(newline, "\n") != 0) text = ReplaceAll(text, "\n", newline);
  return text;
}

}  // namespace vek
