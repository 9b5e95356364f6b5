#include "plugin_runtime/local_api/host_response_writer.h"

#include <cstring>
#include <string>

#include "format_log/allocator_hooks.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"

namespace vek {

void WriteHostResponse(HostResponse* response, HandlerResult& result,
                       const BindingRegistry* registry) {
  HostValueResult* valueResult = reinterpret_cast<HostValueResult*>(response);
  if (!result.Ok()) {
    HostValueResultSetError(valueResult, result.ErrorText().c_str());
  } else {
    HostValue value;
    // The conversion works on a local copy of the record's leading bytes. Copying it back replaces
    // those bytes, so the local value is what stays there.
    memcpy(&value, response, sizeof value);
    PropertyToHostValue(valueResult, &value, result.value, registry);
    memcpy(static_cast<void*>(response), &value, sizeof value);
  }
  response->resultFlag = result.resultFlag;
  // Kinds 1 to 3 pass through and anything else becomes 0: 3 stays 3, 4 turns into 0.
  response->bodyKind = result.bodyKind >= 1 && result.bodyKind <= 3 ? result.bodyKind : 0;
  response->status = static_cast<uint32_t>(result.meta.status);
  response->contentType = result.meta.contentType.empty()
                              ? kStaticEmptyContentType
                              : HookedStrdup(result.meta.contentType.c_str());
  // Covers a copy that came back null, so the host finds a text here in every case.
  if (response->contentType == nullptr) response->contentType = kStaticEmptyContentType;

  const size_t headerCount = result.meta.headers.size();
  HostHeader* headers =
      headerCount == 0 ? nullptr
                       : static_cast<HostHeader*>(HookedMalloc(headerCount * sizeof(HostHeader)));
  // Null means either no headers or a failed allocation. Both leave the header fields untouched
  // and the rest of the response is still written.
  if (headers != nullptr) {
    memset(static_cast<void*>(headers), 0, headerCount * sizeof(HostHeader));
    size_t i = 0;
    for (const auto& [name, value] : result.meta.headers) {
      headers[i].name = HookedStrdup(name.c_str());
      headers[i].value = HookedStrdup(value.c_str());
      ++i;
    }
    response->headers = headers;
    response->headerCount = static_cast<uint32_t>(headerCount);
  }

  // Last: once the response holds the stream nothing may fail, or the stream would be lost.
  if (result.body != nullptr) {
    // After release() the result no longer deletes the stream; streamRelease has to.
    ResponseStream* stream = result.body.release();
    response->streamContext = stream;
    response->streamSizeHint = stream->Size();
    response->streamRead = ReadHostStream;
    response->streamRelease = ReleaseHostStream;
  }
}

bool ReadHostStream(void* context, char* buffer, uint32_t* length, uint8_t* more) {
  bool hasMore = false;
  const bool read = RunAtHostBoundary(
      [&] { return static_cast<ResponseStream*>(context)->Read(buffer, *length, hasMore); },
      [](const char* text) {
        LogHostBoundaryFailure("Stream read", text);
        return false;
      });
  *more = hasMore ? 1 : 0;
  return read;
}

void ReleaseHostStream(void* context) {
  delete static_cast<ResponseStream*>(context);
}

}  // namespace vek
