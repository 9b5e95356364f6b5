/*
 * Keeps an error's code, message and named fields together and turns them into text. SetCode
 * stores the code twice, as a member and as a field, so ToString must tell a failure that has just
 * that field from one with more to show. The first gets a plain line, the second a JSON object.
 */
#include "binding/failure.h"

#include <cmath>
#include <utility>

#include "binding/formats/hooked_json_writer.h"

namespace vek {
namespace {

void WriteField(CompactJsonWriter& writer, const FailureFieldValue& field) {
  switch (field.type) {
    case FailureFieldType::kBool:
      writer.Bool(field.scalar.boolean);
      return;
    case FailureFieldType::kInt64:
      writer.Int64(field.scalar.int64);
      return;
    case FailureFieldType::kUint64:
      writer.Uint64(field.scalar.uint64);
      return;
    case FailureFieldType::kDouble:
      // JSON has no value for NaN or the infinities: null keeps the text valid.
      if (std::isfinite(field.scalar.real))
        writer.Double(field.scalar.real);
      else
        writer.Null();
      return;
    case FailureFieldType::kString:
      break;
  }
  // The explicit length keeps zero bytes inside the text.
  writer.String(field.text.data(), static_cast<rapidjson::SizeType>(field.text.size()));
}

}  // namespace

Failure::Failure(Failure&& other) noexcept
    : code_(other.code_), message_(std::move(other.message_)), fields_(std::move(other.fields_)) {
  // A moved-from table is valid but its content is unspecified; clearing it makes the source
  // reliably empty of fields. Its code stays.
  other.fields_.clear();
}

Failure& Failure::operator=(Failure&& other) noexcept {
  // Without this test a self-move would reach the clear below and lose the fields.
  if (&other == this) return *this;
  code_ = other.code_;
  message_ = std::move(other.message_);
  fields_ = std::move(other.fields_);
  other.fields_.clear();
  return *this;
}

Failure Failure::WithStaticMessage(const char* text) {
  Failure failure;
  // Just the pointer is stored, so Message returns this same address.
  failure.message_.emplace<1>(text);
  return failure;
}

const char* Failure::Message() const {
  if (message_.index() == 1) return std::get<1>(message_);
  // This pointer is good until the message is replaced or the failure is destroyed.
  return std::get<0>(message_).c_str();
}

void Failure::SetCode(int32_t code) {
  // Zero does not reset: a code set earlier stays, as does its field.
  if (code == 0) return;
  code_ = code;
  AddField(kErrorCodeField, code);
}

void Failure::AddField(const char* name, int32_t value) {
  fields_.insert_or_assign(name, FailureFieldValue::Int64(value));
}

std::string Failure::ToString() const {
  const char* message = Message();
  // This must come first, since building a std::string from a null pointer is undefined.
  if (message == nullptr) return std::string();
  // Message "Timed out" with code 5 and no other field gives "Timed out (5)"; one more field, such
  // as a method, switches to JSON.
  const bool onlyTheCode =
      fields_.empty() || (fields_.size() == 1 && fields_.count(kErrorCodeField));
  if (onlyTheCode) {
    if (code_ == 0) return message;
    return Format("%1 (%2)", message, code_);
  }
  JsonOutputBuffer buffer;
  CompactJsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("message");
  writer.String(message);
  for (const auto& [name, field] : fields_) {
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    WriteField(writer, field);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace vek
