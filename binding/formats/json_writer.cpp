#include "binding/formats/json_writer.h"

#include <cmath>
#include <cstring>

#include "binding/binding_registry.h"
#include "binding/formats/base64.h"
#include "binding/static_type.h"
#include "format_log/string_utils.h"

namespace vek {

template <typename Writer>
JsonWriterVisitor<Writer>::JsonWriterVisitor(const BindingRegistry* registry)
    : writer_(buffer_), registry_(registry) {}

template <typename Writer>
void JsonWriterVisitor<Writer>::Double(double value) {
  // JSON has no NaN or infinity; null keeps the text well-formed.
  if (!std::isfinite(value)) {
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
  const char* name = value.type != nullptr && registry_ != nullptr
                         ? EnumValueName(&value.type->id, value.value, registry_)
                         : nullptr;
  if (name != nullptr) {
    writer_.String(name, static_cast<rapidjson::SizeType>(strlen(name)));
  } else {
    writer_.Int64(value.value);
  }
}

template class JsonWriterVisitor<CompactJsonWriter>;
template class JsonWriterVisitor<PrettyJsonWriter>;

namespace {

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
  if (value.IsEmpty()) return text;
  if (newline == nullptr || *newline == '\0') {
    if (!WriteJson<CompactJsonWriter>(value, registry, text)) text.clear();
    return text;
  }
  if (!WriteJson<PrettyJsonWriter>(value, registry, text)) return std::string();
  if (strcmp(newline, "\n") != 0) text = ReplaceAll(text, "\n", newline);
  return text;
}

}  // namespace vek
