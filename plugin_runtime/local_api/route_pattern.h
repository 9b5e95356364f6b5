// Route templates and their matcher. A template is literal text with placeholders: {name}
// takes a run of bytes without "/", {+name} any run but line ends, {#name} a "#" and then any
// run but line ends. The matcher gives exactly the captures an ECMAScript full match of the
// template's expression text gives (greedy, earliest placeholder first), in time and stack
// linear in the path's length, so a path of any length is safe to match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

enum RouteCaptureKind : uint32_t {
  kRouteCaptureNone = 0,
  kRouteCaptureSegment = 1,
  kRouteCaptureRest = 2,
  kRouteCaptureFragment = 3,
};

struct RouteCapture {
  uint32_t kind = kRouteCaptureNone;  // RouteCaptureKind
  std::string name;
};

// The ECMAScript expression text of a template, filling captures with its placeholders in
// template order: "/a/{id}" gives "/a/([^/]*)" and [{1, "id"}].
std::string RouteTemplateToRegex(std::string_view routeTemplate,
                                 std::vector<RouteCapture>& captures);

// A template compiled for matching: literal runs and the placeholders between them.
class RoutePattern {
 public:
  RoutePattern() = default;
  // Compiles a template with at least one placeholder; an empty pattern matches nothing.
  // captures, when given, receives the placeholders as RouteTemplateToRegex lists them.
  explicit RoutePattern(std::string_view routeTemplate,
                        std::vector<RouteCapture>* captures = nullptr);

  bool empty() const { return tokens_.empty(); }
  size_t groupCount() const { return groupCount_; }

  // A full match of the whole path. On success groups holds one value per placeholder, in
  // template order, as the raw (undecoded) text it took.
  bool FullMatch(std::string_view path, std::vector<std::string_view>& groups) const;

 private:
  struct Token {
    uint32_t kind;        // kRouteCaptureNone for a literal run
    std::string literal;  // for literal runs
  };
  bool FullMatchOneGroup(std::string_view path, std::vector<std::string_view>& groups) const;

  std::vector<Token> tokens_;
  size_t groupCount_ = 0;
};

// Percent-decoding: "+" gives a space, "%XY" the byte of two hexadecimal digits, a "%" without
// two characters after it is dropped. Never fails.
std::string UrlDecode(std::string_view text);

}  // namespace vek
