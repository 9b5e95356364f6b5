#include "plugin_runtime/local_api/endpoint_request.h"

#include "format_log/allocator_hooks.h"

namespace vek {

void OnHostEndpointRequest(HostResponse* response, const HostRequest* /*request*/) {
  ResetHostResponse(response);
  response->release = &ResetHostResponse;
  response->error = HookedStrdup(kInvalidFunctionText);
  response->ownsError = response->error != nullptr ? 1 : 0;
  response->status = kInvalidFunctionStatus;
}

}  // namespace vek
