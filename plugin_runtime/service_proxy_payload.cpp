/*
 * Parses a reply's payload into a plain binding value, and builds the raw response on that same
 * conversion.
 */
#include "plugin_runtime/service_proxy_payload.h"

#include <utility>

namespace vek {

template <>
MaybeType<Failure, BindingProperty> ConvertServiceProxyPayload<BindingProperty>(
    const PluginServiceProxyResponse& reply, BindingRegistry*) {
  BindingResult read = JsonToProperty(reply.payload);
  if (!read.Ok()) return ServiceProxyPayloadFailure<BindingProperty>(reply);
  BindingProperty value;
  // Parsing and conversion report separately: read holds the JSON outcome, sink that of turning it
  // into a value.
  BindingResult sink;
  BindingToObject(sink, value, read);
  if (!sink.Ok()) return ServiceProxyPayloadFailure<BindingProperty>(reply);
  return value;
}

template <>
MaybeType<Failure, ServiceProxyRawResponse> ConvertServiceProxyPayload<ServiceProxyRawResponse>(
    const PluginServiceProxyResponse& reply, BindingRegistry* registry) {
  MaybeType<Failure, BindingProperty> value =
      ConvertServiceProxyPayload<BindingProperty>(reply, registry);
  // The message therefore names BindingProperty as the requested type, not
  // ServiceProxyRawResponse.
  if (value.IsFailure()) return std::move(value.GetFailure());
  ServiceProxyRawResponse raw;
  raw.methodName = reply.methodName;
  raw.payload = std::move(value.Value());
  raw.status = reply.status;
  return raw;
}

}  // namespace vek
