#include "host/response_ledger.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/host_request_copy.h"

namespace vek {

namespace {

struct LedgerEntry {
  const void* owner;
  uint32_t hostId;
  std::string description;
  HostResponse filled;  // what the host wrote, freed on release
};

// Lock order: the ledger's mutex comes before any host's own mutex (fault sinks run under it).
struct Ledger {
  std::mutex mutex;
  std::unordered_map<HostResponse*, LedgerEntry> entries;
  std::unordered_map<const void*, LedgerFaultSink> owners;
};

Ledger& TheLedger() {
  static Ledger* ledger = new Ledger();  // never destroyed: plugins may release late at exit
  return *ledger;
}

}  // namespace

void RegisterLedgerOwner(const void* owner, LedgerFaultSink sink) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  ledger.owners[owner] = std::move(sink);
}

std::vector<std::string> UnregisterLedgerOwner(const void* owner) {
  Ledger& ledger = TheLedger();
  std::vector<std::string> unreleased;
  std::lock_guard lock(ledger.mutex);
  ledger.owners.erase(owner);
  for (auto it = ledger.entries.begin(); it != ledger.entries.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    unreleased.push_back(it->second.description);
    FreeHostMadeResponse(&it->second.filled);
    it = ledger.entries.erase(it);
  }
  return unreleased;
}

void FillHostResponse(HostResponse* out, const DevResponse& response, const void* owner,
                      uint32_t hostId, std::string description) {
  HostResponse made = MakeHostResponse(response);
  made.release = &ReleaseFilledHostResponse;
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  auto [it, inserted] = ledger.entries.try_emplace(out);
  if (!inserted) {
    // The plugin handed the same record to a new request without releasing the last response.
    auto sink = ledger.owners.find(it->second.owner);
    if (sink != ledger.owners.end()) {
      sink->second("response to " + it->second.description +
                   " was not released before its record was used again");
    }
    FreeHostMadeResponse(&it->second.filled);
  }
  it->second = LedgerEntry{owner, hostId, std::move(description), made};
  memcpy(static_cast<void*>(out), &made, sizeof made);
}

void ReleaseFilledHostResponse(HostResponse* response) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  auto it = ledger.entries.find(response);
  if (it == ledger.entries.end()) {
    for (auto& [owner, sink] : ledger.owners) {
      sink("release of a response record the host does not hold (released twice?)");
    }
    return;
  }
  FreeHostMadeResponse(&it->second.filled);
  ledger.entries.erase(it);
  memset(static_cast<void*>(response), 0, sizeof *response);
}

std::vector<std::string> UnreleasedHostResponses(const void* owner, uint32_t hostId) {
  Ledger& ledger = TheLedger();
  std::vector<std::string> unreleased;
  std::lock_guard lock(ledger.mutex);
  for (const auto& [record, entry] : ledger.entries) {
    if (entry.owner == owner && entry.hostId == hostId) unreleased.push_back(entry.description);
  }
  return unreleased;
}

}  // namespace vek
