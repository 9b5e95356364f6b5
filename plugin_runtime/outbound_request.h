// Requests from the module to other plugins through the host's synchronous request function:
// native arguments become positional host values, the host's answer becomes nothing, a string
// or a binding value, and every failure is a Failure from one of four templates. The argument
// values are freed and the host's response released on every path.
//
//   auto uuid = module.HttpRequestTyped<std::string>(HttpMethod::Post, url, a, b, id, json);
//   if (uuid.IsFailure()) return uuid.GetFailure();
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "format_log/scope_exit.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/named_host_parameters.h"

namespace vek {

inline constexpr char kRequestNotSentTemplate[] =
    "Request not sent: Error converting parameters for {method} {url}: {error}";
inline constexpr char kErrorResponseTemplate[] = "Error response for {method} {url}: {error}";
inline constexpr char kStreamedResponseErrorTemplate[] =
    "Error reading streamed response for {method} {url}: {error}";
inline constexpr char kResponseConversionErrorTemplate[] =
    "Error converting response for {method} {url}: {error}";
// The code of a request whose arguments cannot be converted.
inline constexpr int32_t kRequestNotSentCode = 400;

// One argument appended to arguments as {null name, value}: a u32 as an unsigned value, a
// string as a string value, named parameters as one structure, a binding value as itself. On
// failure nothing is appended and the failure holds the conversion's message.
MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          uint32_t value);
MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const std::string& value);
MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const NamedHostParameters& parameters);
MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const BindingProperty& value);

// Appends one record per argument, from the first, and stops at the first that fails; the
// records appended before it stay in the vector (FreeHostArguments frees them).
template <typename... Args>
MaybeType<Failure, void> PackHostArguments(AppModule* module, std::vector<HostArgument>& arguments,
                                           const Args&... args) {
  MaybeType<Failure, void> packed = MaybeType<Failure, void>::Success();
  (void)module;  // unused without arguments
  (void)(... && (packed = PackHostArgument(module, arguments, args)).HasValue());
  return packed;
}

// Frees every argument's value.
void FreeHostArguments(std::vector<HostArgument>& arguments);

namespace outbound_detail {

// Sends the packed arguments (or reports the packing failure) and reads the error text of the
// response; frees the arguments.
MaybeType<Failure, void> SendPacked(AppModule& module, HostResponse* response, HttpMethod method,
                                    const std::string& url, std::vector<HostArgument>& arguments,
                                    MaybeType<Failure, void>&& packed);
inline void ZeroHostResponse(HostResponse* response) {
  memset(static_cast<void*>(response), 0, sizeof *response);
}
// Releases the response's stream unless it was read (every stream is released exactly once,
// also one that nothing reads), then the response itself when the host gave a release function.
void ReleaseResponse(HostResponse* response, bool streamReleased);
// A response record, zeroed, given back with ReleaseResponse when it goes: the host's response
// is released also when the request is cut short.
struct HeldResponse {
  HeldResponse() { ZeroHostResponse(&response); }
  ~HeldResponse() { ReleaseResponse(&response, streamReleased); }
  HeldResponse(const HeldResponse&) = delete;
  HeldResponse& operator=(const HeldResponse&) = delete;

  HostResponse response;
  bool streamReleased = false;
};
// The response's value, or its streamed body read as JSON, as a binding value; a stream is
// always released.
MaybeType<Failure, BindingProperty> ReadResponseValue(AppModule& module, HostResponse* response,
                                                      HttpMethod method, const std::string& url);
// The value converted to the requested type under the name "<result>".
MaybeType<Failure, std::string> ConvertResponseValue(AppModule& module, BindingProperty&& value,
                                                     HttpMethod method, const std::string& url,
                                                     const std::string* type);
MaybeType<Failure, BindingProperty> ConvertResponseValue(AppModule& module, BindingProperty&& value,
                                                         HttpMethod method, const std::string& url,
                                                         const BindingProperty* type);

}  // namespace outbound_detail

template <typename... Args>
MaybeType<Failure, void> AppModule::HttpRequestWithResponse(HostResponse* response,
                                                            HttpMethod method,
                                                            const std::string& url,
                                                            const Args&... args) {
  std::vector<HostArgument> arguments;
  // Freed also when the request is cut short (SendPacked frees them otherwise).
  const ScopeExit freed([&arguments] { FreeHostArguments(arguments); });
  arguments.reserve(sizeof...(Args));
  MaybeType<Failure, void> packed = PackHostArguments(this, arguments, args...);
  return outbound_detail::SendPacked(*this, response, method, url, arguments, std::move(packed));
}

template <typename... Args>
MaybeType<Failure, void> AppModule::HttpRequest(HttpMethod method, const std::string& url,
                                                const Args&... args) {
  outbound_detail::HeldResponse held;
  return HttpRequestWithResponse(&held.response, method, url, args...);
}

template <typename T, typename... Args>
MaybeType<Failure, T> AppModule::HttpRequestTyped(HttpMethod method, const std::string& url,
                                                  const Args&... args) {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, BindingProperty>,
                "responses are read as a string or as a binding value");
  // The response goes back to the host before the value is converted.
  MaybeType<Failure, BindingProperty> value = [&]() -> MaybeType<Failure, BindingProperty> {
    outbound_detail::HeldResponse held;
    MaybeType<Failure, void> sent = HttpRequestWithResponse(&held.response, method, url, args...);
    if (sent.IsFailure()) return std::move(sent.GetFailure());
    held.streamReleased = true;  // reading releases a stream, however the reading ends
    return outbound_detail::ReadResponseValue(*this, &held.response, method, url);
  }();
  if (value.IsFailure()) return std::move(value.GetFailure());
  return outbound_detail::ConvertResponseValue(*this, std::move(value.Value()), method, url,
                                               static_cast<const T*>(nullptr));
}

}  // namespace vek
