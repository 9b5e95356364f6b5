#include "plugin_runtime/local_api/body_decoding.h"

#include <cstring>
#include <string>
#include <string_view>

#include "binding/binding_result.h"
#include "binding/formats/json_reader.h"
#include "binding/formats/message_pack_reader.h"
#include "binding/formats/yaml_reader.h"
#include "plugin_runtime/local_api/handler_result.h"

namespace vek {
namespace {

enum class BodyReader { kNone, kMessagePack, kJson, kYaml };

// The first prefix that the content type starts with decides.
BodyReader ReaderFor(const char* contentType) {
  if (contentType == nullptr) return BodyReader::kNone;
  struct Choice {
    std::string_view prefix;
    BodyReader reader;
  };
  static constexpr Choice kChoices[] = {
      {"application/x-msgpack", BodyReader::kMessagePack},
      {"application/json", BodyReader::kJson},
      {"application/vnd.api+json", BodyReader::kJson},
      {"application/x-yaml", BodyReader::kYaml},
  };
  for (const Choice& choice : kChoices) {
    if (StartsWithIgnoringCase(contentType, choice.prefix)) return choice.reader;
  }
  return BodyReader::kNone;
}

}  // namespace

void BindBody(HandlerResult& result, BoundArguments& arguments, const RouteEntry* entry,
              const char* contentType, const char* body, uint32_t bodyLength) {
  if (body == nullptr || entry == nullptr) return;
  size_t position = arguments.values.size();
  for (size_t i = 0; i < entry->argumentLocations.size() && i < arguments.values.size(); ++i) {
    if (entry->argumentLocations[i] == ArgumentLocation::Body) {
      position = i;
      break;
    }
  }
  if (position == arguments.values.size()) return;

  BindingResult decoded;
  switch (ReaderFor(contentType)) {
    case BodyReader::kNone:
      result.SetFailure(kUnsupportedBodyContentTypeText);
      return;
    case BodyReader::kMessagePack: {
      uint32_t consumed = 0;
      ParseMessagePack(decoded, &consumed, reinterpret_cast<const uint8_t*>(body), bodyLength);
      if (decoded.Ok() && consumed < bodyLength) {
        result.SetFailure(kExtraMessagePackBodyText);
        return;
      }
      break;
    }
    case BodyReader::kJson:
      decoded = JsonToProperty(std::string(body, strnlen(body, bodyLength)));
      break;
    case BodyReader::kYaml:
      YamlToProperty(decoded, std::string(body, strnlen(body, bodyLength)));
      break;
  }
  if (!decoded.Ok()) {
    result.SetFailure(decoded.ErrorText());
    return;
  }
  // An earlier failure stays as it was.
  arguments.values[position].MoveFrom(decoded);
}

}  // namespace vek
