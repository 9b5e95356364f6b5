// Requests and responses across the boundary. The plugin's outbound requests and endpoint
// responses are copied into DevRequest and DevResponse; the host's own records (responses it
// fills, requests it sends to endpoints) hold host-made copies that only the host frees.
#pragma once

#include <string>
#include <vector>

#include "host/dev_request.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// The plugin's outbound request. Problems (null texts with lengths, malformed values) go to
// *fault, the first one only; what can be read is kept.
DevRequest CopyFromHostRequest(const HostRequest& request, std::string* fault);

// A response record holding host-made copies of everything in response; the release
// function and the stream fields are left zero.
HostResponse MakeHostResponse(const DevResponse& response);
// Frees what MakeHostResponse put into the record and zeroes all of it.
void FreeHostMadeResponse(HostResponse* response);

// The plugin's endpoint response. The streamed body is not read here.
DevResponse CopyFromHostResponse(const HostResponse& response, std::string* fault);

// A request the host sends to an endpoint: the record and host-made copies of every text and
// argument value, freed with the object.
class HostMadeRequest {
 public:
  HostMadeRequest(const DevRequest& request, void* endpointContext);
  ~HostMadeRequest();
  HostMadeRequest(const HostMadeRequest&) = delete;
  HostMadeRequest& operator=(const HostMadeRequest&) = delete;

  const HostRequest* record() const { return &record_; }

 private:
  HostRequest record_;
  std::vector<HostArgument> arguments_;
  std::vector<HostHeader> headers_;
};

}  // namespace vek
