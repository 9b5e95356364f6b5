// Reading the streamed body of a response to an outbound request: read by 4096-byte chunks to
// its end, giving the host a turn whenever a chunk came short with more to follow, and parsed
// as JSON. The stream is released exactly once, whatever happens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/binding_result.h"
#include "plugin_runtime/host_records.h"

namespace vek {

class AppModule;

inline constexpr uint32_t kStreamChunkBytes = 4096;
inline constexpr char kStreamReadError[] = "Stream read error";
// A body is refused beyond 64 MiB: far beyond any resource or message this plugin reads, and
// small enough that a stream that never ends cannot exhaust the host process's memory.
inline constexpr size_t kMaxStreamedBodyBytes = size_t{64} << 20;
inline constexpr char kStreamTooLongError[] = "Streamed body longer than 67108864 bytes";

// result becomes the body read as JSON (with the reader's errors), or the failure "Stream read
// error" when a read fails or reports more bytes than its buffer holds, or kStreamTooLongError.
void ReadStreamedBody(AppModule* module, BindingResult& result, const HostResponse& response);

}  // namespace vek
