// The endpoint function stored in every endpoint record: the host calls it with a response to
// fill and the request, whose endpoint context names the route it called. The request is
// dispatched to that route's handler (request_dispatch.h); a path or method that does not fit
// the route is answered with the error "Invalid function" and status 404. The response always
// carries ResetHostResponse as its release function.
#pragma once

#include "plugin_runtime/host_records.h"

namespace vek {

inline constexpr char kInvalidFunctionText[] = "Invalid function";
inline constexpr uint32_t kInvalidFunctionStatus = 404;

void OnHostEndpointRequest(HostResponse* response, const HostRequest* request);

}  // namespace vek
