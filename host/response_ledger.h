// The responses the host has filled for the plugin's outbound requests and the plugin has not
// yet released. The release function the host puts into each response gets nothing but the
// record, so the ledger is process-wide. It keeps its own copy of what the host wrote and frees
// that, so a record the plugin changed, released twice or never released cannot make the host
// free memory twice or lose track of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/dev_request.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// Reports faults to the host that owns them.
using LedgerFaultSink = std::function<void(const std::string& fault)>;

// Called by each host for its lifetime; stray releases (a record the ledger does not hold) are
// reported to every registered host, since the record tells nothing about its owner.
void RegisterLedgerOwner(const void* owner, LedgerFaultSink sink);
// Frees and forgets every response of the owner still held; returns their descriptions.
std::vector<std::string> UnregisterLedgerOwner(const void* owner);

// Fills out with host-made copies of response and the ledger's release function.
void FillHostResponse(HostResponse* out, const DevResponse& response, const void* owner,
                      uint32_t hostId, std::string description);

// The release function put into every filled response.
void ReleaseFilledHostResponse(HostResponse* response);

// Descriptions of the responses of this owner and host id still waiting for their release.
std::vector<std::string> UnreleasedHostResponses(const void* owner, uint32_t hostId);

}  // namespace vek
