/*
 * Turns a request line such as "GET /a/b" into a method code and a path, finds the endpoint that
 * serves it and calls that endpoint's function. An EndpointCall gathers the request through
 * chained setters and reads the plugin's endpoint table only in Send, afresh on each call. The
 * endpoint is found either by the exact template text given to Endpoint or by fitting the path:
 * the template is split into parts, and Fits walks them with backtracking.
 */
#include "host/endpoint_call.h"

#include <utility>

namespace vek {
namespace {

// A word's index is its method code, so the order must not change. Index 0 is a filler that
// DevMethodFromName skips, which makes an empty method word count as custom.
constexpr const char* kMethodNames[] = {"",        "DELETE", "GET",  "HEAD",
                                        "OPTIONS", "PATCH",  "POST", "PUT"};

// The method word and what follows the first blank.
std::pair<std::string_view, std::string_view> SplitLine(std::string_view line) {
  const size_t blank = line.find(' ');
  // Without a blank the whole line is the method and the path stays empty; blanks after the first
  // remain part of the path.
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// The literal is a view into the template text, so parts must not outlive the string they were
// split from.
struct TemplatePart {
  bool placeholder = false;
  std::string_view literal;  // of a literal run
  char kind = 0;             // of a placeholder: '\0' a segment, '+' the rest, '#' a fragment
};

// Literal runs and placeholders, in order; an unclosed placeholder ends the template.
std::vector<TemplatePart> SplitTemplate(std::string_view pathTemplate) {
  std::vector<TemplatePart> parts;
  while (!pathTemplate.empty()) {
    const size_t open = pathTemplate.find('{');
    // When no brace is left, open is npos and substr takes the whole remainder as the last
    // literal. "/a/{id}/b" gives the literal "/a/", a placeholder and the literal "/b".
    if (open != 0) {
      parts.push_back({false, pathTemplate.substr(0, open), 0});
      if (open == std::string_view::npos) break;
      pathTemplate = pathTemplate.substr(open);
    }
    const size_t close = pathTemplate.find('}');
    if (close == std::string_view::npos) break;
    char kind = '\0';
    // Only the mark behind the opening brace matters; the placeholder's name is dropped.
    if (close > 1 && (pathTemplate[1] == '+' || pathTemplate[1] == '#')) kind = pathTemplate[1];
    parts.push_back({true, {}, kind});
    pathTemplate = pathTemplate.substr(close + 1);
  }
  return parts;
}

// A plain placeholder stops at a slash, the marked ones only at a line break.
bool Accepts(char kind, char c) {
  return kind == '\0' ? c != '/' : c != '\n' && c != '\r';
}

// Literal runs are compared whole; placeholders try their longest run first and back off.
// Recursion goes one level per placeholder, never per byte of the path.
bool Fits(std::string_view path, const std::vector<TemplatePart>& parts, size_t index) {
  for (; index < parts.size() && !parts[index].placeholder; ++index) {
    const std::string_view literal = parts[index].literal;
    if (path.substr(0, literal.size()) != literal) return false;
    path = path.substr(literal.size());
  }
  // Leftover path bytes make the fit fail here, and that failure is what sends the placeholders
  // before it back to a shorter run.
  if (index == parts.size()) return path.empty();
  const char kind = parts[index].kind;
  if (kind == '#') {
    if (path.empty() || path[0] != '#') return false;
    path = path.substr(1);
  }
  size_t end = 0;
  while (end < path.size() && Accepts(kind, path[end])) ++end;
  // Counts from end down to 0, so a placeholder may also take nothing; decrementing inside the
  // test lets the unsigned counter stop after 0. For "{+a}/x" on "p/q/x" end is 5: taking 5 or 4
  // bytes fails, taking 3 leaves "/x", which fits.
  for (size_t taken = end + 1; taken-- > 0;) {
    if (Fits(path.substr(taken), parts, index + 1)) return true;
  }
  return false;
}

}  // namespace

bool PathFitsTemplate(std::string_view path, std::string_view pathTemplate) {
  // Without this test an empty template would split into no parts and fit an empty path.
  if (pathTemplate.empty()) return false;
  return Fits(path, SplitTemplate(pathTemplate), 0);
}

const DevEndpointView* FindEndpointForPath(const DevEndpointTableView& table, uint32_t method,
                                           std::string_view path) {
  const std::string_view routePath = path.substr(0, path.find('?'));
  for (const DevEndpointView& endpoint : table.endpoints) {
    if (endpoint.method == method && PathFitsTemplate(routePath, endpoint.path)) return &endpoint;
  }
  return nullptr;
}

uint32_t DevMethodFromName(std::string_view name) {
  for (uint32_t code = 1; code < std::size(kMethodNames); ++code) {
    if (name == kMethodNames[code]) return code;
  }
  return kDevMethodCustom;
}

DevResponse CallEndpoint(DevPlugin& plugin, const DevEndpointView& endpoint,
                         const DevRequest& request) {
  return plugin.CallEndpointFunction(endpoint.function, endpoint.context, request);
}

EndpointCall::EndpointCall(DevPlugin& plugin, std::string_view requestLine) : plugin_(plugin) {
  const auto [method, path] = SplitLine(requestLine);
  request_.method = DevMethodFromName(method);
  // The word itself is kept only when the code cannot tell it.
  if (request_.method == kDevMethodCustom) request_.methodName = std::string(method);
  request_.path = std::string(path);
  // The plugin calls as itself unless CallerId sets another id later.
  request_.callerId = plugin.hostId();
}

EndpointCall& EndpointCall::Endpoint(std::string_view templateLine) {
  const auto [method, pathTemplate] = SplitLine(templateLine);
  endpoint_.emplace(DevMethodFromName(method), std::string(pathTemplate));
  return *this;
}

EndpointCall& EndpointCall::Header(std::string name, std::string value) {
  request_.headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

EndpointCall& EndpointCall::Argument(std::string name, DevValue value) {
  request_.arguments.push_back(DevArgument{std::move(name), std::move(value)});
  return *this;
}

EndpointCall& EndpointCall::Argument(DevValue value) {
  request_.arguments.push_back(DevArgument{std::nullopt, std::move(value)});
  return *this;
}

EndpointCall& EndpointCall::Body(std::string contentType, std::string bytes) {
  request_.contentType = std::move(contentType);
  request_.body = std::move(bytes);
  return *this;
}

EndpointCall& EndpointCall::CallerId(uint32_t callerId) {
  request_.callerId = callerId;
  return *this;
}

DevResponse EndpointCall::Send() const {
  const EndpointTable* table = plugin_.endpointTable();
  if (table == nullptr) return DevResponse::Failed(0, "no endpoint table");
  // The chosen endpoint points into this view, so the view has to live until the call has
  // returned.
  const DevEndpointTableView view = ReadEndpointTable(*table);
  const DevEndpointView* endpoint = endpoint_.has_value()
                                        ? view.FindEndpoint(endpoint_->first, endpoint_->second)
                                        : FindEndpointForPath(view, request_.method, request_.path);
  if (endpoint == nullptr) {
    return DevResponse::Failed(0, "no endpoint for " + request_.Describe());
  }
  return CallEndpoint(plugin_, *endpoint, request_);
}

}  // namespace vek
