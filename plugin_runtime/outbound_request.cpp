/*
 * Turns native arguments into host values, sends them in one synchronous request and turns the
 * answer into a binding value or a string. The PackHostArgument overloads hand a binding value to
 * PackProperty, which appends its host form; SendPacked then makes the call and frees the
 * arguments whether or not it was made. The response stays with the caller. After a successful
 * send, ReadResponseValue must run before ReleaseResponse, and ConvertResponseValue works on the
 * value that was read.
 */
#include "plugin_runtime/outbound_request.h"

#include "binding/binding_result.h"
#include "binding/native_conversion.h"
#include "plugin_runtime/host_conversion_result.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/request_dispatch.h"
#include "plugin_runtime/streamed_body.h"

namespace vek {

namespace {

MaybeType<Failure, void> PackProperty(AppModule* module, std::vector<HostArgument>& arguments,
                                      const BindingProperty& property) {
  HostConversionResult conversion;
  HostValue value;
  // Zeroed first, so that FreeHostValue finds a defined record when the conversion fails before
  // writing anything.
  memset(&value, 0, sizeof value);
  if (!PropertyToHostValue(conversion.record(), &value, property, module->bindingRegistry)) {
    FreeHostValue(&value);
    return Failure(conversion.Error());
  }
  // From here the vector's record holds the value's storage, so success frees nothing here;
  // FreeHostArguments does that later.
  arguments.push_back(HostArgument{nullptr, value});
  return MaybeType<Failure, void>::Success();
}

}  // namespace

MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          uint32_t value) {
  BindingProperty property;
  property.SetUnsigned(value);
  return PackProperty(module, arguments, property);
}

MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const std::string& value) {
  BindingProperty property;
  property.SetString(value);
  return PackProperty(module, arguments, property);
}

MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const NamedHostParameters& parameters) {
  BindingProperty structure;
  structure.MakeStructure();
  // Assigned by name, so the list b = 1, a = 2, b = 3 leaves two members, a = 2 and b = 3.
  for (const auto& [name, value] : parameters) structure[name] = value;
  return PackProperty(module, arguments, structure);
}

MaybeType<Failure, void> PackHostArgument(AppModule* module, std::vector<HostArgument>& arguments,
                                          const BindingProperty& value) {
  return PackProperty(module, arguments, value);
}

void FreeHostArguments(std::vector<HostArgument>& arguments) {
  for (HostArgument& argument : arguments) FreeHostValue(&argument.value);
  // Emptied so that a second call finds no value to free again.
  arguments.clear();
}

namespace outbound_detail {

MaybeType<Failure, void> SendPacked(AppModule& module, HostResponse* response, HttpMethod method,
                                    const std::string& url, std::vector<HostArgument>& arguments,
                                    MaybeType<Failure, void>&& packed) {
  const char* methodName = HttpMethodName(method);
  // Packing stops at the first failure: if the third argument fails, the two before it are freed
  // here, the host is not called and the response stays untouched.
  if (packed.IsFailure()) {
    Failure failure = MakeFailureWithCode(kRequestNotSentCode, kRequestNotSentTemplate, methodName,
                                          url, packed.GetFailure().Message());
    FreeHostArguments(arguments);
    return failure;
  }
  vek::HostRequest request;
  memset(&request, 0, sizeof request);
  request.method = static_cast<uint32_t>(HostMethodToHttpMethod(static_cast<int32_t>(method)));
  // The request only borrows the url and the argument array, so both must stay unchanged until the
  // host call returns.
  request.path = url.c_str();
  request.arguments = arguments.empty() ? nullptr : arguments.data();
  request.argumentCount = static_cast<uint32_t>(arguments.size());
  request.callerId = module.hostId;
  module.HostRequest(response, &request);

  MaybeType<Failure, void> result = MaybeType<Failure, void>::Success();
  // Only the error text marks a failure; the status alone never does.
  const char* error = response->error;
  // Status 404 without an error text is therefore a success, and status 200 with one is a failure
  // of code 200.
  if (error != nullptr) {
    const uint32_t status = response->status;
    result = MakeFailureWithCode(static_cast<int32_t>(status), kErrorResponseTemplate, methodName,
                                 url, error);
  }
  FreeHostArguments(arguments);
  return result;
}

void ReleaseResponse(HostResponse* response, bool streamReleased) {
  const HostStreamRead read = response->streamRead;
  const HostStreamRelease releaseStream = response->streamRelease;
  if (!streamReleased && read != nullptr && releaseStream != nullptr) {
    releaseStream(response->streamContext);
  }
  // Comes after the stream, whose context is read from this same record.
  const HostResponseRelease release = response->release;
  if (release != nullptr) release(response);
}

MaybeType<Failure, BindingProperty> ReadResponseValue(AppModule& module, HostResponse* response,
                                                      HttpMethod method, const std::string& url) {
  const HostStreamRead read = response->streamRead;
  if (read != nullptr) {
    BindingResult body;
    ReadStreamedBody(&module, body, *response);
    if (!body.Ok()) {
      return MakeFailure(kStreamedResponseErrorTemplate, HttpMethodName(method), url,
                         body.ErrorText());
    }
    BindingProperty value;
    value.MoveFrom(body);
    return value;
  }
  HostValue result;
  // The value occupies the first bytes of the response. The copy shares the response's pointers,
  // so it is not freed here and must be converted before ReleaseResponse runs.
  memcpy(&result, response, sizeof result);  // the record is packed
  HostConversionResult conversion;
  BindingProperty value;
  if (!HostValueToProperty(conversion.record(), value, &result, kHostResultName)) {
    return MakeFailure(kResponseConversionErrorTemplate, HttpMethodName(method), url,
                       conversion.Error());
  }
  return value;
}

// The unnamed pointer is never read: its type alone picks the overload, and HttpRequestTyped
// passes null.
MaybeType<Failure, std::string> ConvertResponseValue(AppModule& module, BindingProperty&& value,
                                                     HttpMethod method, const std::string& url,
                                                     const std::string*) {
  BindingResult sink;
  std::string text = BindingToString(sink, value, kHostResultName, module.bindingRegistry);
  if (!sink.Ok()) {
    return MakeFailure(kResponseConversionErrorTemplate, HttpMethodName(method), url,
                       sink.ErrorText());
  }
  return text;
}

MaybeType<Failure, BindingProperty> ConvertResponseValue(AppModule&, BindingProperty&& value,
                                                         HttpMethod, const std::string&,
                                                         const BindingProperty*) {
  // A named parameter is an lvalue, so the move is spelled out to hand the value on.
  return std::move(value);
}

}  // namespace outbound_detail

}  // namespace vek
