// What the integration tests know of the service-proxy test plugin (proxy_test_module_plugin.cpp):
// a module on the framework, linked like the real plugin, that makes service-proxy requests in
// every shape and registers pushed-message handlers on command. A test sends the command event
// with a structure payload {"op": ..., ...}; the module answers with the reply event
// {"op": ..., ...} and reports what arrives later with events of its own.
#pragma once

namespace vek::proxy_test_module {

inline constexpr char kEntryName[] = "load_vek_proxy_test_module";
inline constexpr char kShortName[] = "vek-proxy-test-module";

inline constexpr char kCommandEvent[] = "OnProxyTestCommand";
inline constexpr char kReplyEvent[] = "OnProxyTestReply";
// A callback-form result or a raw completion: {"tag", "ok", "message", "code", "value"} or, raw,
// {"tag", "reply": the six fields}.
inline constexpr char kCallbackEvent[] = "OnProxyTestCallback";
// A pushed message reached its handler: {"key", "value"}.
inline constexpr char kPushedEvent[] = "OnProxyTestPushed";

// Commands, by "op". Requests take "service", "method", optional "payload" (any value; absent
// is the empty value), "callbackName", "errorCallbackName", "result" ("raw", "property",
// "game": the declared TestGame, "removed": the declared TestRemoved) and "payloadType"
// ("property", "typed": as the declared TestPayload, "undeclared": a type never declared).
// Results are {"ok", "message", "code", "value"}; a raw response's value is {"methodName",
// "payload", "status"}.
// "sync" {...} -> the result, through SyncServiceProxyRequest (the short shape without
//   "callbackName")
// "async" {..., "tag"} -> {"ready": the future at once}; the future is kept under tag
// "await" {"tag"} -> the result of Await on the kept future
// "callback" {..., "tag"} -> {} (the six-argument shape when "callbackName" is given); the
//   result comes as kCallbackEvent
// "request" {..., "tag"} -> {"error"}; ServiceProxyRequest with a callback that reports the
//   reply as kCallbackEvent
// "push" {"service", "method", "type" ("property", "game")} -> {}
// "stop" -> {}: the framework's Stop (the command event stays subscribed), the module stays
//   loaded
// "finalize" -> {}: sets the flag the shutdown sets
// "state" -> {"pending": [keys], "arrived": [keys], "pushHandlers": [keys]}, sorted

// The declared types: TestPayload {"name" (string), "count" (u32)}, TestGame {"gameId" (u32),
// "phase" (string)}, TestRemoved {"reason" (string)}.
inline constexpr char kTestPayloadType[] = "TestPayload";
inline constexpr char kTestGameType[] = "TestGame";
inline constexpr char kTestRemovedType[] = "TestRemoved";

}  // namespace vek::proxy_test_module
