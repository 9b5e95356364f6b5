// Reads one MessagePack value into a binding value and reports how many bytes it used. Open
// containers live on an explicit stack of frames and on the tree builder's, so nesting costs
// heap rather than call stack, and input nested deeper than kMaxNestingDepth levels is refused.
// Announced counts reserve nothing: elements and members are created only as their bytes are
// read. A repeated key reaches the same member again; an array reached so is written from its
// first element on.
#pragma once

#include <cstdint>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

// out receives the value (or the failure {"error": message}); consumed the position at which
// reading stopped. On success that is the length of the first complete value, so trailing
// bytes are left for the caller to detect. Reaching the end inside a container is not an
// error: the containers hold what was read.
void ParseMessagePack(BindingResult& out, uint32_t* consumed, const uint8_t* data, uint32_t size);

// True when the first byte opens a map or an array (0x80-0x9F, 0xDC-0xDF).
bool IsMessagePackContainerStart(const uint8_t* data, uint32_t size);

// Big-endian to host order.
uint16_t ByteSwap16(uint16_t value);
uint32_t ByteSwap32(uint32_t value);
uint64_t ByteSwap64(uint64_t value);

}  // namespace vek
