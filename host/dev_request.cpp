/*
 * Builds responses and streamed bodies, and derives printable names and path parts from a request.
 * The path is stored once, as sent, and cut at its first '?' on demand.
 */
#include "host/dev_request.h"

namespace vek {

std::string DevMethodName(uint32_t method) {
  static const char* const kNames[] = {"ANY",   "DELETE", "GET", "HEAD",  "OPTIONS",
                                       "PATCH", "POST",   "PUT", "CUSTOM"};
  if (method < sizeof kNames / sizeof kNames[0]) return kNames[method];
  return "METHOD-" + std::to_string(method);
}

std::string_view DevRequest::RoutePath() const {
  const std::string_view whole(path);
  // Without a '?' find gives npos and substr keeps the whole path. The view points into path, so
  // it must not outlive the request.
  return whole.substr(0, whole.find('?'));
}

std::string_view DevRequest::Query() const {
  const std::string_view whole(path);
  const size_t mark = whole.find('?');
  // "/a?x=1?y" gives "x=1?y"; "/a" and "/a?" both give an empty view.
  return mark == std::string_view::npos ? std::string_view() : whole.substr(mark + 1);
}

std::string DevRequest::Describe() const {
  const std::string name =
      method == kDevMethodCustom && !methodName.empty() ? methodName : DevMethodName(method);
  return name + " " + path;
}

DevStream DevStream::Chunks(std::vector<DevStreamChunk> chunks) {
  DevStream stream;
  stream.chunks = std::move(chunks);
  return stream;
}

DevStream DevStream::Split(std::string_view body, size_t chunkSize) {
  DevStream stream;
  stream.sizeHint = body.size();
  // A piece of zero bytes would never shorten the body, and the loop would not end.
  if (chunkSize == 0) chunkSize = 1;
  // The body is tested last, so an empty one still yields a single empty chunk with more clear.
  // "abcde" by 2 gives "ab", "cd", "e".
  do {
    const std::string_view piece = body.substr(0, chunkSize);
    body.remove_prefix(piece.size());
    stream.chunks.push_back(DevStreamChunk{std::string(piece), !body.empty()});
  } while (!body.empty());
  return stream;
}

DevResponse DevResponse::Ok(DevValue result) {
  DevResponse response;
  response.result = std::move(result);
  return response;
}

DevResponse DevResponse::Failed(uint32_t status, std::string error) {
  DevResponse response;
  response.status = status;
  response.error = std::move(error);
  return response;
}

}  // namespace vek
