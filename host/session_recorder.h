// Turns what the development host records while the plugin runs into transcript entries, in
// the order it happened and each at the virtual time it happened: the plugin's resource events,
// its requests to other plugins, the service methods it calls and its log lines; for verbose
// transcripts also the services' replies and pushes and the plugin's timers. OnCall is the
// host's call observer (it notes the time of each call); Take pairs the noted calls with the
// host's records, which it then clears, so that a long run keeps no history.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/dev_host.h"
#include "host/simulated_login.h"
#include "host/transcript.h"

namespace vek {

struct SessionCounts {
  uint64_t resourceEvents = 0;  // published by the plugin
  uint64_t requests = 0;        // to other plugins, service calls left out
  uint64_t serviceCalls = 0;
  uint64_t warnings = 0;
  uint64_t errors = 0;
};

class SessionRecorder {
 public:
  // Thread-safe; runs on the thread of the call.
  void OnCall(const DevCall& call, double now);

  // The entries of the calls noted since the last Take, for the plugin with this host id.
  std::vector<TranscriptEntry> Take(DevHost& host, const DevSimulatedLogin& login,
                                    uint32_t pluginHostId);

  const SessionCounts& counts() const { return counts_; }
  // Counts from now on only (what init did is not the session's).
  void ResetCounts() { counts_ = SessionCounts{}; }

 private:
  struct NotedCall {
    DevCall call;
    double time;
  };
  struct Records;

  // The entry of one noted call, from the record it is paired with (none: nothing to tell).
  std::optional<TranscriptEntry> SentEvent(Records& records, const DevCall& call, double time);
  std::optional<TranscriptEntry> Request(Records& records, const DevCall& call, double time);
  std::optional<TranscriptEntry> LogLine(Records& records, const DevCall& call, double time);
  std::optional<TranscriptEntry> Delivery(Records& records, const DevCall& call, double time);

  std::mutex mutex_;
  std::vector<NotedCall> noted_;
  size_t loginCallsSeen_ = 0;
  SessionCounts counts_;
};

}  // namespace vek
