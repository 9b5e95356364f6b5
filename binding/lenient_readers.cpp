// The lenient readers of BindingProperty, which read loosely typed values and never fail.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "binding/binding_property.h"
#include "binding/formats/base64.h"

namespace vek {
namespace {

// Truncation toward zero without the undefined cases: a NaN gives 0 and a value beyond the
// target's range its nearest end.
template <typename Integer>
Integer TruncateSaturated(double value) {
  // Where long double is no wider than double, INT64_MAX rounds up to 2^63. The >= test below
  // still catches 2^63, and the next smaller double, 2^63 - 1024, fits the cast.
  constexpr long double kLowest = static_cast<long double>(std::numeric_limits<Integer>::min());
  constexpr long double kHighest = static_cast<long double>(std::numeric_limits<Integer>::max());
  // Tested first because a NaN compares false with both bounds and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (static_cast<long double>(value) <= kLowest) return std::numeric_limits<Integer>::min();
  if (static_cast<long double>(value) >= kHighest) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

const std::string& TextOf(const BindingProperty& value) {
  // Static, since a reference to it may be returned and must outlive the call.
  static const std::string kEmpty;
  return *value.GetString(&kEmpty);
}

int32_t EnumValueOf(const BindingProperty& value) {
  const BindingEnumRecord* record = value.GetEnum(nullptr);
  return record != nullptr ? record->value : 0;
}

}  // namespace

// Texts are true only when exactly "true" or "1", so "TRUE", "yes" and "2" are false; blobs,
// collections and structures are true when they hold something.
bool BindingProperty::AsBool() const {
  switch (Kind()) {
    case BindingPropertyKind::Bool:
      return GetBool(false);
    case BindingPropertyKind::Signed:
      return GetSigned(0) != 0;
    case BindingPropertyKind::Unsigned:
      return GetUnsigned(0) != 0;
    case BindingPropertyKind::Float:
      return GetFloat(0.0) != 0.0;  // a NaN counts as true
    case BindingPropertyKind::String: {
      const std::string& text = TextOf(*this);
      return text == "true" || text == "1";
    }
    case BindingPropertyKind::Blob:
    case BindingPropertyKind::Collection:
    case BindingPropertyKind::Structure:
      return Size() != 0;
    case BindingPropertyKind::Enum:
      return EnumValueOf(*this) != 0;
    case BindingPropertyKind::Empty:
      break;
  }
  return false;
}

// The fallback is returned for empty values, blobs, collections and structures. Text that is no
// number gives 0, not the fallback.
int64_t BindingProperty::AsInt64(int64_t otherwise) const {
  switch (Kind()) {
    case BindingPropertyKind::Bool:
      return GetBool(false) ? 1 : 0;
    case BindingPropertyKind::Signed:
      return GetSigned(0);
    case BindingPropertyKind::Unsigned:
      // Wraps instead of saturating: UINT64_MAX reads as -1.
      return static_cast<int64_t>(GetUnsigned(0));
    case BindingPropertyKind::Float:
      return TruncateSaturated<int64_t>(GetFloat(0.0));
    case BindingPropertyKind::String:
      // Base 0 honours prefixes: "0x10" gives 16 and "010" gives 8. Parsing stops at the first
      // character that doesn't fit, so "12abc" gives 12, and overflow gives the nearest limit.
      return strtoll(TextOf(*this).c_str(), nullptr, 0);
    case BindingPropertyKind::Enum:
      return EnumValueOf(*this);
    default:
      return otherwise;
  }
}

uint64_t BindingProperty::AsUInt64(uint64_t otherwise) const {
  switch (Kind()) {
    case BindingPropertyKind::Bool:
      return GetBool(false) ? 1 : 0;
    case BindingPropertyKind::Signed:
      // A signed -1 wraps to UINT64_MAX, whereas a Float of -1.0 saturates to 0 below.
      return static_cast<uint64_t>(GetSigned(0));
    case BindingPropertyKind::Unsigned:
      return GetUnsigned(0);
    case BindingPropertyKind::Float:
      return TruncateSaturated<uint64_t>(GetFloat(0.0));
    case BindingPropertyKind::String:
      // strtoull accepts a minus sign and negates in the unsigned type, so "-1" gives UINT64_MAX,
      // as the signed value does.
      return strtoull(TextOf(*this).c_str(), nullptr, 0);
    case BindingPropertyKind::Enum:
      return static_cast<uint64_t>(static_cast<int64_t>(EnumValueOf(*this)));
    default:
      return otherwise;
  }
}

std::string BindingProperty::AsString() const {
  // Large enough for the integer kinds: INT64_MIN takes 20 characters and the terminator. Floats
  // are measured first instead.
  char number[32];
  switch (Kind()) {
    case BindingPropertyKind::Bool:
      return GetBool(false) ? "true" : "false";
    case BindingPropertyKind::Signed:
      snprintf(number, sizeof number, "%" PRId64, GetSigned(0));
      return number;
    case BindingPropertyKind::Unsigned:
      snprintf(number, sizeof number, "%" PRIu64, GetUnsigned(0));
      return number;
    case BindingPropertyKind::Float: {
      // "%f" of a large double needs up to 309 digits before the point.
      const int length = snprintf(nullptr, 0, "%f", GetFloat(0.0));
      // The measured length excludes the terminator; 1.5 becomes "1.500000", length 8. A negative
      // length, snprintf's failure, gives an empty text.
      std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
      // The extra byte lets snprintf put its terminator on the string's own; without it the last
      // digit would be cut off.
      snprintf(text.data(), text.size() + 1, "%f", GetFloat(0.0));
      return text;
    }
    case BindingPropertyKind::String:
      return TextOf(*this);
    case BindingPropertyKind::Blob: {
      const BindingBlob* bytes = GetBlob(nullptr);
      return bytes != nullptr ? Base64Encode(bytes->data(), static_cast<uint32_t>(bytes->size()))
                              : std::string();
    }
    case BindingPropertyKind::Enum:
      // Gives the number of the enumeration value, not a name.
      snprintf(number, sizeof number, "%" PRId32, EnumValueOf(*this));
      return number;
    default:
      return std::string();
  }
}

}  // namespace vek
