/*
 * Converts between JSON text and DevValue trees with RapidJSON. Reading parses the text into a
 * document and then copies that into a tree; writing walks the tree straight into a string buffer.
 * Both walks count depth from 0 at the root against the same bound, but reading refuses what lies
 * deeper while writing puts null in its place. A round trip can change kinds, because JSON has
 * neither blobs nor separate signed and unsigned numbers.
 */
#include "host/dev_value_json.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace vek {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Depth is checked before the value is read, so the recursion stays within the bound.
bool FromRapidJson(const rapidjson::Value& json, int depth, DevValue* out) {
  if (depth > kMaxDevValueJsonDepth) return false;
  switch (json.GetType()) {
    case rapidjson::kNullType:
      *out = DevValue();
      return true;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      *out = DevValue::Bool(json.GetBool());
      return true;
    case rapidjson::kNumberType:
      // The order decides the kind: 5 becomes Unsigned, -5 Signed, and 2.5 or an integer too large
      // for 64 bits Float. So Signed(5) written out comes back as Unsigned(5), which does not
      // compare equal.
      if (json.IsUint64()) {
        *out = DevValue::Unsigned(json.GetUint64());
      } else if (json.IsInt64()) {
        *out = DevValue::Signed(json.GetInt64());
      } else {
        *out = DevValue::Float(json.GetDouble());
      }
      return true;
    case rapidjson::kStringType:
      *out = DevValue::String(std::string(json.GetString(), json.GetStringLength()));
      return true;
    case rapidjson::kArrayType: {
      DevValue::Array elements;
      elements.reserve(json.Size());
      for (const rapidjson::Value& element : json.GetArray()) {
        DevValue value;
        // A refusal deep down ends the whole walk. out is assigned only once a container is
        // complete, so no partial array or map gets through.
        if (!FromRapidJson(element, depth + 1, &value)) return false;
        elements.push_back(std::move(value));
      }
      *out = DevValue::MakeArray(std::move(elements));
      return true;
    }
    case rapidjson::kObjectType: {
      DevValue::Map entries;
      // Members are copied in document order, and a repeated key keeps each of its entries.
      for (const auto& member : json.GetObject()) {
        DevValue value;
        if (!FromRapidJson(member.value, depth + 1, &value)) return false;
        entries.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                             std::move(value));
      }
      *out = DevValue::MakeMap(std::move(entries));
      return true;
    }
  }
  return false;
}

void Write(JsonWriter& writer, const DevValue& value, int depth) {
  // Writing has no way to report failure, so a subtree that is too deep is replaced by null and
  // the output stays valid JSON.
  if (depth > kMaxDevValueJsonDepth) {
    writer.Null();
    return;
  }
  switch (value.kind()) {
    case DevValue::Kind::kNil:
      writer.Null();
      return;
    case DevValue::Kind::kBool:
      writer.Bool(value.AsBool());
      return;
    case DevValue::Kind::kSigned:
      writer.Int64(value.AsSigned());
      return;
    case DevValue::Kind::kUnsigned:
      writer.Uint64(value.AsUnsigned());
      return;
    case DevValue::Kind::kFloat:
      // JSON has no NaN or infinity, and the writer refuses them by default, which would leave a
      // map key without a value.
      if (std::isfinite(value.AsFloat())) {
        // A whole number is written with its fraction, 3.0, and so is read back as Float.
        writer.Double(value.AsFloat());
      } else {
        writer.Null();
      }
      return;
    case DevValue::Kind::kString:
      writer.String(value.AsString().data(), static_cast<rapidjson::SizeType>(value.AsString().size()));
      return;
    // One way only: bytes 01 ff are written as "01ff", which reads back as an ordinary string.
    case DevValue::Kind::kBlob: {
      std::string hex;
      char byte[4];
      for (const char c : value.AsString()) {
        snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
        hex += byte;
      }
      writer.String(hex.data(), static_cast<rapidjson::SizeType>(hex.size()));
      return;
    }
    case DevValue::Kind::kArray:
      writer.StartArray();
      for (const DevValue& element : value.AsArray()) Write(writer, element, depth + 1);
      writer.EndArray();
      return;
    case DevValue::Kind::kMap:
      writer.StartObject();
      for (const auto& [key, member] : value.AsMap()) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        Write(writer, member, depth + 1);
      }
      writer.EndObject();
      return;
  }
}

}  // namespace

// Empty text and anything but whitespace after the first value are parse errors. error may be
// null, and is left untouched on success.
std::optional<DevValue> DevValueFromJson(std::string_view text, std::string* error) {
  rapidjson::Document document;
  // Iterative, so that any nesting stays off the stack until the depth check refuses it.
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    // The parser's offset counts from 0 and the message from 1, so a fault in the very first byte
    // is reported at character 1.
    if (error != nullptr) {
      *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) +
               " (at character " + std::to_string(document.GetErrorOffset() + 1) + ")";
    }
    return std::nullopt;
  }
  DevValue value;
  // The document is itself the root value. Excess depth is the one reason for refusal among the
  // JSON types handled, hence the fixed message.
  if (!FromRapidJson(document, 0, &value)) {
    if (error != nullptr) {
      *error = "nested deeper than " + std::to_string(kMaxDevValueJsonDepth) + " levels";
    }
    return std::nullopt;
  }
  return value;
}

std::string DevValueToJson(const DevValue& value) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  Write(writer, value, 0);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace vek
