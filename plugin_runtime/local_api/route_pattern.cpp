#include "plugin_runtime/local_api/route_pattern.h"

#include <cstring>

namespace vek {
namespace {

constexpr const char kRegexSpecials[] = "^$.*+?()[]|\\";

bool IsRegexSpecial(char c) {
  return c != '\0' && strchr(kRegexSpecials, c) != nullptr;
}

// What a placeholder's group accepts, byte by byte: "[^/]" or "." (no line ends).
bool Accepts(uint32_t kind, char c) {
  if (kind == kRouteCaptureSegment) return c != '/';
  return c != '\n' && c != '\r';
}

// Walks a template the way both the expression text and the pattern are built from it: calls
// onLiteral(at) for each literal byte (at points into the template) and onPlaceholder(capture)
// at each closing "}". A "}"
// outside a placeholder is literal, a "{" inside one is ignored, and a placeholder left open at
// the end is dropped, so there is always exactly one capture per group.
template <typename OnLiteral, typename OnPlaceholder>
void WalkTemplate(std::string_view routeTemplate, OnLiteral onLiteral,
                  OnPlaceholder onPlaceholder) {
  RouteCapture current;
  for (const char& c : routeTemplate) {
    if (current.kind == kRouteCaptureNone) {
      if (c == '{') {
        current.kind = kRouteCaptureSegment;
      } else {
        onLiteral(&c);
      }
      continue;
    }
    if (c == '}') {
      onPlaceholder(current);
      current = RouteCapture{};
    } else if (c == '{') {
      continue;
    } else if (current.kind == kRouteCaptureSegment && current.name.empty() && c == '+') {
      current.kind = kRouteCaptureRest;
    } else if (current.kind == kRouteCaptureSegment && current.name.empty() && c == '#') {
      current.kind = kRouteCaptureFragment;
    } else {
      current.name.push_back(c);
    }
  }
}

}  // namespace

std::string RouteTemplateToRegex(std::string_view routeTemplate,
                                 std::vector<RouteCapture>& captures) {
  std::string text;
  text.reserve(routeTemplate.size());
  WalkTemplate(
      routeTemplate,
      [&](const char* at) {
        if (IsRegexSpecial(*at) || *at == '}') text.push_back('\\');
        text.push_back(*at);
      },
      [&](const RouteCapture& capture) {
        switch (capture.kind) {
          case kRouteCaptureSegment:
            text += "([^/]*)";
            break;
          case kRouteCaptureRest:
            text += "(.*)";
            break;
          case kRouteCaptureFragment:
            text += "#(.*)";
            break;
        }
        captures.push_back(capture);
      });
  return text;
}

RoutePattern::RoutePattern(std::string_view routeTemplate, std::vector<RouteCapture>* captures) {
  // At most one literal run around each placeholder.
  size_t placeholders = 0;
  for (char c : routeTemplate) placeholders += c == '{' ? 1 : 0;
  tokens_.reserve(2 * placeholders + 1);
  auto append = [this](std::string_view text) {
    if (tokens_.empty() || tokens_.back().kind != kRouteCaptureNone) {
      tokens_.push_back({kRouteCaptureNone, std::string(text)});
    } else {
      tokens_.back().literal.append(text);
    }
  };
  // Literal bytes come in runs of the template; each run is appended whole.
  const char* runStart = nullptr;
  const char* runEnd = nullptr;
  auto flush = [&] {
    if (runStart != nullptr) append(std::string_view(runStart, runEnd - runStart));
    runStart = nullptr;
  };
  auto literal = [&](const char* at) {
    if (runStart != nullptr && at == runEnd) {
      ++runEnd;
      return;
    }
    flush();
    runStart = at;
    runEnd = at + 1;
  };
  WalkTemplate(routeTemplate, literal, [&](const RouteCapture& capture) {
    if (captures != nullptr) captures->push_back(capture);
    flush();
    // "#(.*)" is the literal "#" followed by a rest group.
    if (capture.kind == kRouteCaptureFragment) append("#");
    const uint32_t kind =
        capture.kind == kRouteCaptureSegment ? kRouteCaptureSegment : kRouteCaptureRest;
    tokens_.push_back({kind, {}});
    ++groupCount_;
  });
  flush();
}

bool RoutePattern::FullMatch(std::string_view path, std::vector<std::string_view>& groups) const {
  groups.clear();
  if (tokens_.empty()) return false;
  if (groupCount_ <= 1) return FullMatchOneGroup(path, groups);
  const size_t length = path.size();
  const size_t count = tokens_.size();

  // reach[t][p]: tokens t.. can match path[p..] to its end. Built back to front, so the
  // forward walk below can take each group's longest run that still lets the rest match,
  // which is what a backtracking greedy match settles on.
  std::vector<std::vector<uint8_t>> reach(count + 1, std::vector<uint8_t>(length + 1, 0));
  reach[count][length] = 1;
  for (size_t t = count; t-- > 0;) {
    const Token& token = tokens_[t];
    std::vector<uint8_t>& row = reach[t];
    const std::vector<uint8_t>& next = reach[t + 1];
    if (token.kind == kRouteCaptureNone) {
      const size_t size = token.literal.size();
      for (size_t p = 0; p + size <= length; ++p) {
        row[p] = next[p + size] != 0 && path.compare(p, size, token.literal) == 0;
      }
      continue;
    }
    row[length] = next[length];
    for (size_t p = length; p-- > 0;) {
      row[p] = next[p] != 0 || (Accepts(token.kind, path[p]) && row[p + 1] != 0);
    }
  }
  if (reach[0][0] == 0) return false;

  size_t position = 0;
  for (size_t t = 0; t < count; ++t) {
    const Token& token = tokens_[t];
    if (token.kind == kRouteCaptureNone) {
      position += token.literal.size();
      continue;
    }
    size_t end = position;
    while (end < length && Accepts(token.kind, path[end])) ++end;
    while (reach[t + 1][end] == 0) --end;  // reach[t][position] guarantees a stop
    groups.push_back(path.substr(position, end - position));
    position = end;
  }
  return true;
}

// With at most one group the match is fixed: the literal before it must start the path, the
// one after it end the path, and the group takes every byte between, each of which it must
// accept. No table is needed.
bool RoutePattern::FullMatchOneGroup(std::string_view path,
                                     std::vector<std::string_view>& groups) const {
  size_t start = 0;
  size_t end = path.size();
  const Token* group = nullptr;
  for (const Token& token : tokens_) {
    if (token.kind != kRouteCaptureNone) {
      group = &token;
      continue;
    }
    const std::string_view literal = token.literal;
    if (group == nullptr) {
      if (path.substr(start, literal.size()) != literal) return false;
      start += literal.size();
    } else {
      if (end - start < literal.size() || path.substr(end - literal.size()) != literal) {
        return false;
      }
      end -= literal.size();
    }
  }
  if (group == nullptr) return start == end;
  for (size_t p = start; p < end; ++p) {
    if (!Accepts(group->kind, path[p])) return false;
  }
  groups.push_back(path.substr(start, end - start));
  return true;
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // not a digit: counts as 0, the three characters are still consumed
}

}  // namespace

std::string UrlDecode(std::string_view text) {
  // The bytes before the first "+" or "%" stand for themselves and are taken in one piece;
  // most captured values have none at all.
  size_t plain = 0;
  while (plain < text.size() && text[plain] != '+' && text[plain] != '%') ++plain;
  if (plain == text.size()) return std::string(text);
  std::string decoded;
  decoded.reserve(text.size());
  decoded.append(text.data(), plain);
  for (size_t i = plain; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%') {
      if (i + 2 < text.size()) {
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        decoded.push_back(static_cast<char>(((high * 16) & 0xFF) | low));
        i += 2;
      }
      // A "%" with fewer than two characters after it is dropped.
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

}  // namespace vek
