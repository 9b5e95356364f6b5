/*
 * Moves values between native memory and BindingProperty trees in both directions, guided by type
 * descriptors. The write walker lets the fields' converters fill the members of a structure; the
 * read walker matches members to fields and hands their values to the converters at the fields'
 * offsets. The scalar readers turn a property into a bool, number, enumeration value or string.
 * Readers share a BindingResult as their sink and convert nothing once it holds an error, so the
 * first failure survives a chain of calls. A failed read returns zero or an empty value, so
 * callers must test the sink.
 */
#include "binding/native_conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>

#include "format_log/format.h"

namespace vek {
namespace {

// The numbered placeholders stand for the arguments of Format in call order, and that order
// differs between messages: here the field name is %1, while in the number messages the offending
// value is %1 and the name %2. Change a text and its Format calls together.
constexpr char kRequired[] = "A value for '%1' is required.";
constexpr char kUnregisteredStructureRead[] =
    "Couldn't assign value to '%1' because the input is an unregistered structure or not a "
    "structure at all.";
constexpr char kNotAStructure[] =
    "Couldn't assign value to '%1' of type %2 because the input not a structure.";
constexpr char kMissingRequiredField[] =
    "Couldn't assign value to '%1' of type %2 because the input structure doesn't have "
    "required field '%3'.";
constexpr char kBoolFormat[] =
    "Value %1 for '%2' of type bool is in an incorrect format. Options are \"true\", "
    "\"false\", \"1\", \"0\".";
constexpr char kBoolInvalidType[] =
    "Couldn't assign value to '%1' of type bool because the input is of an invalid type %2.";
constexpr char kNumberFormat[] = "Value %1 for '%2' of type %3 is in an incorrect format";
constexpr char kNumberRange[] = "Value %1 for '%2' of type %3 is out of range";
constexpr char kNumberInvalidType[] =
    "Couldn't assign value to '%1' of type %2 because the input is of an invalid type %3.";
constexpr char kNotAnEnumerator[] = "%1 is not a valid %2 enumeration value for '%3'.";
constexpr char kEnumInvalidType[] =
    "Couldn't assign value to '%1' of enum type because the input is of an invalid type %2.";
constexpr char kEnumUnregistered[] =
    "Couldn't assign value to '%1' because its enumeration is not registered.";
constexpr char kNoEnumeratorName[] = "%1 is not a valid enumeration value for '%2'.";
constexpr char kNotAString[] = "Couldn't assign value to '%1' because the input is not a string.";

// Lets callers pass a null field name; the message then shows an empty name.
const char* Name(const char* fieldName) {
  return fieldName != nullptr ? fieldName : "";
}

// Nesting depth of the structure walkers on this thread.
thread_local uint32_t gConversionDepth = 0;

// Counts one level for as long as it lives, so each early return of a walker gives its level back.
// It can't be copied, because a copy's destructor would lower the count a second time.
class DepthGuard {
 public:
  DepthGuard() { ++gConversionDepth; }
  ~DepthGuard() { --gConversionDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  // The constructor has already counted the current level, so the outermost walker runs at depth 1
  // and a depth equal to kMaxNestingDepth is still allowed.
  bool TooDeep() const { return gConversionDepth > kMaxNestingDepth; }
};

// What flag bit 0 leaves out of the output.
bool IsEmptyOrZero(const BindingProperty& value) {
  switch (value.Kind()) {
    case BindingPropertyKind::Empty:
      return true;
    case BindingPropertyKind::Bool:
      return !value.GetBool(false);
    case BindingPropertyKind::Signed:
      return value.GetSigned(0) == 0;
    case BindingPropertyKind::Unsigned:
      return value.GetUnsigned(0) == 0;
    case BindingPropertyKind::Float:
      return value.GetFloat(0.0) == 0.0;  // a NaN is written
    case BindingPropertyKind::String:
    case BindingPropertyKind::Blob:
    case BindingPropertyKind::Collection:
    case BindingPropertyKind::Structure:
      return value.Size() == 0;
    case BindingPropertyKind::Enum: {
      // An enumeration property without a record counts as zero, as it does in EnumNumber.
      const BindingEnumRecord* record = value.GetEnum(nullptr);
      return record == nullptr || record->value == 0;
    }
  }
  return false;
}

// Returns a reference, so the fallback for a property without text must outlive the call; hence
// the static. Otherwise the text belongs to input, which must stay alive and unchanged while the
// reference is used.
const std::string& TextOf(const BindingProperty& input) {
  static const std::string kEmpty;
  return *input.GetString(&kEmpty);
}

// Every range test compares in the extended type, exactly: it holds every 64-bit integer and
// every double.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "range tests need a type that holds every 64-bit integer");

// The bounds of a target type; an input passes when it lies in [lowest, highest].
struct NumberBounds {
  long double lowest;
  long double highest;

  bool Hold(int64_t value) const { return Within(static_cast<long double>(value)); }
  bool Hold(double value) const { return Within(value); }
  // There is no lower test for an unsigned input.
  bool Hold(uint64_t value) const { return !(static_cast<long double>(value) > highest); }

 private:
  // Written as negated comparisons so that a NaN, for which both comparisons are false, passes.
  // The form value >= lowest && value <= highest would refuse it.
  bool Within(long double value) const { return !(value < lowest) && !(value > highest); }
};

// A number that passed the range tests as the target type. Truncation toward zero for an
// integer target; a NaN (which passes every test) becomes 0.
template <typename Target, typename Input>
Target ConvertNumber(Input value) {
  if constexpr (std::is_integral_v<Target> && std::is_floating_point_v<Input>) {
    // Casting a NaN to an integer type is undefined behaviour, so it is caught before the cast.
    if (std::isnan(value)) return 0;
  }
  // The bounds were tested on the value before truncation: with a highest of 127, 126.9 becomes
  // 126 but 127.9 has already been refused, and with a lowest of 0 so has -0.5. The cast therefore
  // can't leave the target's range as long as the bounds lie within it.
  return static_cast<Target>(value);
}

bool IsInvalidNumberKind(BindingPropertyKind kind) {
  return kind == BindingPropertyKind::Bool || kind == BindingPropertyKind::Blob ||
         kind == BindingPropertyKind::Collection || kind == BindingPropertyKind::Structure;
}

int32_t EnumNumber(const BindingProperty& input) {
  const BindingEnumRecord* record = input.GetEnum(nullptr);
  return record != nullptr ? record->value : 0;
}

// The text parsed as a whole by parse (strtoll, strtoull or strtod); false when anything is
// left over, NUL bytes included.
template <typename Value, typename Parse>
bool ParseWhole(const std::string& text, Value& value, bool& rangeError, Parse parse) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // The strto functions set errno on a range error but never clear it, so a stale ERANGE from
  // earlier work would otherwise be taken for a failure of this text.
  errno = 0;
  value = parse(begin, &end);
  rangeError = errno == ERANGE;
  // Text without a leading number leaves end at begin, so "abc" gives 0 against a size of 3 and
  // fails, as does "12x" with 2 against 3. Empty text gives 0 against 0, so it counts as whole and
  // yields 0.
  return static_cast<size_t>(end - begin) == text.size();
}

// A number's text in the target's own parser.
bool ParseNumberText(const std::string& text, int64_t& value, bool& rangeError) {
  // Base 0 takes the base from the prefix: "0x10" reads as 16, "010" as octal 8 and "10" as 10.
  return ParseWhole(text, value, rangeError,
                    [](const char* begin, char** end) { return strtoll(begin, end, 0); });
}
bool ParseNumberText(const std::string& text, uint64_t& value, bool& rangeError) {
  const bool whole = ParseWhole(text, value, rangeError, [](const char* begin, char** end) {
    return strtoull(begin, end, 0);
  });
  // strtoull negates a number after a '-'.
  if (!text.empty() && text[0] == '-') rangeError = true;
  return whole;
}
// strtod also accepts exponents, "inf" and "nan". An infinity is then stopped by finite bounds,
// while a NaN passes them as it does for a Float input.
bool ParseNumberText(const std::string& text, double& value, bool& rangeError) {
  return ParseWhole(text, value, rangeError,
                    [](const char* begin, char** end) { return strtod(begin, end); });
}

// Returns a zero Target next to the error, so only the sink tells a refused number from a real 0.
template <typename Target, typename Shown>
Target FailOutOfRange(BindingResult& sink, const Shown& shown, const char* name,
                      const char* typeText) {
  sink.SetError(Format(kNumberRange, shown, name, typeText));
  return Target{};
}

// value as the target when the bounds hold it, else the range failure naming shown (the
// input as its own kind shows it).
template <typename Target, typename Input, typename Shown>
Target Admit(BindingResult& sink, const NumberBounds& bounds, Input value, const Shown& shown,
             const char* name, const char* typeText) {
  // The type of value picks the Hold overload, so integers reach the extended type directly and
  // never pass through double, which would round large ones.
  if (bounds.Hold(value)) return ConvertNumber<Target>(value);
  return FailOutOfRange<Target>(sink, shown, name, typeText);
}

// The one reading behind BindingToSigned, BindingToUnsigned and BindingToFloat: numbers of
// every kind and numbers as text, held to the target's bounds.
template <typename Target>
Target ReadNumber(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                  const NumberBounds& bounds, const char* typeText) {
  // Keeps an earlier error: without this test a later field could replace the message of the first
  // failure.
  if (!sink.Ok()) return Target{};
  const char* name = Name(fieldName);
  const BindingPropertyKind kind = input.Kind();
  if (kind == BindingPropertyKind::Empty) {
    sink.SetError(Format(kRequired, name));
    return Target{};
  }
  // Refused here so that the code after the switch, which reads the input as text, is reached by
  // the String kind alone.
  if (IsInvalidNumberKind(kind)) {
    sink.SetError(Format(kNumberInvalidType, name, typeText, BindingKindName(kind)));
    return Target{};
  }
  switch (kind) {
    case BindingPropertyKind::Signed: {
      const int64_t value = input.GetSigned(0);
      return Admit<Target>(sink, bounds, value, value, name, typeText);
    }
    case BindingPropertyKind::Unsigned: {
      const uint64_t value = input.GetUnsigned(0);
      return Admit<Target>(sink, bounds, value, value, name, typeText);
    }
    case BindingPropertyKind::Float: {
      const double value = input.GetFloat(0.0);
      // A Float input is truncated for an integer target, so 1.5 gives 1, but the text "1.5" fails
      // as a format error because strtoll stops at the point.
      return Admit<Target>(sink, bounds, value, value, name, typeText);
    }
    case BindingPropertyKind::Enum: {
      const int32_t value = EnumNumber(input);
      // Widened to int64_t for the range test, since an int32_t argument would be ambiguous
      // between the Hold overloads. The message still shows the plain 32-bit number.
      return Admit<Target>(sink, bounds, static_cast<int64_t>(value), value, name, typeText);
    }
    default:
      break;
  }
  const std::string& text = TextOf(input);
  Target value{};
  bool rangeError = false;
  // The text is parsed in the target's own type, not the input's, so an integer target never goes
  // through double and keeps all 64 bits.
  if (!ParseNumberText(text, value, rangeError)) {
    sink.SetError(Format(kNumberFormat, text, name, typeText));
    return Target{};
  }
  // Must come before Admit: on overflow the parser returns a clamped value, such as INT64_MAX for
  // "9223372036854775808", which the bounds of a full 64-bit target would accept.
  if (rangeError) return FailOutOfRange<Target>(sink, text, name, typeText);
  return Admit<Target>(sink, bounds, value, text, name, typeText);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Structure walkers.

bool WriteStructure(BindingProperty& target, std::string& error, const void* native,
                    const BindingTypeDescriptor* descriptor, BindingRegistry* registry) {
  // Returns false with error set on failure. Fields converted before the failure stay in target,
  // so a caller must not take its content as complete.
  if (descriptor == nullptr) {
    error = kUnregisteredStructureWrite;
    return false;
  }
  DepthGuard depth;
  if (depth.TooDeep()) {
    error = kConversionTooDeep;
    return false;
  }
  target.MakeStructure();
  const char* record = static_cast<const char*>(native);
  for (const BindingFieldInfo& field : descriptor->fields) {
    // A field without a converter is skipped in silence, here and when reading.
    if (field.converter == nullptr) continue;
    const void* member = record + field.offset;
    if ((field.flags & kFieldOmitEmpty) == 0) {
      // Written in place: an empty result (an empty optional) stays an empty member.
      BindingProperty& slot = target[field.name];
      slot.Reset();
      if (!field.converter->WriteTo(slot, error, member, field.type.descriptor, registry)) {
        return false;
      }
      continue;
    }
    // Converted into a temporary first, because target[field.name] would already create the member
    // that the flag may leave out.
    BindingProperty value;
    if (!field.converter->WriteTo(value, error, member, field.type.descriptor, registry)) {
      return false;
    }
    if (!IsEmptyOrZero(value)) target[field.name].MoveFrom(value);
  }
  return true;
}

void StructToBinding(BindingRegistry* registry, BindingResult& out, const void* native,
                     const BindingTypeDescriptor* descriptor) {
  std::string error;
  // BindingResult serves both as the property being filled and as the carrier of the error, so the
  // walker writes straight into out.
  if (!WriteStructure(out, error, native, descriptor, registry)) out.SetError(error);
}

// The same conversion as StructToBinding with the parameters in another order.
void ToBinding(BindingResult& out, const void* native, const BindingTypeDescriptor* descriptor,
               BindingRegistry* registry) {
  StructToBinding(registry, out, native, descriptor);
}

namespace {

// Limits the array of found members that BindingToStruct keeps on the stack; larger descriptors
// use a lookup for each field.
constexpr size_t kFieldsFoundInOneWalk = 64;

// found[i]: the member named as field i, or null.
void FindFieldMembers(const BindingTypeDescriptor& descriptor, const BindingProperty& input,
                      const BindingProperty** found) {
  const std::vector<BindingFieldInfo>& fields = descriptor.fields;
  // The walk returns as soon as the members run out, so the fields it never reaches must already
  // be null.
  for (size_t i = 0; i < fields.size(); ++i) found[i] = nullptr;
  auto member = input.MembersBegin();
  const auto end = input.MembersEnd();
  // A merge of two sequences, which needs the members and fieldsByName sorted by the order of
  // CompareNames. With members a, b, c and fields a, c, field a matches at once; field c then
  // steps over a and b and matches c. Each member is stepped over at most once.
  for (const BindingFieldOrder& order : descriptor.fieldsByName) {
    const std::string& name = fields[order.index].name;
    while (member != end) {
      const InternedName& entry = member.NameEntry();
      const int comparison = CompareNames(entry.text, entry.orderKey, name, order.orderKey);
      // Stored under the field's index in the descriptor, not its place in name order, so
      // BindingToStruct can still convert fields in descriptor order.
      if (comparison == 0) found[order.index] = &member.Value();
      if (comparison >= 0) break;  // a repeated field name meets the same member again
      ++member;
    }
    if (member == end) return;
  }
}

}  // namespace

// Fills native field by field and stops at the first error. Fields before it are already written,
// and an optional field without a value leaves its native member untouched.
void BindingToStruct(BindingRegistry* registry, BindingResult& sink, void* native,
                     const BindingProperty& input, const char* fieldName,
                     const BindingTypeDescriptor* descriptor) {
  if (!sink.Ok()) return;
  if (descriptor == nullptr) {
    sink.SetError(Format(kUnregisteredStructureRead, Name(fieldName)));
    return;
  }
  if (input.Kind() != BindingPropertyKind::Structure) {
    sink.SetError(Format(kNotAStructure, Name(fieldName), descriptor->name));
    return;
  }
  DepthGuard depth;
  if (depth.TooDeep()) {
    sink.SetError(kConversionTooDeep);
    return;
  }
  char* record = static_cast<char*>(native);
  // The members of the fields, found in one walk through members and fields in name order;
  // a descriptor without that order (or with very many fields) looks each field up.
  const std::vector<BindingFieldInfo>& fields = descriptor->fields;
  // Left uninitialised, and read only when walked is true, after FindFieldMembers has set an entry
  // for each field.
  const BindingProperty* found[kFieldsFoundInOneWalk];
  const bool walked =
      fields.size() <= kFieldsFoundInOneWalk && descriptor->fieldsByName.size() == fields.size();
  if (walked) FindFieldMembers(*descriptor, input, found);
  for (size_t i = 0; i < fields.size(); ++i) {
    const BindingFieldInfo& field = fields[i];
    // Stops after a converter has failed, so later fields are not written and their required
    // checks don't run.
    if (!sink.Ok()) return;
    const BindingProperty& value =
        walked ? (found[i] != nullptr ? *found[i] : BindingProperty::SharedEmpty())
               : input.Get(field.name);
    // A member that is present but empty is treated like a missing one: it fails a required field
    // and is ignored for others.
    if (!value.IsEmpty()) {
      if (field.converter == nullptr) continue;
      field.converter->FromBinding(sink, record + field.offset, value, field.name.c_str(),
                                   field.type.descriptor, registry);
    } else if ((field.flags & kFieldRequired) != 0) {
      sink.SetError(Format(kMissingRequiredField, Name(fieldName), descriptor->name, field.name));
      return;
    }
  }
}

void BindingToStructRequired(BindingResult& sink, void* native, const BindingProperty& input,
                             const char* fieldName, const BindingTypeDescriptor* descriptor,
                             BindingRegistry* registry) {
  if (!sink.Ok()) return;
  // Tested first so that an absent value is reported as required; BindingToStruct would report it
  // as not being a structure.
  if (input.IsEmpty()) {
    sink.SetError(Format(kRequired, Name(fieldName)));
    return;
  }
  BindingToStruct(registry, sink, native, input, fieldName, descriptor);
}

// ---------------------------------------------------------------------------------------------
// Scalar conversions.

bool BindingToBool(BindingResult& sink, const BindingProperty& input, const char* fieldName) {
  if (!sink.Ok()) return false;
  switch (input.Kind()) {
    case BindingPropertyKind::Empty:
      sink.SetError(Format(kRequired, Name(fieldName)));
      return false;
    case BindingPropertyKind::Bool:
      return input.GetBool(false);
    case BindingPropertyKind::String: {
      const std::string& text = TextOf(input);
      // The comparison is exact, so "True" or " 1" fails. A numeric 1 is refused as well, since
      // number kinds fall to the default case.
      if (text == "1" || text == "true") return true;
      if (text == "0" || text == "false") return false;
      sink.SetError(Format(kBoolFormat, text, Name(fieldName)));
      return false;
    }
    default:
      sink.SetError(Format(kBoolInvalidType, Name(fieldName), BindingKindName(input.Kind())));
      return false;
  }
}

// The result is an int64_t whatever the real target is, and min and max carry the narrower range.
// With -128 and 127 an input of 200 is an error, and a caller can narrow an accepted value without
// loss.
int64_t BindingToSigned(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                        int64_t min, int64_t max, const char* typeText) {
  const NumberBounds bounds{static_cast<long double>(min), static_cast<long double>(max)};
  return ReadNumber<int64_t>(sink, input, fieldName, bounds, typeText);
}

uint64_t BindingToUnsigned(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                           uint64_t max, const char* typeText) {
  const NumberBounds bounds{0.0L, static_cast<long double>(max)};
  return ReadNumber<uint64_t>(sink, input, fieldName, bounds, typeText);
}

double BindingToFloat(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                      double min, double max, const char* typeText) {
  // A NaN input is returned as NaN, because it passes the bounds and the target is not an integer.
  return ReadNumber<double>(sink, input, fieldName, NumberBounds{min, max}, typeText);
}

// Returns 0 on failure, which may also be a valid enumerator, so the sink has to be tested.
int32_t BindingToEnumValue(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                           const BindingTypeDescriptor* enumeration) {
  if (!sink.Ok()) return 0;
  const char* name = Name(fieldName);
  if (enumeration == nullptr) {
    // Never looks into a missing descriptor.
    sink.SetError(Format(kEnumUnregistered, name));
    return 0;
  }
  switch (input.Kind()) {
    case BindingPropertyKind::Empty:
      sink.SetError(Format(kRequired, name));
      return 0;
    case BindingPropertyKind::Signed: {
      // Compared as 64-bit numbers, so a value beyond 32 bits matches nothing.
      const int64_t value = input.GetSigned(0);
      // The range test must precede the cast: 4294967297 cut to 32 bits would become 1 and could
      // match an enumerator.
      if (value >= INT32_MIN && value <= INT32_MAX &&
          enumeration->HasEnumValue(static_cast<int32_t>(value))) {
        return static_cast<int32_t>(value);
      }
      sink.SetError(Format(kNotAnEnumerator, value, enumeration->name, name));
      return 0;
    }
    case BindingPropertyKind::Unsigned: {
      const uint64_t value = input.GetUnsigned(0);
      if (value <= INT32_MAX && enumeration->HasEnumValue(static_cast<int32_t>(value))) {
        return static_cast<int32_t>(value);
      }
      sink.SetError(Format(kNotAnEnumerator, value, enumeration->name, name));
      return 0;
    }
    case BindingPropertyKind::Enum: {
      // The value's own enumeration is not looked at.
      const int32_t value = EnumNumber(input);
      if (enumeration->HasEnumValue(value)) return value;
      sink.SetError(Format(kNotAnEnumerator, value, enumeration->name, name));
      return 0;
    }
    case BindingPropertyKind::String: {
      const std::string& text = TextOf(input);
      // Names are tried before numbers, so text that is an enumerator's name is never parsed.
      auto named = enumeration->enumerators.find(text);
      if (named != enumeration->enumerators.end()) return named->second.value;
      // A separate result keeps the number parser's own message out of sink; text that is neither
      // a name nor a listed number gets the enumeration message below.
      BindingResult numeric;
      const int64_t value = BindingToSigned(numeric, input, fieldName, INT32_MIN, INT32_MAX,
                                            enumeration->name.c_str());
      // Ok() is needed because a failed parse returns 0, which may be an enumerator. The 32-bit
      // bounds passed above make the cast exact.
      if (numeric.Ok() && enumeration->HasEnumValue(static_cast<int32_t>(value))) {
        return static_cast<int32_t>(value);
      }
      sink.SetError(Format(kNotAnEnumerator, text, enumeration->name, name));
      return 0;
    }
    default:
      sink.SetError(Format(kEnumInvalidType, name, BindingKindName(input.Kind())));
      return 0;
  }
}

// Accepts text and enumeration values, the latter as the enumerator's name. Numbers and bools are
// not turned into text but fail.
std::string BindingToString(BindingResult& sink, const BindingProperty& input,
                            const char* fieldName, BindingRegistry* registry) {
  if (!sink.Ok()) return std::string();
  switch (input.Kind()) {
    case BindingPropertyKind::Empty:
      sink.SetError(Format(kRequired, Name(fieldName)));
      return std::string();
    case BindingPropertyKind::String:
      return TextOf(input);
    case BindingPropertyKind::Enum: {
      const BindingEnumRecord* record = input.GetEnum(nullptr);
      const int32_t value = record != nullptr ? record->value : 0;
      // A name needs both a record and its type; without either, the failure below reports the
      // number, or 0 when there is no record.
      const char* enumerator = record != nullptr && record->type != nullptr
                                   ? EnumValueName(&record->type->id, value, registry)
                                   : nullptr;
      if (enumerator != nullptr) return enumerator;
      sink.SetError(Format(kNoEnumeratorName, value, Name(fieldName)));
      return std::string();
    }
    default:
      sink.SetError(Format(kNotAString, Name(fieldName)));
      return std::string();
  }
}

void BindingToObject(BindingResult& sink, BindingProperty& member, const BindingProperty& input) {
  // Done even when sink already holds an error, so member doesn't keep its former content after a
  // failed read.
  member.Reset();
  if (sink.Ok()) member.DeepCopyFrom(input);
}

void CopyObjectToBinding(BindingResult& out, const BindingProperty& member) {
  // Unlike the readers, this doesn't stop at an earlier error in out but resets the result before
  // copying.
  out.ResetOk();
  out.DeepCopyFrom(member);
}

}  // namespace vek
