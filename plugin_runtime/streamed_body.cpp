#include "plugin_runtime/streamed_body.h"

#include <algorithm>
#include <string>

#include "binding/formats/json_reader.h"
#include "format_log/scope_exit.h"
#include "plugin_runtime/app_module.h"

namespace vek {

namespace {

// The size hint only sizes the first reservation; a larger body grows the text as it comes.
constexpr uint64_t kMaxReservedBytes = uint64_t{1} << 20;

}  // namespace

void ReadStreamedBody(AppModule* module, BindingResult& result, const HostResponse& response) {
  // Copied out: the record is packed.
  const HostStreamRead read = response.streamRead;
  const HostStreamRelease release = response.streamRelease;
  void* const context = response.streamContext;
  const uint64_t sizeHint = response.streamSizeHint & 0xFFFFFFFFu;

  std::string text;
  const char* error = nullptr;
  {
    // The stream goes back once the reading ends, also when the text cannot grow.
    const ScopeExit released([release, context] {
      if (release != nullptr) release(context);
    });
    text.reserve(static_cast<size_t>(std::min(sizeHint, kMaxReservedBytes)));
    char buffer[kStreamChunkBytes];
    uint8_t more = 0;
    do {
      uint32_t length = kStreamChunkBytes;
      more = 0;
      if (!read(context, buffer, &length, &more) || length > kStreamChunkBytes) {
        error = kStreamReadError;
        break;
      }
      if (length > kMaxStreamedBodyBytes - text.size()) {
        error = kStreamTooLongError;
        break;
      }
      text.append(buffer, length);
      if (length < kStreamChunkBytes && more != 0) module->Yield();
    } while (more != 0);
  }

  if (error != nullptr) {
    result.SetError(error);
    return;
  }
  result = JsonToProperty(text);
}

}  // namespace vek
