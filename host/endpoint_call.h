// Calling the plugin's endpoints the way the host does: the endpoint record is picked from the
// plugin's endpoint table by method and path template, the request (path with query, headers,
// pre-bound arguments, body and content type) goes to the record's endpoint function with the
// record's endpoint context, and the response is copied and released through the release
// function and the stream release function the plugin put into it. EndpointCall makes a test's
// call read like the request it sends:
//
//   DevResponse lobby = EndpointCall(plugin, "GET /my-plugin/v1/lobby").Send();
//   DevResponse kicked =
//       EndpointCall(plugin, "POST /my-plugin/v1/lobby/members/12/kick").Send();
//   DevResponse patched = EndpointCall(plugin, "PATCH /my-plugin/v1/actions/3")
//                             .Json(R"({"championId": 5})")
//                             .Send();
//   // A path the endpoint does not fit, sent to that endpoint all the same:
//   DevResponse stray = EndpointCall(plugin, "GET /my-plugin/v1/lobby/extra")
//                           .Endpoint("GET /my-plugin/v1/lobby")
//                           .Send();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dev_plugin.h"
#include "host/dev_request.h"
#include "host/dev_value.h"
#include "host/endpoint_table_view.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// Whether a request path (without its query) fits a template as the host reads templates:
// literal bytes, "{name}" a run without "/", "{+name}" any rest, "{#name}" "#" and any rest.
bool PathFitsTemplate(std::string_view path, std::string_view pathTemplate);

// The endpoint for the method whose template the path fits (its query set aside); the first
// in table order when several fit, or null.
const DevEndpointView* FindEndpointForPath(const DevEndpointTableView& table, uint32_t method,
                                           std::string_view path);

// The method code of a method word ("GET", "POST", ...); 8 (custom) for any other word.
uint32_t DevMethodFromName(std::string_view name);

// One endpoint call: the endpoint's function with its context, as the host makes it.
DevResponse CallEndpoint(DevPlugin& plugin, const DevEndpointView& endpoint,
                         const DevRequest& request);

class EndpointCall {
 public:
  // requestLine: the method word, a blank, and the path as sent (query included). Unless
  // Endpoint names one, the endpoint is the record whose method and template fit that path.
  EndpointCall(DevPlugin& plugin, std::string_view requestLine);

  // The endpoint to call, as "METHOD /template", whatever the request's own line says.
  EndpointCall& Endpoint(std::string_view templateLine);
  EndpointCall& Header(std::string name, std::string value);
  // A pre-bound argument, named or positional.
  EndpointCall& Argument(std::string name, DevValue value);
  EndpointCall& Argument(DevValue value);
  EndpointCall& Body(std::string contentType, std::string bytes);
  EndpointCall& Json(std::string text) { return Body("application/json", std::move(text)); }
  EndpointCall& CallerId(uint32_t callerId);

  const DevRequest& request() const { return request_; }

  // Sends the request; without a fitting endpoint nothing is called and the answer is a
  // failure with status 0 that says so.
  DevResponse Send() const;

 private:
  DevPlugin& plugin_;
  DevRequest request_;
  std::optional<std::pair<uint32_t, std::string>> endpoint_;  // method and template
};

}  // namespace vek
