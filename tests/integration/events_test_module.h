// What the integration tests know of the events test plugin (events_test_module_plugin.cpp): a
// module on the framework, built as a shared library like the real plugin, that runs the
// framework's timers, outbound requests, resource events and observers on command. A test sends
// the command event with a structure payload {"op": ..., ...}; the module answers with the
// reply event {"op": ..., ...} and reports what fires later with events of its own.
#pragma once

#include <cstdint>

namespace vek::events_test_module {

inline constexpr char kEntryName[] = "load_vek_events_test_module";
inline constexpr char kShortName[] = "vek-events-test-module";

inline constexpr char kCommandEvent[] = "OnEventsTestCommand";
inline constexpr char kReplyEvent[] = "OnEventsTestReply";
// A timer of "startTimer" fired: {"name", "id", "pendingIds": the table's ids while it runs}.
inline constexpr char kTimerFiredEvent[] = "OnEventsTestTimerFired";
// An observer's handler ran: {"observer", "uri", "eventType", "value"}.
inline constexpr char kObservedEvent[] = "OnEventsTestObserved";

// Commands, by "op":
// "startTimer" {"name", "delay" (seconds, may be negative), "then" (optional {"name", "delay"}:
//   started by the callback)} -> {"result" (the host's), "id"}
// "timers" -> {"ids": the timer table's ids, ascending, "nextId"}
// "yield" -> {}
// "request" {"shape", "method", "url", "args"} -> {"ok", "message", "code", "text", "value"}
//   shapes: "none", "u32", "string", "serviceMethod" (s, s, s, s, u32, s), "named" (args: [name,
//   value] pairs), "typedString" (s, s, u32, s), "typedProperty" (none), "telemetry" (args:
//   event name, then [name, value] pairs), "withResponse" (none; the response is released by
//   the module itself afterwards)
// "publish" {"uri", "eventType", "data"} -> {"ok", "message"}
// "publishDeleted" {"uri"} -> {}
// "sendResource" {"uri", "eventType" (optional), "data"} -> {}
// "observe" {"path", "observer", "typed" (bool: as a TestSession)} -> {}
// "subscribe" / "unsubscribe" {"path"} -> {}
// "state" -> {"counts": {name: count}, "handlers": [names], "exact": [paths],
//   "patterns": [paths]}

// The typed observer's record, declared as "TestSession" with the fields "id" (u32) and
// "name" (string).
inline constexpr char kTestSessionType[] = "TestSession";

}  // namespace vek::events_test_module
