// What the integration tests know of the local API test plugin (local_api_plugin.cpp): a
// module on the framework that declares one route of every handler shape under
// "/vek-local-api-test/v1/", built as a shared library like the real plugin. Besides its
// routes it answers a tick event (a resource event of any uri), which bumps a counter and starts
// a zero-delay timer that bumps another, through the framework's event handlers and timers.
// Endpoints, the event and the timer all change the same unguarded module state, so two threads
// inside the module at once would show (and is logged at level 2).
#pragma once

namespace vek::local_api_plugin {

inline constexpr char kEntryName[] = "load_vek_local_api_test";
inline constexpr char kShortName[] = "vek-local-api-test";

// Payload: a resource event record (uri, eventType, data).
inline constexpr char kTickEvent[] = "OnLocalApiTestTick";
inline constexpr char kTickTimer[] = "vek-local-api-test.tick";
inline constexpr char kOverlapLine[] = "two threads inside the module";

// The routes, as "METHOD /template", and what they do:
//   GET    /vek-local-api-test/v1/items/{id}      RouteResult<Item>(int64): the item; id 404 is
//                                                 "No item 404" with status 404
//   GET    /vek-local-api-test/v1/items           RouteResult<vector<Item>>(): every stored item
//   POST   /vek-local-api-test/v1/items           RouteResult<Item>(Item "item", body): stores
//                                                 it and answers it
//   PATCH  /vek-local-api-test/v1/items/{id}      HandlerResult(int32 "id", Item "data"):
//                                                 renames item id; 404 when it is not stored
//   DELETE /vek-local-api-test/v1/items           void(): forgets every item
//   GET    /vek-local-api-test/v1/active          bool(): true
//   POST   /vek-local-api-test/v1/members/{id}/kick  HandlerResult(uint64 "id")
//   POST   /vek-local-api-test/v1/token           HandlerResult(string "token", body): 403
//                                                 "Bad token" unless the token is "secret"
//   GET    /vek-local-api-test/v1/counts          RouteResult<Counts>(): calls, ticks, timers
//   POST   /vek-local-api-test/v1/count/{id}      HandlerResult(int32 "id"): counts one call
//                                                 under the key id
//   GET    /vek-local-api-test/v1/stream          HandlerResult(): a streamed text body of
//                                                 kStreamedBytes bytes, content type text/csv
//   POST   /vek-local-api-test/v1/yield/{id}      HandlerResult(int32 "id"): yields to the host
//                                                 in the middle, then counts one call
inline constexpr char kPrefix[] = "/vek-local-api-test/v1";
inline constexpr unsigned kStreamedBytes = 10000;

}  // namespace vek::local_api_plugin
