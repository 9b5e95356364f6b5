// Positional formatting: "%1"-style texts with typed arguments. A placeholder names its
// argument by number and its conversion letter is checked against the argument's type, so no
// specification can read an argument as another type; classic "%s"-style specifications take
// the arguments in order. Formatting never allocates and never fails: it stops early instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace vek {

// Room of the text that Format builds, terminating NUL included.
inline constexpr uint32_t kFormatBufferSize = 4096;
// A specification of this many characters or more stops the formatting.
inline constexpr uint32_t kMaxPrintfSpecLength = 60;

// What the engine hands to an adapter for one conversion.
struct FormatArgCall {
  char* out = nullptr;    // where the conversion writes
  uint32_t written = 0;   // bytes written before it
  uint32_t room = 0;      // bytes left, terminating NUL included
  const char* spec = "";  // the specification text ("%" alone for a bare "%N")
  uint32_t specLength = 0;
  const char* allowed = "";         // the argument type's conversion letters, the default first
  char letter = 0;                  // the chosen conversion letter
  const char* lengthModifier = "";  // "ll" for 64-bit integers, else empty
  const void* argument = nullptr;
  int32_t params[2] = {0, 0};  // "*" width and precision, in that order
  uint32_t paramCount = 0;
};

using FormatArgFunction = uint32_t (*)(FormatArgCall& call);
using FormatArgToInt = int32_t (*)(const void* argument);

// One row per argument: how to format it and, for "*" widths, how to read it as an int.
struct FormatArgDescriptor {
  FormatArgFunction format;
  FormatArgToInt toInt;
  uint8_t isInteger;
};

// One parsed specification.
struct PrintfSpec {
  char text[kMaxPrintfSpecLength] = {};  // '%', flags, width, precision, modifier, letter
  uint32_t length = 0;
  uint32_t argument = 0;               // the value's argument number, from 1
  uint32_t starArguments[2] = {0, 0};  // arguments of "*" width and precision, in order
  uint32_t starCount = 0;
  bool bare = false;          // a bare "%N": only the '%' is in text
  const char* end = nullptr;  // the format character after the specification
};

// Parses the specification that starts at the '%' of at. nextArgument is the running argument
// counter; "*" parts and an unnumbered specification take their numbers from it. Returns
// false when the specification reaches kMaxPrintfSpecLength characters.
bool ParsePrintfSpec(const char* at, uint32_t count, uint32_t& nextArgument, PrintfSpec& spec);

// Formats format into out (size bytes) with args described by table; returns the characters
// written. The NUL is always written (when size > 0).
uint32_t FormatPositional(char* out, uint32_t size, const char* format,
                          const FormatArgDescriptor* table, const void* const* args,
                          uint32_t count);

// Performs one conversion of value with the printf rules, the "*" parameters of call before
// it. The letter must be one of call.allowed; otherwise the default (the first) is used.
// Length modifiers follow the value's type, whatever length the format text asks for. Returns the
// bytes written, or all of call.room when the text does not fit.
uint32_t FormatPositionalArgument(FormatArgCall& call, int32_t value);
uint32_t FormatPositionalArgument(FormatArgCall& call, uint32_t value);
uint32_t FormatPositionalArgument(FormatArgCall& call, long long value);
uint32_t FormatPositionalArgument(FormatArgCall& call, unsigned long long value);
uint32_t FormatPositionalArgument(FormatArgCall& call, double value);
uint32_t FormatPositionalArgument(FormatArgCall& call, const char* value);

// The adapter of an argument type: kAllowed letters (default first), kIsInteger, FormatArg(call)
// and ToInt(argument). Types of other parts of the system plug in by specialising it where the
// type is declared; text-like types derive from FormatTextArgAdapter.
template <typename T>
struct FormatArgAdapter;

namespace format_detail {

template <typename T, const char* kLetters, bool kInteger>
struct ScalarAdapter {
  static constexpr const char* kAllowed = kLetters;
  static constexpr uint8_t kIsInteger = kInteger ? 1 : 0;
  static uint32_t FormatArg(FormatArgCall& call) {
    call.allowed = kAllowed;
    call.lengthModifier = sizeof(T) == 8 && kInteger ? "ll" : "";
    return FormatPositionalArgument(call, *static_cast<const T*>(call.argument));
  }
  // 64-bit values give their low word; chars are already sign-extended ints.
  static int32_t ToInt(const void* argument) {
    if constexpr (kInteger) {
      return static_cast<int32_t>(static_cast<uint32_t>(*static_cast<const T*>(argument)));
    } else {
      return 0;
    }
  }
};

inline constexpr char kSignedLetters[] = "dciouxX";
inline constexpr char kUnsignedLetters[] = "ucdioxX";
inline constexpr char kCharLetters[] = "cdiouxX";
inline constexpr char kDoubleLetters[] = "gaefGAEF";

}  // namespace format_detail

// A char travels as the int it promotes to; the tag type keeps its own letters.
struct FormatChar {
  int32_t value;
};

template <>
struct FormatArgAdapter<int32_t>
    : format_detail::ScalarAdapter<int32_t, format_detail::kSignedLetters, true> {};
template <>
struct FormatArgAdapter<uint32_t>
    : format_detail::ScalarAdapter<uint32_t, format_detail::kUnsignedLetters, true> {};
template <>
struct FormatArgAdapter<long long>
    : format_detail::ScalarAdapter<long long, format_detail::kSignedLetters, true> {};
template <>
struct FormatArgAdapter<unsigned long long>
    : format_detail::ScalarAdapter<unsigned long long, format_detail::kUnsignedLetters, true> {};
template <>
struct FormatArgAdapter<double>
    : format_detail::ScalarAdapter<double, format_detail::kDoubleLetters, false> {};
template <>
struct FormatArgAdapter<FormatChar>
    : format_detail::ScalarAdapter<int32_t, format_detail::kCharLetters, true> {};

template <>
struct FormatArgAdapter<const char*> {
  static constexpr const char* kAllowed = "s";
  static constexpr uint8_t kIsInteger = 0;
  static uint32_t FormatArg(FormatArgCall& call) {
    call.allowed = kAllowed;
    call.lengthModifier = "";
    return FormatPositionalArgument(call, *static_cast<const char* const*>(call.argument));
  }
  static int32_t ToInt(const void*) { return 0; }
};

// For a type shown through its text (letter "s" only). Derived supplies
// static std::string Text(const T&); the text is built while formatting, so such arguments
// allocate.
template <typename Derived, typename T>
struct FormatTextArgAdapter {
  static constexpr const char* kAllowed = "s";
  static constexpr uint8_t kIsInteger = 0;
  static uint32_t FormatArg(FormatArgCall& call) {
    call.allowed = kAllowed;
    call.lengthModifier = "";
    const std::string text = Derived::Text(*static_cast<const T*>(call.argument));
    return FormatPositionalArgument(call, text.c_str());
  }
  static int32_t ToInt(const void*) { return 0; }
};

// Formats the string's own characters, without a copy.
template <>
struct FormatArgAdapter<std::string> {
  static constexpr const char* kAllowed = "s";
  static constexpr uint8_t kIsInteger = 0;
  static uint32_t FormatArg(FormatArgCall& call) {
    call.allowed = kAllowed;
    call.lengthModifier = "";
    return FormatPositionalArgument(call, static_cast<const std::string*>(call.argument)->c_str());
  }
  static int32_t ToInt(const void*) { return 0; }
};

namespace format_detail {

// How an argument of type T is held while formatting: scalars as the adapter's value type,
// texts as a const char*, class types by reference (no copy).
template <typename T>
struct ArgKind {
  using Adapter = FormatArgAdapter<T>;
  static const T& Store(const T& value) { return value; }
};

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
         !std::is_same_v<T, char>) struct ArgKind<T> {
  using Value =
      std::conditional_t<sizeof(T) <= 4, std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>,
                         std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>;
  using Adapter = FormatArgAdapter<Value>;
  static Value Store(T value) { return static_cast<Value>(value); }
};

template <>
struct ArgKind<char> {
  using Adapter = FormatArgAdapter<FormatChar>;
  static int32_t Store(char value) { return value; }
};

template <>
struct ArgKind<float> {
  using Adapter = FormatArgAdapter<double>;
  static double Store(float value) { return value; }
};

template <>
struct ArgKind<double> {
  using Adapter = FormatArgAdapter<double>;
  static double Store(double value) { return value; }
};

template <>
struct ArgKind<const char*> {
  using Adapter = FormatArgAdapter<const char*>;
  static const char* Store(const char* value) { return value; }
};

template <>
struct ArgKind<char*> : ArgKind<const char*> {};

template <std::size_t N>
struct ArgKind<char[N]> : ArgKind<const char*> {};

template <std::size_t N>
struct ArgKind<const char[N]> : ArgKind<const char*> {};

template <typename T>
using AdapterOf = typename ArgKind<std::remove_cv_t<T>>::Adapter;

// One constant table per list of adapters, that is per signature of Format.
template <typename... Adapters>
inline constexpr std::array<FormatArgDescriptor, sizeof...(Adapters)> kTable = {
    {{&Adapters::FormatArg, &Adapters::ToInt, Adapters::kIsInteger}...}};

template <typename... Adapters, typename... Stored>
std::string FormatStored(const char* format, const Stored&... stored) {
  char buffer[kFormatBufferSize];
  const void* args[sizeof...(Stored) + 1] = {static_cast<const void*>(std::addressof(stored))...,
                                             nullptr};
  const uint32_t length = FormatPositional(buffer, sizeof buffer, format,
                                           kTable<Adapters...>.data(), args, sizeof...(Stored));
  return std::string(buffer, length);
}

}  // namespace format_detail

// Formats format with args into a text of at most 4095 characters. Arguments: integers of up
// to 64 bits, char, float and double, const char* and character arrays, std::string, and any
// type with a FormatArgAdapter specialisation.
template <typename... Args>
std::string Format(const char* format, const Args&... args) {
  return format_detail::FormatStored<format_detail::AdapterOf<Args>...>(
      format, format_detail::ArgKind<std::remove_cv_t<Args>>::Store(args)...);
}

}  // namespace vek
