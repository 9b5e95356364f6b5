/*
 * Maps a method code to its static name with a switch, whose default branch gives codes without a
 * fixed name an empty text rather than null.
 */
#include "plugin_runtime/local_api/http_method.h"

namespace vek {

const char* HttpMethodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::Delete:
      return "DELETE";
    case HttpMethod::Get:
      return "GET";
    case HttpMethod::Head:
      return "HEAD";
    case HttpMethod::Options:
      return "OPTIONS";
    case HttpMethod::Patch:
      return "PATCH";
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Put:
      return "PUT";
    default:
      return "";
  }
}

}  // namespace vek
