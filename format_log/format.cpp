#include "format_log/format.h"

#include <cstdio>
#include <cstring>

namespace vek {
namespace {

constexpr const char* kFlagCharacters = "-+ #0";
constexpr const char* kLengthModifierCharacters = "hlLjzt";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a run of digits; the value saturates far above any argument count.
const char* ReadNumber(const char* at, uint32_t& value) {
  uint64_t number = 0;
  while (IsDigit(*at)) {
    if (number < 0xFFFFFFFFull) number = number * 10 + static_cast<uint32_t>(*at - '0');
    ++at;
  }
  value = number > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
  return at;
}

bool Append(PrintfSpec& spec, char c) {
  if (spec.length + 1 >= kMaxPrintfSpecLength) return false;
  spec.text[spec.length++] = c;
  spec.text[spec.length] = '\0';
  return true;
}

// A width or a precision: "*" with an optional "M$", or digits (a '-' here is skipped).
bool ParseWidthLike(const char*& at, uint32_t& nextArgument, PrintfSpec& spec) {
  if (*at == '*') {
    if (!Append(spec, '*')) return false;
    ++at;
    uint32_t number = 0;
    const char* after = ReadNumber(at, number);
    uint32_t argument = 0;
    if (after != at && *after == '$') {
      argument = number;
      at = after + 1;
    } else {
      argument = nextArgument++;
    }
    spec.starArguments[spec.starCount++] = argument;
    return true;
  }
  if (*at == '-') ++at;
  while (IsDigit(*at)) {
    if (!Append(spec, *at++)) return false;
  }
  return true;
}

template <typename V>
int Print(char* out, uint32_t room, const char* spec, uint32_t paramCount, const int32_t* params,
          V value) {
  switch (paramCount) {
    case 0:
      return snprintf(out, room, spec, value);
    case 1:
      return snprintf(out, room, spec, params[0], value);
    default:
      return snprintf(out, room, spec, params[0], params[1], value);
  }
}

enum class ValueKind { kInt32, kInt64, kOther };

template <typename V>
uint32_t ValueLength(V value) {
  if constexpr (std::is_same_v<V, const char*>) {
    const size_t length = strlen(value);
    return length < 0x40000000u ? static_cast<uint32_t>(length) : 0x40000000u;
  } else {
    return 0;
  }
}

// A "*" width or precision from an argument can be any int, and printf takes time in
// proportion to it even though only room bytes are kept. Bounded here so that the kept text
// is the same: a width reaches past the room even after the value's own text (numbers stay
// under 8192 characters with the bounded precision); a precision reaches past the room and
// past every exact digit of a double, so no rounding reaches the kept digits.
int32_t ClampStarParameter(int32_t parameter, bool precision, uint32_t room, uint32_t valueLength) {
  const int64_t limit = precision ? int64_t{room} + 2048 : int64_t{room} + 8192 + valueLength;
  if (parameter > limit) return static_cast<int32_t>(limit);
  if (!precision && parameter < -limit) return static_cast<int32_t>(-limit);
  return parameter;  // a negative precision means none
}

// Builds the conversion for the value's type and prints it. The specification's own length
// modifier is replaced by the one the value's type needs (only "h" and "hh" stay on 32-bit
// integers, where they narrow safely): a modifier that does not match the argument would make
// printf read another type than was passed.
template <typename V>
uint32_t Convert(FormatArgCall& call, ValueKind kind, V value) {
  if (call.out == nullptr || call.room == 0) return 0;
  const char* allowed = call.allowed != nullptr && call.allowed[0] != '\0' ? call.allowed : "s";
  char letter = allowed[0];
  char conversion[kMaxPrintfSpecLength + 4];
  uint32_t length = 0;
  conversion[length++] = '%';
  const char* userModifier = "";
  uint32_t userModifierLength = 0;
  uint32_t stars = 0;
  bool starIsPrecision[2] = {false, false};
  bool afterDot = false;
  const uint32_t specLength =
      call.spec != nullptr && call.specLength < kMaxPrintfSpecLength ? call.specLength : 0;
  if (specLength > 1) {
    const char last = call.spec[specLength - 1];
    if (last != '\0' && strchr(allowed, last) != nullptr) letter = last;
    const uint32_t bodyEnd = specLength - 1;
    uint32_t modifierStart = bodyEnd;
    while (modifierStart > 1 && strchr(kLengthModifierCharacters, call.spec[modifierStart - 1])) {
      --modifierStart;
    }
    for (uint32_t i = 1; i < modifierStart; ++i) {
      if (call.spec[i] == '.') afterDot = true;
      if (call.spec[i] == '*' && stars < 2) starIsPrecision[stars++] = afterDot;
      conversion[length++] = call.spec[i];
    }
    userModifier = call.spec + modifierStart;
    userModifierLength = bodyEnd - modifierStart;
  }
  const bool shortModifier =
      (userModifierLength == 1 && userModifier[0] == 'h') ||
      (userModifierLength == 2 && userModifier[0] == 'h' && userModifier[1] == 'h');
  // The adapter names the modifier of its type; the kind of the value decides, so that no
  // adapter can pair a value with a modifier of another width.
  const char* modifier = kind == ValueKind::kInt64 ? "ll" : "";
  if (letter == 'c') {
    modifier = "";
  } else if (kind == ValueKind::kInt32 && shortModifier) {
    modifier = userModifierLength == 1 ? "h" : "hh";
  }
  for (const char* m = modifier; *m != '\0' && length < kMaxPrintfSpecLength + 1; ++m) {
    conversion[length++] = *m;
  }
  conversion[length++] = letter;
  conversion[length] = '\0';

  // Only the "*" still in the conversion take parameters (a trailing one may have been cut).
  const uint32_t paramCount = stars < call.paramCount ? stars : call.paramCount;
  int32_t params[2] = {call.params[0], call.params[1]};
  for (uint32_t i = 0; i < paramCount; ++i) {
    params[i] = ClampStarParameter(params[i], starIsPrecision[i], call.room, ValueLength(value));
  }
  int printed = 0;
  if constexpr (std::is_integral_v<V>) {
    if (letter == 'c') {
      printed = Print(call.out, call.room, conversion, paramCount, params, static_cast<int>(value));
    } else {
      printed = Print(call.out, call.room, conversion, paramCount, params, value);
    }
  } else {
    printed = Print(call.out, call.room, conversion, paramCount, params, value);
  }
  if (printed < 0) {
    call.out[0] = '\0';
    return 0;
  }
  if (static_cast<uint32_t>(printed) >= call.room) return call.room;
  return static_cast<uint32_t>(printed);
}

}  // namespace

bool ParsePrintfSpec(const char* at, uint32_t count, uint32_t& nextArgument, PrintfSpec& spec) {
  spec = PrintfSpec{};
  if (at == nullptr) return false;
  const char* cursor = at;
  if (*cursor == '%') ++cursor;
  Append(spec, '%');

  bool numbered = false;
  if (*cursor >= '1' && *cursor <= '9') {
    uint32_t number = 0;
    const char* after = ReadNumber(cursor, number);
    if (number <= count) {
      if (*after != '$') {
        spec.bare = true;
        spec.argument = number;
        spec.end = after;
        return true;
      }
      spec.argument = number;
      numbered = true;
      cursor = after + 1;
    }
  }

  while (*cursor != '\0' && strchr(kFlagCharacters, *cursor) != nullptr) {
    if (!Append(spec, *cursor++)) return false;
  }
  if (!ParseWidthLike(cursor, nextArgument, spec)) return false;
  if (*cursor == '.') {
    if (!Append(spec, *cursor++)) return false;
    if (!ParseWidthLike(cursor, nextArgument, spec)) return false;
  }
  if (*cursor == 'h' || *cursor == 'l') {
    if (!Append(spec, *cursor)) return false;
    if (cursor[1] == *cursor) {
      if (!Append(spec, *cursor)) return false;
      ++cursor;
    }
    ++cursor;
  } else if (*cursor != '\0' && strchr("Ljtz", *cursor) != nullptr) {
    if (!Append(spec, *cursor++)) return false;
  }
  if (*cursor != '\0') {
    if (!Append(spec, *cursor++)) return false;
  }
  if (!numbered) spec.argument = nextArgument++;
  spec.end = cursor;
  return true;
}

uint32_t FormatPositional(char* out, uint32_t size, const char* format,
                          const FormatArgDescriptor* table, const void* const* args,
                          uint32_t count) {
  if (out == nullptr || size == 0) return 0;
  if (format == nullptr) {
    out[0] = '\0';
    return 0;
  }
  uint32_t written = 0;
  uint32_t nextArgument = 1;
  const char* cursor = format;
  while (*cursor != '\0' && written < size) {
    if (*cursor != '%') {
      out[written++] = *cursor++;
      continue;
    }
    if (cursor[1] == '%') {
      out[written++] = '%';
      cursor += 2;
      continue;
    }
    PrintfSpec spec;
    if (!ParsePrintfSpec(cursor, count, nextArgument, spec)) break;
    if (spec.argument == 0 || spec.argument > count) break;
    FormatArgCall call;
    bool starsValid = true;
    for (uint32_t i = 0; i < spec.starCount; ++i) {
      const uint32_t star = spec.starArguments[i];
      if (star == 0 || star > count || table[star - 1].isInteger == 0) {
        starsValid = false;
        break;
      }
      call.params[i] = table[star - 1].toInt(args[star - 1]);
    }
    if (!starsValid) break;
    call.paramCount = spec.starCount;
    call.out = out + written;
    call.written = written;
    call.room = size - written;
    call.spec = spec.text;
    call.specLength = spec.length;
    call.argument = args[spec.argument - 1];
    const uint32_t used = table[spec.argument - 1].format(call);
    written += used < call.room ? used : call.room;
    cursor = spec.end;
  }
  const uint32_t end = written < size - 1 ? written : size - 1;
  out[end] = '\0';
  return end;
}

uint32_t FormatPositionalArgument(FormatArgCall& call, int32_t value) {
  return Convert(call, ValueKind::kInt32, value);
}

uint32_t FormatPositionalArgument(FormatArgCall& call, uint32_t value) {
  return Convert(call, ValueKind::kInt32, value);
}

uint32_t FormatPositionalArgument(FormatArgCall& call, long long value) {
  return Convert(call, ValueKind::kInt64, value);
}

uint32_t FormatPositionalArgument(FormatArgCall& call, unsigned long long value) {
  return Convert(call, ValueKind::kInt64, value);
}

uint32_t FormatPositionalArgument(FormatArgCall& call, double value) {
  return Convert(call, ValueKind::kOther, value);
}

uint32_t FormatPositionalArgument(FormatArgCall& call, const char* value) {
  return Convert(call, ValueKind::kOther, value != nullptr ? value : "(null)");
}

}  // namespace vek
