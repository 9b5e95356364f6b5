// The members of a request payload the simulated team-builder service reads; a payload that is
// not a JSON object has none, and a member of another kind reads as absent.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::team_builder_service_detail {

class Payload {
 public:
  explicit Payload(const std::string& text);

  std::string Text(const char* name) const;
  std::optional<int64_t> Integer(const char* name) const;
  // An integer member that fits int32.
  std::optional<int32_t> Int32(const char* name) const;
  std::optional<bool> Flag(const char* name) const;

 private:
  const rapidjson::Value* Find(const char* name) const;

  rapidjson::Document document_;
};

}  // namespace vek::team_builder_service_detail
