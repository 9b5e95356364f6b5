/*
 * Passes an endpoint call from the host straight on to HandleEndpointRequest, arguments unchanged.
 */
#include "plugin_runtime/local_api/endpoint_request.h"

#include "plugin_runtime/local_api/request_dispatch.h"

namespace vek {

void OnHostEndpointRequest(HostResponse* response, const HostRequest* request) {
  HandleEndpointRequest(response, request);
}

}  // namespace vek
