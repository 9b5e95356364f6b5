#include "host/dev_value_json.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace vek {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length of the well-formed UTF-8 sequence at text[at] (no overlong forms, surrogates or
// code points past U+10FFFF), or 0 when the byte there starts none.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// A JSON string for text (a member name or a value). RapidJSON escapes what JSON requires; a
// byte that is not part of well-formed UTF-8 becomes the escape \u00XX of that byte, so that
// the line stays valid UTF-8 whatever the plugin echoed.
void WriteText(JsonWriter& writer, std::string_view text) {
  std::string json;  // the string written so far, from the first stray byte on
  const auto appendWellFormed = [&json](std::string_view run) {
    rapidjson::StringBuffer buffer;
    JsonWriter runWriter(buffer);
    runWriter.String(run.data(), static_cast<rapidjson::SizeType>(run.size()));
    json.append(buffer.GetString() + 1, buffer.GetSize() - 2);  // without the quotes
  };
  size_t runStart = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceAt(text, at);
    if (length != 0) {
      at += length;
      continue;
    }
    if (json.empty()) json = "\"";
    appendWellFormed(text.substr(runStart, at - runStart));
    char escape[8];
    snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[at]));
    json += escape;
    runStart = ++at;
  }
  if (json.empty()) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return;
  }
  appendWellFormed(text.substr(runStart));
  json += '"';
  writer.RawValue(json.data(), json.size(), rapidjson::kStringType);
}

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
      if (std::isfinite(value.AsFloat())) {
        writer.Double(value.AsFloat());
      } else {
        writer.Null();
      }
      return;
    case DevValue::Kind::kString:
      WriteText(writer, value.AsString());
      return;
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
        WriteText(writer, key);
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
