// Byte-string helpers shared by the framework: splitting paths, query strings and lists,
// joining parts into names and lists, lower-casing, comparing prefixes without regard to case
// and replacing text. No character-set awareness; results are std::strings, whose memory goes
// through the allocator hooks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Appends to out every maximal run of characters not in delimiters; never an empty part.
void SplitAny(std::string_view text, std::vector<std::string>& out, std::string_view delimiters);

// The parts between occurrences of separator, empty parts included ("a&" gives "a" and "");
// an empty text gives one empty part. The text ends at an embedded NUL. An empty separator
// gives the whole text as one part.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

// Up to count parts from start, separator between them; empty when start is past the end.
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator,
                        uint32_t start = 0, uint32_t count = UINT32_MAX);

// Every item enclosed in quote, separator between items.
std::string JoinQuoted(const std::vector<std::string>& items, std::string_view separator,
                       std::string_view quote);
std::string JoinQuoted(const std::vector<std::string>& items, std::string_view separator,
                       char quote);

// Every byte lower-cased by the runtime's default ("C") locale.
std::string ToLowerCopy(std::string_view text);

// The ASCII letters A to Z lower-cased, every other byte kept, whatever locale the process
// runs in: for names and values whose form must not depend on the host.
std::string ToLowerAsciiCopy(std::string_view text);

// Whether text starts with prefix, ASCII letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// Every non-overlapping occurrence of from, left to right, replaced by to.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vek
