/*
 * Finds the route's body argument, picks a reader from the content type and moves the decoded
 * value into that argument's slot. The slots must already have been sized by BindArguments, since
 * without them there is nothing to fill and the body is ignored. Failures go to the shared
 * HandlerResult, and the slot is written only after decoding has fully succeeded.
 */
#include "plugin_runtime/local_api/body_decoding.h"

#include <cstring>
#include <string_view>

#include "binding/binding_result.h"
#include "binding/formats/binding_reader.h"
#include "format_log/string_utils.h"
#include "plugin_runtime/local_api/handler_result.h"

namespace vek {
namespace {

// The first prefix that the content type starts with decides; false when none does.
bool FormatFor(const char* contentType, BindingFormat& format) {
  if (contentType == nullptr) return false;
  struct Choice {
    std::string_view prefix;
    BindingFormat format;
  };
  static constexpr Choice kChoices[] = {
      {"application/x-msgpack", BindingFormat::kMessagePack},
      {"application/json", BindingFormat::kJson},
      {"application/vnd.api+json", BindingFormat::kJson},
      {"application/x-yaml", BindingFormat::kYaml},
  };
  for (const Choice& choice : kChoices) {
    // Parameters after the type do not matter: "application/json; charset=utf-8" is read as JSON.
    if (StartsWithIgnoringCase(contentType, choice.prefix)) {
      format = choice.format;
      return true;
    }
  }
  return false;
}

}  // namespace

void BindBody(HandlerResult& result, BoundArguments& arguments, const RouteEntry* entry,
              const char* contentType, const char* body, uint32_t bodyLength) {
  if (body == nullptr || entry == nullptr) return;
  // The size stands for "not found", as no valid position can equal it.
  size_t position = arguments.values.size();
  for (size_t i = 0; i < entry->argumentLocations.size() && i < arguments.values.size(); ++i) {
    if (entry->argumentLocations[i] == ArgumentLocation::Body) {
      position = i;
      break;
    }
  }
  if (position == arguments.values.size()) return;

  BindingFormat format;
  // Tested only once a body argument is known, so a route without one accepts a body of any type.
  // A missing content type fails here too.
  if (!FormatFor(contentType, format)) {
    result.SetFailure(kUnsupportedBodyContentTypeText);
    return;
  }
  // JSON and YAML bodies are texts up to their first zero byte.
  const std::string_view bytes =
      format == BindingFormat::kMessagePack ? std::string_view(body, bodyLength)
                                            : std::string_view(body, strnlen(body, bodyLength));
  uint32_t consumed = 0;
  BindingResult decoded = ReadBindingValue(format, bytes, &consumed);
  // If the value ends after 7 bytes of a 10-byte body, the call fails and the value is dropped. A
  // failed decode skips this test, so that the reader's own error is reported below.
  if (format == BindingFormat::kMessagePack && decoded.Ok() && consumed < bodyLength) {
    result.SetFailure(kExtraMessagePackBodyText);
    return;
  }
  if (!decoded.Ok()) {
    result.SetFailure(decoded.ErrorText());
    return;
  }
  // An earlier failure stays as it was.
  arguments.values[position].MoveFrom(decoded);
}

}  // namespace vek
