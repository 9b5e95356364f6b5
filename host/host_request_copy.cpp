/*
 * Copies request and response records between the plugin boundary's raw structs and the host's
 * DevRequest and DevResponse. Incoming records are only read: their texts go into std::string, and
 * a null pointer with a non-zero count or length is noted as a fault and taken as empty. Outgoing
 * records are zeroed first, then filled with texts from MakeHostText and values from
 * MakeHostValue, so a skipped field stays null and the freeing code can pass over it. What is
 * built here is released by its counterpart: FreeHostMadeResponse for MakeHostResponse, the
 * destructor for HostMadeRequest.
 */
#include "host/host_request_copy.h"

#include <cstdlib>
#include <cstring>

#include "host/host_value_copy.h"

namespace vek {

namespace {

// Writes only into an empty string, so the first problem survives later ones; the caller has to
// pass an empty string to learn of one, or null to ignore them.
void NoteFault(std::string* fault, const std::string& text) {
  if (fault != nullptr && fault->empty()) *fault = text;
}

std::string TextOrEmpty(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

std::vector<DevHeader> CopyHeaders(const HostHeader* headers, uint32_t count, std::string* fault) {
  std::vector<DevHeader> copies;
  if (headers == nullptr) {
    if (count != 0) NoteFault(fault, "header count without headers");
    return copies;
  }
  copies.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (headers[i].name == nullptr || headers[i].value == nullptr) {
      NoteFault(fault, "header pair with a null text");
    }
    // A pair with a null text still takes its slot, as empty text, so three host headers give
    // three copies in the same order.
    copies.emplace_back(TextOrEmpty(headers[i].name), TextOrEmpty(headers[i].value));
  }
  return copies;
}

// Returns null for no headers, otherwise one calloc block that FreeHostMadeResponse releases with
// free after the texts inside it.
HostHeader* MakeHostHeaders(const std::vector<DevHeader>& headers) {
  if (headers.empty()) return nullptr;
  auto* pairs = static_cast<HostHeader*>(calloc(headers.size(), sizeof(HostHeader)));
  if (pairs == nullptr) abort();
  for (size_t i = 0; i < headers.size(); ++i) {
    pairs[i].name = MakeHostText(headers[i].first);
    pairs[i].value = MakeHostText(headers[i].second);
  }
  return pairs;
}

}  // namespace

DevRequest CopyFromHostRequest(const HostRequest& request, std::string* fault) {
  DevRequest copy;
  copy.method = request.method;
  // The method's name is read for the custom method alone; for other methods the field is ignored,
  // whatever it holds.
  if (request.method == kDevMethodCustom) copy.methodName = TextOrEmpty(request.methodName);
  if (request.path == nullptr) NoteFault(fault, "request without a path");
  copy.path = TextOrEmpty(request.path);
  const HostArgument* arguments = request.arguments;
  if (arguments == nullptr && request.argumentCount != 0) {
    NoteFault(fault, "argument count without arguments");
  }
  // The null test sits in the loop condition, so a null array with a count of 5 gives the fault
  // above and no arguments.
  for (uint32_t i = 0; arguments != nullptr && i < request.argumentCount; ++i) {
    DevArgument argument;
    // A null name leaves the optional unset, which keeps an unnamed argument distinct from one
    // with an empty name.
    if (arguments[i].name != nullptr) argument.name = arguments[i].name;
    argument.value = CopyFromHostValue(arguments[i].value, fault);
    copy.arguments.push_back(std::move(argument));
  }
  copy.headers = CopyHeaders(request.headers, request.headerCount, fault);
  copy.contentType = TextOrEmpty(request.contentType);
  if (request.body != nullptr) {
    // Copied by length, not up to a NUL, so binary bodies arrive whole.
    copy.body.assign(request.body, request.bodyLength);
  } else if (request.bodyLength != 0) {
    NoteFault(fault, "body length without a body");
  }
  copy.callerId = request.callerId;
  return copy;
}

HostResponse MakeHostResponse(const DevResponse& response) {
  HostResponse made;
  memset(&made, 0, sizeof made);
  const HostValue result = MakeHostValue(response.result);
  // Writing at the record's own address works because the result is its first field;
  // FreeHostMadeResponse and CopyFromHostResponse read it back the same way, so it must stay
  // first.
  memcpy(&made, &result, sizeof result);  // the record is packed: no reference to its field
  if (response.error.has_value()) {
    made.error = MakeHostText(*response.error);
    made.ownsError = 1;
  }
  made.resultFlag = response.resultFlag;
  made.bodyKind = response.bodyKind;
  made.status = response.status;
  if (response.contentType.has_value()) made.contentType = MakeHostText(*response.contentType);
  made.headers = MakeHostHeaders(response.headers);
  made.headerCount = static_cast<uint32_t>(response.headers.size());
  return made;
}

void FreeHostMadeResponse(HostResponse* response) {
  HostValue result;
  // The copy shares its pointers with the record, so freeing through it releases the record's
  // result; the stale pointers left in the record go with the memset at the end.
  memcpy(&result, response, sizeof result);
  FreeHostMadeValue(&result);
  FreeHostText(response->error);
  FreeHostText(response->contentType);
  HostHeader* headers = response->headers;
  for (uint32_t i = 0; headers != nullptr && i < response->headerCount; ++i) {
    FreeHostText(headers[i].name);
    FreeHostText(headers[i].value);
  }
  free(headers);
  // Once zeroed, the record holds a nil result, null pointers and a zero header count, so a second
  // call frees nothing.
  memset(static_cast<void*>(response), 0, sizeof *response);
}

DevResponse CopyFromHostResponse(const HostResponse& response, std::string* fault) {
  DevResponse copy;
  HostValue result;
  memcpy(&result, &response, sizeof result);
  copy.result = CopyFromHostValue(result, fault);
  // Pointers read into locals first: the record is packed, a reference to its field may be
  // misaligned.
  const char* error = response.error;
  // An error that is empty but not null still sets the optional, so it differs from no error.
  if (error != nullptr) copy.error = std::string(error);
  copy.resultFlag = response.resultFlag;
  copy.bodyKind = response.bodyKind;
  copy.status = response.status;
  const char* contentType = response.contentType;
  if (contentType != nullptr) copy.contentType = std::string(contentType);
  copy.headers = CopyHeaders(response.headers, response.headerCount, fault);
  return copy;
}

HostMadeRequest::HostMadeRequest(const DevRequest& request, void* endpointContext) {
  memset(&record_, 0, sizeof record_);
  record_.method = request.method;
  record_.path = MakeHostText(request.path);
  for (const DevArgument& argument : request.arguments) {
    HostArgument made;
    made.name = argument.name.has_value() ? MakeHostText(*argument.name) : nullptr;
    made.value = MakeHostValue(argument.value);
    arguments_.push_back(made);
  }
  // The pointer is taken after the last push_back, since a growing vector moves its storage. For
  // the same reason arguments_ must not change while the record is in use.
  record_.arguments = arguments_.empty() ? nullptr : arguments_.data();
  record_.argumentCount = static_cast<uint32_t>(arguments_.size());
  record_.endpointContext = endpointContext;
  for (const auto& [name, value] : request.headers) {
    headers_.push_back(HostHeader{MakeHostText(name), MakeHostText(value)});
  }
  record_.headers = headers_.empty() ? nullptr : headers_.data();
  record_.headerCount = static_cast<uint32_t>(headers_.size());
  // A request without a body or content type carries null there, as the host sends it.
  record_.contentType = request.contentType.empty() ? nullptr : MakeHostText(request.contentType);
  // NUL-terminated: JSON and YAML read it as text.
  record_.body = request.body.empty() ? nullptr : MakeHostText(request.body);
  // The length leaves out the terminator: a body of "{}" has length 2 in a block of three bytes.
  record_.bodyLength = static_cast<uint32_t>(request.body.size());
  record_.callerId = request.callerId;
  if (request.method == kDevMethodCustom) record_.methodName = MakeHostText(request.methodName);
}

// Frees the texts and values the elements point to; the element arrays themselves belong to the
// vectors. Fields left null by the constructor pass through FreeHostText without effect.
HostMadeRequest::~HostMadeRequest() {
  FreeHostText(const_cast<char*>(record_.path));
  for (HostArgument& argument : arguments_) {
    FreeHostText(const_cast<char*>(argument.name));
    FreeHostMadeValue(&argument.value);
  }
  for (HostHeader& header : headers_) {
    FreeHostText(header.name);
    FreeHostText(header.value);
  }
  FreeHostText(const_cast<char*>(record_.contentType));
  FreeHostText(const_cast<char*>(record_.body));
  FreeHostText(const_cast<char*>(record_.methodName));
}

}  // namespace vek
