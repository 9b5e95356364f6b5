// Copies the result of a route call into the host's response record, handing the host owned
// copies (value, error text, content type, headers) that it frees through the record's release
// function, and a streamed body that it reads through ReadHostStream and gives back once
// through ReleaseHostStream.
#pragma once

#include <cstdint>

#include "plugin_runtime/host_records.h"

namespace vek {

class BindingRegistry;
class HandlerResult;

// Writes value or error, flags, status, content type (the static empty text when none),
// header pairs and the streamed body, which is taken out of result. Enumeration values are
// written by name when registry knows them. The release function is the caller's to set.
void WriteHostResponse(HostResponse* response, HandlerResult& result,
                       const BindingRegistry* registry);

// The stream functions placed into a response; context is the ResponseStream.
bool ReadHostStream(void* context, char* buffer, uint32_t* length, uint8_t* more);
void ReleaseHostStream(void* context);

}  // namespace vek
