/*
 * Turns recorded versions, call kinds and log levels into text. Nothing here keeps state between
 * calls, and a kind or level outside the known values still gives a printable result.
 */
#include "host/dev_records.h"

namespace vek {

std::string DevApiVersion::ToString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

const char* DevCallKindName(DevCallKind kind) {
  // No default case, so a compiler that warns about unhandled enumerators can point at a new kind
  // that has no name yet.
  switch (kind) {
    case DevCallKind::kRequest:
      return "request";
    case DevCallKind::kSecondEntry:
      return "secondEntry";
    case DevCallKind::kSendEvent:
      return "sendEvent";
    case DevCallKind::kSubscribe:
      return "subscribe";
    case DevCallKind::kUnsubscribe:
      return "unsubscribe";
    case DevCallKind::kStartTimer:
      return "startTimer";
    case DevCallKind::kYield:
      return "yield";
    case DevCallKind::kBeginWait:
      return "beginWait";
    case DevCallKind::kEndWait:
      return "endWait";
    case DevCallKind::kLog:
      return "log";
    case DevCallKind::kStreamRead:
      return "streamRead";
    case DevCallKind::kStreamRelease:
      return "streamRelease";
    case DevCallKind::kEntry:
      return "entry";
    case DevCallKind::kInit:
      return "init";
    case DevCallKind::kShutdown:
      return "shutdown";
    case DevCallKind::kMemoryStats:
      return "memoryStats";
    case DevCallKind::kEndpoint:
      return "endpoint";
    case DevCallKind::kEventDelivery:
      return "event";
    case DevCallKind::kTimer:
      return "timer";
  }
  // Reached only by a number cast to DevCallKind that matches no enumerator.
  return "?";
}

std::string DevLogLevelName(uint32_t level) {
  static const char* const kNames[] = {"  OKAY", "  WARN", " ERROR", "ALWAYS"};
  // The bound must equal the length of kNames: level 3 reads "ALWAYS", level 4 becomes "LEVEL4".
  if (level < 4) return kNames[level];
  return "LEVEL" + std::to_string(level);
}

}  // namespace vek
