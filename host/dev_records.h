// What the development host records while it runs a plugin, for tests to assert on: every call
// across the boundary in order, the events sent, the log lines, the requests served, and the
// plugin's memory statistics.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "host/dev_request.h"
#include "host/dev_value.h"

namespace vek {

struct DevApiVersion {
  uint32_t major = 18;
  uint32_t minor = 0;
  uint32_t patch = 0;

  std::string ToString() const;  // "18.0.0"
  bool operator==(const DevApiVersion& other) const = default;
};

// Calls across the boundary: the ten host functions the plugin calls and the two stream
// functions of a streamed response, then the calls the host makes into the plugin.
enum class DevCallKind {
  kRequest,
  kSecondEntry,
  kSendEvent,
  kSubscribe,
  kUnsubscribe,
  kStartTimer,
  kYield,
  kBeginWait,
  kEndWait,
  kLog,
  kStreamRead,
  kStreamRelease,
  kEntry,
  kInit,
  kShutdown,
  kMemoryStats,
  kEndpoint,
  kEventDelivery,
  kTimer,
};

// "request", "sendEvent", ..., "streamRead", "streamRelease", "entry", "init", "event", "timer".
const char* DevCallKindName(DevCallKind kind);

// The plugin calling the host, as opposed to the host calling into the plugin.
inline bool IsPluginToHostCall(DevCallKind kind) {
  return kind <= DevCallKind::kStreamRelease;
}

struct DevCall {
  DevCallKind kind;
  uint32_t hostId;
  std::string detail;   // the event or timer name, the request, the log line, the wait's text
  uint32_t repeat = 1;  // consecutive yields of one plugin are counted in one entry

  bool operator==(const DevCall& other) const = default;
};

struct DevEvent {
  std::string name;
  DevValue payload{};
  uint32_t flags = 0;
  uint32_t senderId = 0;  // the sending plugin's host id; 0 for the host and simulated plugins
};

using DevEventHandler = std::function<void(const DevEvent& event)>;

struct DevLogLine {
  uint32_t hostId;
  uint32_t level;  // 0 "  OKAY", 1 "  WARN", 2 " ERROR", 3 "ALWAYS"
  std::string message;
};

// The level's six-character name, "LEVEL<n>" beyond 3.
std::string DevLogLevelName(uint32_t level);

// A plugin's subscription as the host holds it.
struct DevSubscription {
  std::string eventName;
  uint32_t hostId;  // as the plugin gave it
  uint32_t flags;
  void* context;

  bool operator==(const DevSubscription& other) const = default;
};

struct DevServedRequest {
  uint32_t hostId;
  DevRequest request;
  DevResponse response;
};

// The fourteen words of the memory-statistics callback: six 64-bit counters, low word first,
// then two words that are zero.
struct DevMemoryStats {
  std::array<uint32_t, 14> words{};

  uint64_t Counter(size_t index) const {
    return uint64_t{words[2 * index]} | uint64_t{words[2 * index + 1]} << 32;
  }
  uint64_t PeakLiveBytes() const { return Counter(0); }
  uint64_t LiveAllocationsAtPeak() const { return Counter(1); }
  uint64_t BytesAllocated() const { return Counter(2); }
  uint64_t Allocations() const { return Counter(3); }
  uint64_t BytesFreed() const { return Counter(4); }
  uint64_t Frees() const { return Counter(5); }
};

}  // namespace vek
