/*
 * Fills the record by looking up a fixed list of field names in the host's map and copying each
 * string found through a member pointer, stopping at the first value of a wrong kind.
 */
#include "plugin_runtime/service_proxy_response_reader.h"

#include <cstring>
#include <string>

#include "plugin_runtime/host_value_conversion.h"

namespace vek {
namespace {

struct ResponseField {
  const char* name;
  std::string PluginServiceProxyResponse::*member;
};

// The order decides what is filled on failure: a number under "payload" leaves the first three
// fields read and "status" and "error" untouched.
constexpr ResponseField kResponseFields[] = {
    {"uuid", &PluginServiceProxyResponse::uuid},
    {"serviceName", &PluginServiceProxyResponse::serviceName},
    {"methodName", &PluginServiceProxyResponse::methodName},
    {"payload", &PluginServiceProxyResponse::payload},
    {"status", &PluginServiceProxyResponse::status},
    {"error", &PluginServiceProxyResponse::error}};

// The last entry under name, or null.
const HostMapEntry* LastEntry(const HostValue& map, const char* name) {
  // A null entry array counts as an empty map, whatever its count says.
  const HostMapEntry* entries = map.payload.map.entries;
  const uint32_t count = entries != nullptr ? map.payload.map.count : 0;
  // Counting down to 1 and indexing with i - 1 keeps the unsigned index from wrapping below zero.
  for (uint32_t i = count; i > 0; --i) {
    const char* key = entries[i - 1].key;
    if (key != nullptr && strcmp(key, name) == 0) return &entries[i - 1];
  }
  return nullptr;
}

}  // namespace

bool ReadServiceProxyResponse(const HostValue& source, PluginServiceProxyResponse& out) {
  if (!HostValueIsReadable(source) || source.kind != kHostValueMap) return false;
  for (const ResponseField& field : kResponseFields) {
    const HostMapEntry* entry = LastEntry(source, field.name);
    if (entry == nullptr) continue;
    const HostValue value = LoadEntryValue(*entry);
    if (value.kind == kHostValueNil) continue;
    if (value.kind != kHostValueBorrowedString && value.kind != kHostValueOwnedString) {
      return false;
    }
    const char* text = value.payload.string.text;
    // A std::string cannot be assigned from a null pointer, so null text becomes empty.
    out.*field.member = text != nullptr ? text : "";
  }
  return true;
}

}  // namespace vek
