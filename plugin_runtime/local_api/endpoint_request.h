// The endpoint function stored in every endpoint record: the host calls it with a response to
// fill and the request, whose endpoint context names the route it called. Until requests are
// dispatched to their handlers, every call is answered as an unmatched path: the error
// "Invalid function" with status 404, the response carrying ResetHostResponse as its release.
#pragma once

#include "plugin_runtime/host_records.h"

namespace vek {

inline constexpr char kInvalidFunctionText[] = "Invalid function";
inline constexpr uint32_t kInvalidFunctionStatus = 404;

void OnHostEndpointRequest(HostResponse* response, const HostRequest* request);

}  // namespace vek
