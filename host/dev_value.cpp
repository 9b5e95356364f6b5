/*
 * Builds, reads and prints the tagged value tree. The factories fix a value's kind, the accessors
 * answer only for that kind without converting, and ToText walks the tree through those accessors.
 * The kind is the index of the active variant alternative, so Kind and Data must list their
 * entries in the same order.
 */
#include "host/dev_value.h"

#include <cinttypes>
#include <cstdio>
#include <ostream>

namespace vek {

DevValue DevValue::Bool(bool value) {
  return DevValue(Data(std::in_place_type<bool>, value));
}

DevValue DevValue::Signed(int64_t value) {
  // Naming the alternative keeps the kinds apart: Signed(1) and Unsigned(1) hold the same number
  // but compare unequal.
  return DevValue(Data(std::in_place_type<int64_t>, value));
}

DevValue DevValue::Unsigned(uint64_t value) {
  return DevValue(Data(std::in_place_type<uint64_t>, value));
}

DevValue DevValue::Float(double value) {
  return DevValue(Data(std::in_place_type<double>, value));
}

DevValue DevValue::String(std::string text) {
  return DevValue(Data(std::in_place_type<std::string>, std::move(text)));
}

DevValue DevValue::Blob(std::string bytes) {
  // The wrapper type is what distinguishes a blob from a string with the same bytes.
  return DevValue(Data(std::in_place_type<BlobBytes>, BlobBytes{std::move(bytes)}));
}

DevValue DevValue::MakeArray(Array elements) {
  return DevValue(Data(std::in_place_type<Array>, std::move(elements)));
}

DevValue DevValue::MakeMap(Map entries) {
  return DevValue(Data(std::in_place_type<Map>, std::move(entries)));
}

bool DevValue::AsBool() const {
  const bool* value = std::get_if<bool>(&data_);
  return value != nullptr && *value;
}

int64_t DevValue::AsSigned() const {
  const int64_t* value = std::get_if<int64_t>(&data_);
  return value != nullptr ? *value : 0;
}

uint64_t DevValue::AsUnsigned() const {
  const uint64_t* value = std::get_if<uint64_t>(&data_);
  return value != nullptr ? *value : 0;
}

double DevValue::AsFloat() const {
  // No numeric conversion: Signed(3) read as a float gives 0.0, so check kind() where the
  // difference matters.
  const double* value = std::get_if<double>(&data_);
  return value != nullptr ? *value : 0.0;
}

const std::string& DevValue::AsString() const {
  // Returned by reference, so the fallback has to outlive the call.
  static const std::string kEmpty;
  if (const std::string* text = std::get_if<std::string>(&data_)) return *text;
  if (const BlobBytes* blob = std::get_if<BlobBytes>(&data_)) return blob->bytes;
  return kEmpty;
}

const DevValue::Array& DevValue::AsArray() const {
  static const Array kEmpty;
  const Array* elements = std::get_if<Array>(&data_);
  return elements != nullptr ? *elements : kEmpty;
}

const DevValue::Map& DevValue::AsMap() const {
  static const Map kEmpty;
  const Map* entries = std::get_if<Map>(&data_);
  return entries != nullptr ? *entries : kEmpty;
}

const DevValue* DevValue::Find(std::string_view key) const {
  // AsMap is empty for other kinds, which makes the result null for them. Where a key repeats, the
  // first entry wins. The pointer refers into this value and lasts only as long as its entries
  // stay unchanged.
  for (const auto& [name, value] : AsMap()) {
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Appends to the one string shared by the whole walk, calling itself once for each array element
// and map member.
void AppendText(std::string& out, const DevValue& value) {
  char number[32];
  switch (value.kind()) {
    case DevValue::Kind::kNil:
      out += "null";
      break;
    case DevValue::Kind::kBool:
      out += value.AsBool() ? "true" : "false";
      break;
    case DevValue::Kind::kSigned:
      snprintf(number, sizeof number, "%" PRId64, value.AsSigned());
      out += number;
      break;
    case DevValue::Kind::kUnsigned:
      snprintf(number, sizeof number, "%" PRIu64, value.AsUnsigned());
      out += number;
      break;
    case DevValue::Kind::kFloat:
      // Seventeen significant digits are enough to read back the same double, at the price of 0.1
      // printing as 0.10000000000000001. A whole number prints without a point, so Float(3) and
      // Signed(3) look alike.
      snprintf(number, sizeof number, "%.17g", value.AsFloat());
      out += number;
      break;
    case DevValue::Kind::kString:
      AppendQuoted(out, value.AsString());
      break;
    case DevValue::Kind::kBlob:
      out += "b\"";
      for (const char c : value.AsString()) {
        // The cast keeps 0xff at two digits; sign extension would print ffffffff. Bytes 01 ff come
        // out as b"01ff".
        snprintf(number, sizeof number, "%02x", static_cast<unsigned char>(c));
        out += number;
      }
      out += '"';
      break;
    case DevValue::Kind::kArray: {
      out += '[';
      // Empty before the first element and a comma after it, so there is no trailing comma and an
      // empty array prints [].
      const char* separator = "";
      for (const DevValue& element : value.AsArray()) {
        out += separator;
        AppendText(out, element);
        separator = ",";
      }
      out += ']';
      break;
    }
    case DevValue::Kind::kMap: {
      out += '{';
      const char* separator = "";
      for (const auto& [key, member] : value.AsMap()) {
        out += separator;
        AppendQuoted(out, key);
        out += ':';
        AppendText(out, member);
        separator = ",";
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string DevValue::ToText() const {
  std::string out;
  AppendText(out, *this);
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DevValue.
void PrintTo(const DevValue& value, std::ostream* out) {
  *out << value.ToText();
}

}  // namespace vek
