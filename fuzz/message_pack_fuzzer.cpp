// Arbitrary bytes through the MessagePack reader: it must not crash, read outside the input,
// hang or run out of memory, and what it reports must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "binding/binding_result.h"
#include "binding/formats/message_pack_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  vek::BindingResult result;
  uint32_t consumed = 0;
  vek::ParseMessagePack(result, &consumed, data, static_cast<uint32_t>(size));
  if (consumed > size) abort();
  if (!result.Ok() && result.ErrorText().empty()) abort();
  // Copying walks the whole tree again, as the conversions and writers will.
  const vek::BindingResult copy(result);
  if (copy.Ok() != result.Ok()) abort();
  return 0;
}
