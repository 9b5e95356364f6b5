/*
 * Picks the reader for a format and hands back its result unchanged, after bounding the size to
 * what 32 bits can count.
 */
#include "binding/formats/binding_reader.h"

#include <limits>

#include "binding/formats/json_reader.h"
#include "binding/formats/message_pack_reader.h"
#include "binding/formats/yaml_reader.h"

namespace vek {

BindingResult ReadBindingValue(BindingFormat format, std::string_view bytes, uint32_t* consumed) {
  // The readers count in 32 bits; the host hands no larger body.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    // This shortens the view without copying, and makes the size cast below lossless.
    bytes = bytes.substr(0, std::numeric_limits<uint32_t>::max());
  }
  BindingResult result;
  switch (format) {
    case BindingFormat::kJson:
      result = JsonToProperty(bytes);
      break;
    case BindingFormat::kMessagePack:
      // The one reader that gets consumed: for JSON and YAML the caller's variable keeps its old
      // value.
      ParseMessagePack(result, consumed, reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()));
      break;
    case BindingFormat::kYaml:
      YamlToProperty(result, bytes);
      break;
  }
  return result;
}

}  // namespace vek
