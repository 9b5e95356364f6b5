// Arbitrary text through the YAML reader: it must not crash, hang or run out of memory (alias
// expansion included), and a failure must carry its message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "binding/binding_result.h"
#include "binding/formats/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vek::BindingResult result;
  vek::YamlToProperty(result, text);
  if (!result.Ok() && result.ErrorText().empty()) abort();
  const vek::BindingResult copy(result);
  if (copy.Ok() != result.Ok()) abort();
  return 0;
}
