// RapidJSON's compact and pretty writers over a string buffer that allocates through the
// allocator hooks, with direct forms of the writer's number and text output for that buffer.
// Internal to binding/: every source that uses these writer types includes this header, so
// that all of them see the same definitions of the writer's members.
#pragma once

#include <rapidjson/prettywriter.h>
#include <rapidjson/rapidjson.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "binding/formats/rapidjson_allocator.h"

// The specialisations below replace members of RapidJSON's Writer and use its internals (the
// stream and decimal-places fields, the internal number conversions) as release 1.1.0 has them;
// another release needs them checked against its writer.h first.
static_assert(RAPIDJSON_MAJOR_VERSION == 1 && RAPIDJSON_MINOR_VERSION == 1 &&
                  RAPIDJSON_PATCH_VERSION == 0,
              "the Writer specialisations are written against RapidJSON 1.1.0");

namespace vek {

using JsonOutputBuffer =
    rapidjson::GenericStringBuffer<rapidjson::UTF8<>, HookedRapidJsonAllocator>;
using CompactJsonWriter = rapidjson::Writer<JsonOutputBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                            HookedRapidJsonAllocator>;
using PrettyJsonWriter = rapidjson::PrettyWriter<JsonOutputBuffer, rapidjson::UTF8<>,
                                                 rapidjson::UTF8<>, HookedRapidJsonAllocator>;

}  // namespace vek

// RapidJSON's Writer formats numbers straight into its own StringBuffer but copies them byte by
// byte into any other stream, and copies texts byte by byte everywhere. These are the direct
// forms for the hooked buffer, with the same text; the pretty writer inherits them. Declared
// here, before any use, so that every user of the writers sees them.
namespace rapidjson {

template <>
inline bool vek::CompactJsonWriter::WriteInt(int i) {
  char* buffer = os_->Push(11);
  const char* end = internal::i32toa(i, buffer);
  os_->Pop(static_cast<size_t>(11 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteUint(unsigned u) {
  char* buffer = os_->Push(10);
  const char* end = internal::u32toa(u, buffer);
  os_->Pop(static_cast<size_t>(10 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteInt64(int64_t i64) {
  char* buffer = os_->Push(21);
  const char* end = internal::i64toa(i64, buffer);
  os_->Pop(static_cast<size_t>(21 - (end - buffer)));
  return true;
}

template <>
inline bool vek::CompactJsonWriter::WriteUint64(uint64_t u64) {
  char* buffer = os_->Push(20);
  const char* end = internal::u64toa(u64, buffer);
  os_->Pop(static_cast<size_t>(20 - (end - buffer)));
  return true;
}

// These writers' flags leave NaN and infinity out, as the general form does.
static_assert((kWriteDefaultFlags & kWriteNanAndInfFlag) == 0);
template <>
inline bool vek::CompactJsonWriter::WriteDouble(double d) {
  if (internal::Double(d).IsNanOrInf()) return false;
  char* buffer = os_->Push(25);
  char* end = internal::dtoa(d, buffer, maxDecimalPlaces_);
  os_->Pop(static_cast<size_t>(25 - (end - buffer)));
  return true;
}

// Copies the run of bytes up to the next one that needs an escape (a control character, a
// quote or a backslash) in one piece; WriteString escapes that byte and asks again. It has
// reserved room for the whole text already.
template <>
inline bool vek::CompactJsonWriter::ScanWriteUnescapedString(StringStream& is, size_t length) {
  const char* start = is.src_;
  const char* end = is.head_ + length;
  const char* p = start;
  while (p != end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++p;
  }
  if (p != start) {
    std::memcpy(os_->PushUnsafe(static_cast<size_t>(p - start)), start,
                static_cast<size_t>(p - start));
    is.src_ = p;
  }
  return p != end;
}

}  // namespace rapidjson
