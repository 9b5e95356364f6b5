// The responses the host has filled for the plugin's outbound requests and the plugin has not
// yet released, with the streamed bodies handed out with them. The release function the host
// puts into each response gets nothing but the record, and a stream function nothing but its
// context, so the ledger is process-wide. It keeps its own copy of what the host wrote and frees
// that, so a record the plugin changed, released twice or never released cannot make the host
// free memory twice or lose track of it; a stream read or released after its release is
// refused, never followed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dev_records.h"
#include "host/dev_request.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// Reports faults to the host that owns them.
using LedgerFaultSink = std::function<void(const std::string& fault)>;
// Records the plugin's calls of the stream functions with the host that owns them; called
// without the ledger's lock.
using LedgerCallSink = std::function<void(uint32_t hostId, DevCallKind kind, std::string detail)>;

// Called by each host for its lifetime; stray releases and reads (a record or stream the ledger
// does not hold) are reported to every registered host, since they tell nothing about their
// owner.
void RegisterLedgerOwner(const void* owner, LedgerFaultSink faultSink,
                         LedgerCallSink callSink = nullptr);
// Frees and forgets every response and stream of the owner still held; returns their
// descriptions.
std::vector<std::string> UnregisterLedgerOwner(const void* owner);

// Fills out with host-made copies of response and the ledger's release function; a response
// with a stream also gets the ledger's stream functions and a fresh stream context.
void FillHostResponse(HostResponse* out, const DevResponse& response, const void* owner,
                      uint32_t hostId, std::string description);

// The release function put into every filled response.
void ReleaseFilledHostResponse(HostResponse* response);

// The stream functions put into every response with a stream.
bool ReadScriptedStream(void* context, char* buffer, uint32_t* length, uint8_t* more);
void ReleaseScriptedStream(void* context);

// Descriptions of the responses of this owner and host id still waiting for their release.
std::vector<std::string> UnreleasedHostResponses(const void* owner, uint32_t hostId);
// The same for streams: "stream of GET /path".
std::vector<std::string> UnreleasedHostStreams(const void* owner, uint32_t hostId);

}  // namespace vek
