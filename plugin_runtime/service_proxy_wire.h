// What the login plugin's service proxy expects on the wire: its routes, the "%1.%2" name of a
// service and method (request keys, log names, timer names and pushed-message keys), and a
// request payload as compact JSON text.
#pragma once

#include <string>
#include <type_traits>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/failure.h"
#include "binding/formats/json_writer.h"
#include "binding/maybe_type.h"
#include "binding/native_conversion.h"
#include "binding/static_type.h"
#include "format_log/format.h"

namespace vek {

inline constexpr char kServiceProxyUuidRequestPath[] = "/vek-login/v1/service-proxy-uuid-requests";
inline constexpr char kServiceProxyMethodRequestPath[] =
    "/vek-login/v1/service-proxy-method-requests";
inline constexpr char kServiceProxyAsyncRegistrationPath[] =
    "/vek-login/v1/service-proxy-async-requests/%1/%2";

inline constexpr char kServiceProxyFinalizing[] = "Finalizing";
inline constexpr char kServiceProxyInFlight[] = "Request already in flight";
inline constexpr char kServiceProxySerializeFailure[] =
    "Failed to convert type {type} to BindingProperty for serialization";

inline std::string FormatServiceMethodName(const std::string& serviceName,
                                           const std::string& methodName) {
  return Format("%1.%2", serviceName, methodName);
}

// A binding value is written as it is (an empty value as the empty text); any other payload
// goes through the type registered for it first.
template <typename P>
MaybeType<Failure, std::string> SerializeServiceProxyPayload(const P& payload,
                                                             BindingRegistry* registry) {
  if constexpr (std::is_same_v<P, BindingProperty>) {
    return PropertyToJson(payload, registry, nullptr);
  } else {
    BindingProperty value;
    if (!ToBindingProperty(registry, value, payload)) {
      return MakeFailure(kServiceProxySerializeFailure, StaticType::Name<P>());
    }
    return PropertyToJson(value, registry, nullptr);
  }
}

}  // namespace vek
