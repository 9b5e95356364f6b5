// Turns a service-proxy reply's JSON payload into the type its caller asked for: a plain
// binding value, the raw reply (method name, value and status) or a declared structure. Every
// failure is one message naming the payload as received and the requested type, with code 0.
#pragma once

#include <string>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/failure.h"
#include "binding/formats/json_reader.h"
#include "binding/maybe_type.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "binding/static_type.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

inline constexpr char kDeserializeResponseFailure[] =
    "Failed to deserialize response payload \"{payload}\" to a {type}";
// The name under which a reply's value is converted.
inline constexpr char kServiceProxyValueName[] = "<value>";

// The reply as callers inspect it; methodName and status are copied, not judged.
struct ServiceProxyRawResponse {
  std::string methodName;
  BindingProperty payload;
  std::string status;
};

template <typename R>
Failure ServiceProxyPayloadFailure(const PluginServiceProxyResponse& reply) {
  return MakeFailure(kDeserializeResponseFailure, reply.payload, StaticType::Name<R>());
}

// Declared structures: the required-structure conversion through the type registered for R,
// so an empty payload fails as well as invalid JSON and a value of the wrong shape.
template <typename R>
MaybeType<Failure, R> ConvertServiceProxyPayload(const PluginServiceProxyResponse& reply,
                                                 BindingRegistry* registry) {
  BindingResult read = JsonToProperty(reply.payload);
  if (!read.Ok() || registry == nullptr) return ServiceProxyPayloadFailure<R>(reply);
  const BindingTypeDescriptor* descriptor = registry->FindTypeById(MemberStaticTypeOf<R>());
  if (descriptor == nullptr) return ServiceProxyPayloadFailure<R>(reply);
  R value{};
  BindingResult sink;
  BindingToStructRequired(sink, &value, read, kServiceProxyValueName, descriptor, registry);
  if (!sink.Ok()) return ServiceProxyPayloadFailure<R>(reply);
  return value;
}

// The read value itself; an empty or blank payload is an empty value.
template <>
MaybeType<Failure, BindingProperty> ConvertServiceProxyPayload<BindingProperty>(
    const PluginServiceProxyResponse& reply, BindingRegistry* registry);

// The BindingProperty conversion, its failure unchanged, else the three members.
template <>
MaybeType<Failure, ServiceProxyRawResponse> ConvertServiceProxyPayload<ServiceProxyRawResponse>(
    const PluginServiceProxyResponse& reply, BindingRegistry* registry);

}  // namespace vek
