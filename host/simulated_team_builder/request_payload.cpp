#include "host/simulated_team_builder/request_payload.h"

#include <cstdint>

namespace vek::team_builder_service_detail {

Payload::Payload(const std::string& text) {
  // The plugin's payloads are flat; the iterative parse keeps any input off the stack.
  document_.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
}

std::string Payload::Text(const char* name) const {
  const rapidjson::Value* value = Find(name);
  return value != nullptr && value->IsString()
             ? std::string(value->GetString(), value->GetStringLength())
             : std::string();
}

std::optional<int64_t> Payload::Integer(const char* name) const {
  const rapidjson::Value* value = Find(name);
  if (value == nullptr || !value->IsInt64()) return std::nullopt;
  return value->GetInt64();
}

std::optional<int32_t> Payload::Int32(const char* name) const {
  const std::optional<int64_t> value = Integer(name);
  if (!value.has_value() || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<bool> Payload::Flag(const char* name) const {
  const rapidjson::Value* value = Find(name);
  if (value == nullptr || !value->IsBool()) return std::nullopt;
  return value->GetBool();
}

const rapidjson::Value* Payload::Find(const char* name) const {
  if (document_.HasParseError() || !document_.IsObject()) return nullptr;
  auto member = document_.FindMember(name);
  return member != document_.MemberEnd() ? &member->value : nullptr;
}

}  // namespace vek::team_builder_service_detail
