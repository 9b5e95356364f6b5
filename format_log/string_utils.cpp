#include "format_log/string_utils.h"

#include <cctype>

namespace vek {

void SplitAny(std::string_view text, std::vector<std::string>& out, std::string_view delimiters) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t begin = text.find_first_not_of(delimiters, at);
    if (begin == std::string_view::npos) break;
    size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(begin, end - begin));
    // Stops on the delimiter itself; the next search skips the whole run, so ",a,,b" split at ","
    // gives "a" and "b".
    at = end;
  }
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> parts;
  // An empty separator would be found at every position without moving on, and the loop below
  // would never end.
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t at = 0;
  while (true) {
    const size_t found = text.find(separator, at);
    if (found == std::string_view::npos) break;
    parts.emplace_back(text.substr(at, found - at));
    at = found + separator.size();
  }
  parts.emplace_back(text.substr(at));
  return parts;
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator,
                        uint32_t start, uint32_t count) {
  std::string joined;
  if (start >= parts.size()) return joined;
  const size_t remaining = parts.size() - start;
  // Comparing count with what remains avoids adding two 32-bit values, which would wrap for the
  // default count: 5 parts from start 3 leave 2, so end is 5.
  const size_t end = start + (count < remaining ? count : remaining);
  for (size_t i = start; i < end; ++i) {
    if (i != start) joined += separator;
    joined += parts[i];
  }
  return joined;
}

std::string JoinQuoted(const std::vector<std::string>& items, std::string_view separator,
                       std::string_view quote) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) joined += separator;
    joined += quote;
    joined += items[i];
    joined += quote;
  }
  return joined;
}

std::string JoinQuoted(const std::vector<std::string>& items, std::string_view separator,
                       char quote) {
  return JoinQuoted(items, separator, std::string_view(&quote, 1));
}

std::string ToLowerCopy(std::string_view text) {
  std::string lower(text);
  // A negative char would be undefined input for tolower, hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string ToLowerAsciiCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (text.empty() || from.empty() || from == to) return std::string(text);
  size_t found = text.find(from);
  if (found == std::string_view::npos) return std::string(text);
  std::string replaced;
  replaced.reserve(text.size());
  size_t at = 0;
  while (found != std::string_view::npos) {
    replaced.append(text.substr(at, found - at));
    replaced.append(to);
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing "aa" by "b" in "aaa" gives "ba".
    at = found + from.size();
    found = text.find(from, at);
  }
  replaced.append(text.substr(at));
  return replaced;
}

}  // namespace vek
