// How each member type of a declared structure is described and converted: AddField<T> deduces
// the member's TypeRef (with the nested descriptor, looked up now, so nested types are declared
// first), creates its converter and adds the field. Scalars, texts, binding values,
// enumerations of 8 or 32 bits, declared structures, optionals, vectors and the string-keyed
// maps of int32_t and BindingProperty are supported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/binding_result.h"
#include "binding/member_converter.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "binding/static_type.h"

namespace vek {

// Messages of the sequence and map readers.
inline constexpr char kVectorNotACollection[] =
    "Couldn't assign value to '%1' of type vector because the input not a collection.";
// RecordFieldFailure puts the field name in place of %1.
inline constexpr char kMapNotAStructure[] =
    "Couldn't assign value to '%1' of type map because the input not a structure.";

// Records the message in sink (Format with the field name).
void RecordFieldFailure(BindingResult& sink, const char* message, const char* fieldName);

namespace member_detail {

// The matches are exact. A member of type int16_t or char belongs to no group here and is stopped
// at compile time by the kIsValue assertions below.
template <typename T>
inline constexpr bool kIsScalar =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
    std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, double>;

// A declared structure: any other class type.
template <typename T>
inline constexpr bool kIsStructure =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, BindingProperty> &&
    !member_type_detail::OptionalOf<T>::value && !member_type_detail::VectorOf<T>::value &&
    !member_type_detail::StringMapOf<T>::value;

// The value types that may stand alone, in an optional or as vector elements.
template <typename T>
inline constexpr bool kIsValue =
    kIsScalar<T> || std::is_same_v<T, std::string> || std::is_same_v<T, BindingProperty> ||
    std::is_enum_v<T> || kIsStructure<T>;

// The last branch takes whatever is left as a structure, so this function rejects nothing itself.
// DeduceMember asserts the supported types before it calls it.
template <typename T>
constexpr BindingTypeKind KindOf() {
  if constexpr (std::is_same_v<T, bool>)
    return BindingTypeKind::Bool;
  else if constexpr (std::is_same_v<T, int32_t>)
    return BindingTypeKind::Int32;
  else if constexpr (std::is_same_v<T, uint32_t>)
    return BindingTypeKind::UInt32;
  else if constexpr (std::is_same_v<T, int64_t>)
    return BindingTypeKind::Int64;
  else if constexpr (std::is_same_v<T, uint64_t>)
    return BindingTypeKind::UInt64;
  else if constexpr (std::is_same_v<T, float>)
    return BindingTypeKind::Float;
  else if constexpr (std::is_same_v<T, double>)
    return BindingTypeKind::Double;
  else if constexpr (std::is_same_v<T, std::string>)
    return BindingTypeKind::String;
  else if constexpr (std::is_same_v<T, BindingProperty>)
    return BindingTypeKind::Object;
  else if constexpr (std::is_enum_v<T>)
    return BindingTypeKind::Enum;
  else
    return BindingTypeKind::Struct;
}

// The 32-bit value of an enumeration member; an 8-bit one is sign-extended.
template <typename E>
int32_t EnumToInt(E value) {
  // IntToEnum has no such check of its own; ValueCodec uses both functions for the same
  // enumeration type, so this one covers the pair.
  static_assert(sizeof(E) == 1 || sizeof(E) == 4, "enumeration members are 8 or 32 bits wide");
  if constexpr (sizeof(E) == 1) {
    // The step through int8_t extends the sign even when the underlying type is unsigned: 0xFF in
    // a uint8_t enumeration comes out as -1, and IntToEnum turns -1 back into 0xFF.
    return static_cast<int8_t>(static_cast<std::underlying_type_t<E>>(value));
  } else {
    // A uint32_t enumeration value above INT32_MAX wraps to a negative number; its bits are kept,
    // so IntToEnum restores it.
    return static_cast<int32_t>(static_cast<std::underlying_type_t<E>>(value));
  }
}

// The 32-bit value stored in the member's own width.
template <typename E>
E IntToEnum(int32_t value) {
  using Underlying = std::underlying_type_t<E>;
  // Only the low bits that fit the member are kept, with no range test: 0x1FF stored in an 8-bit
  // enumeration becomes 0xFF.
  return static_cast<E>(static_cast<Underlying>(
      static_cast<std::make_unsigned_t<Underlying>>(static_cast<uint32_t>(value))));
}

// Writing and reading one value of type X, as a member of type X is converted.
template <typename X>
struct ValueCodec {
  static_assert(kIsValue<X>, "unsupported member type");

  // Only the structure branch can return false, and only it uses nested and registry. The other
  // branches set target and leave error untouched.
  static bool Write(BindingProperty& target, std::string& error, const X& value,
                    const BindingTypeDescriptor* nested, BindingRegistry* registry) {
    if constexpr (std::is_same_v<X, bool>) {
      target.SetBool(value);
    } else if constexpr (std::is_same_v<X, int32_t> || std::is_same_v<X, int64_t>) {
      target.SetSigned(static_cast<int64_t>(value));
    } else if constexpr (std::is_same_v<X, uint32_t> || std::is_same_v<X, uint64_t>) {
      target.SetUnsigned(static_cast<uint64_t>(value));
    } else if constexpr (std::is_same_v<X, float> || std::is_same_v<X, double>) {
      target.SetFloat(static_cast<double>(value));
    } else if constexpr (std::is_same_v<X, std::string>) {
      target.SetString(value);
    } else if constexpr (std::is_same_v<X, BindingProperty>) {
      target.DeepCopyFrom(value);
    } else if constexpr (std::is_enum_v<X>) {
      // The static type travels with the number, so the written value still tells which
      // enumeration it came from.
      target.SetEnum(BindingEnumRecord{EnumToInt(value), MemberStaticTypeOf<X>()});
    } else {
      // target may be any value of a tree, not just a fresh one, so what it held is cleared before
      // the structure is written.
      target.Reset();
      return WriteStructure(target, error, &value, nested, registry);
    }
    return true;
  }

  // Failures go to sink, not to a return value. Most branches assign whatever the conversion
  // returned even when it failed, so a caller must test sink.Ok() before relying on value.
  static void Read(BindingResult& sink, X& value, const BindingProperty& input,
                   const char* fieldName, const BindingTypeDescriptor* nested,
                   BindingRegistry* registry) {
    // The common case of an integer member, a number of its range, is taken here; everything
    // else goes through the full conversion with its tests and messages.
    if constexpr (std::is_integral_v<X> && !std::is_same_v<X, bool>) {
      // A false return leaves value unchanged and records nothing; the input then takes the
      // ordinary path below.
      if (ReadIntegerInRange(sink, value, input)) return;
    }
    if constexpr (std::is_same_v<X, bool>) {
      value = BindingToBool(sink, input, fieldName);
    } else if constexpr (std::is_same_v<X, int32_t>) {
      // The conversion is shared by both signed widths, so the bounds of the member's type are
      // passed along with the type name, and the result is narrowed afterwards.
      value = static_cast<int32_t>(
          BindingToSigned(sink, input, fieldName, INT32_MIN, INT32_MAX, "int32"));
    } else if constexpr (std::is_same_v<X, uint32_t>) {
      value =
          static_cast<uint32_t>(BindingToUnsigned(sink, input, fieldName, UINT32_MAX, "uint32"));
    } else if constexpr (std::is_same_v<X, int64_t>) {
      value = BindingToSigned(sink, input, fieldName, INT64_MIN, INT64_MAX, "int64");
    } else if constexpr (std::is_same_v<X, uint64_t>) {
      value = BindingToUnsigned(sink, input, fieldName, UINT64_MAX, "uint64");
    } else if constexpr (std::is_same_v<X, float>) {
      // The lower bound is the negated maximum because numeric_limits<float>::min() is the
      // smallest positive normal number, not the most negative one.
      constexpr double kLargest = std::numeric_limits<float>::max();
      value =
          static_cast<float>(BindingToFloat(sink, input, fieldName, -kLargest, kLargest, "float"));
    } else if constexpr (std::is_same_v<X, double>) {
      constexpr double kLargest = std::numeric_limits<double>::max();
      value = BindingToFloat(sink, input, fieldName, -kLargest, kLargest, "double");
    } else if constexpr (std::is_same_v<X, std::string>) {
      value = BindingToString(sink, input, fieldName, registry);
    } else if constexpr (std::is_same_v<X, BindingProperty>) {
      BindingToObject(sink, value, input);
    } else if constexpr (std::is_enum_v<X>) {
      // A plain enumeration member has its descriptor looked up by DeduceMember; for optionals and
      // vectors of enumerations DeduceMember leaves the descriptor unset.
      value = IntToEnum<X>(BindingToEnumValue(sink, input, fieldName, nested));
    } else {
      BindingToStructRequired(sink, &value, input, fieldName, nested, registry);
    }
  }

  static bool ReadIntegerInRange(const BindingResult& sink, X& value,
                                 const BindingProperty& input) {
    // A sink that has already failed is not given a new value here; the full conversion is left to
    // deal with it.
    if (!sink.Ok()) return false;
    if (input.Kind() == BindingPropertyKind::Unsigned) {
      const uint64_t number = input.GetUnsigned(0);
      // No lower bound is needed for an unsigned number. 3000000000 is refused for int32_t but
      // taken for uint32_t.
      if (number > static_cast<uint64_t>(std::numeric_limits<X>::max())) return false;
      value = static_cast<X>(number);
      return true;
    }
    if (input.Kind() == BindingPropertyKind::Signed) {
      const int64_t number = input.GetSigned(0);
      if constexpr (std::is_signed_v<X>) {
        if (number < std::numeric_limits<X>::min() || number > std::numeric_limits<X>::max()) {
          return false;
        }
      } else {
        // The sign is tested before the cast. Otherwise -1 would become UINT64_MAX, which is not
        // above the maximum of uint64_t, and would be accepted.
        if (number < 0 || static_cast<uint64_t>(number) > std::numeric_limits<X>::max()) {
          return false;
        }
      }
      value = static_cast<X>(number);
      return true;
    }
    // Booleans, floats, texts and the remaining kinds have no shortcut, even where the full
    // conversion might accept them.
    return false;
  }

  // The nested descriptor that a member of type X carries: its structure or enumeration.
  static const BindingTypeDescriptor* Nested(const BindingRegistry* registry) {
    if constexpr (std::is_enum_v<X> || kIsStructure<X>) {
      return LookupType(MemberStaticTypeOf<X>(), registry);
    } else {
      return nullptr;
    }
  }
};

}  // namespace member_detail

// ---------------------------------------------------------------------------------------------
// Optionals, vectors and maps, both ways. The BindingResult forms write into a fresh result;
// the Write forms write into any value and report a failure through error.

template <typename X>
void BindingToOptional(BindingResult& sink, std::optional<X>& member, const BindingProperty& input,
                       const char* fieldName, const BindingTypeDescriptor* nested,
                       BindingRegistry* registry) {
  // An empty input leaves the member as it was; it does not reset it. An optional that already
  // holds 5 still holds 5 afterwards.
  if (!sink.Ok() || input.IsEmpty()) return;
  X value{};
  member_detail::ValueCodec<X>::Read(sink, value, input, fieldName, nested, registry);
  // The value is read into a local and moved over only on success, so a failed or partial read
  // never reaches the member.
  if (sink.Ok()) member = std::move(value);
}

template <typename X>
bool WriteVector(BindingProperty& target, std::string& error, const std::vector<X>& values,
                 const BindingTypeDescriptor* nested, BindingRegistry* registry) {
  // Done before looking at the elements, so an empty vector becomes an empty collection, unlike an
  // empty optional, which writes nothing.
  target.MakeCollection();
  target.Reserve(static_cast<uint32_t>(values.size()));
  for (const X& value : values) {
    // Each element is written directly into its appended slot. The first failure ends the loop and
    // leaves the earlier elements, and the partial one, in target for the caller to discard.
    if (!member_detail::ValueCodec<X>::Write(target.Append(), error, value, nested, registry)) {
      return false;
    }
  }
  return true;
}

template <typename X>
void VectorToBinding(BindingResult& out, const std::vector<X>& values,
                     const BindingTypeDescriptor* nested, BindingRegistry* registry) {
  // out serves as the target itself, so the elements are not copied from a temporary. The message
  // is collected separately and set on out only after the writing has stopped.
  std::string error;
  if (!WriteVector(out, error, values, nested, registry)) out.SetError(error);
}

template <typename X>
void BindingToVector(BindingResult& sink, std::vector<X>& values, const BindingProperty& input,
                     const char* fieldName, const BindingTypeDescriptor* nested,
                     BindingRegistry* registry) {
  // Cleared before any test, so the old elements are gone even when sink had already failed or the
  // input is not a collection.
  values.clear();
  if (!sink.Ok()) return;
  if (input.Kind() != BindingPropertyKind::Collection) {
    RecordFieldFailure(sink, kVectorNotACollection, fieldName);
    return;
  }
  const uint32_t count = input.Size();
  // All elements are created up front with their default values. If a read fails, the vector keeps
  // its full length and the elements after the failing one stay at their defaults.
  values.resize(count);
  for (uint32_t index = 0; index < count && sink.Ok(); ++index) {
    const BindingProperty& element = input.Get(index);
    // An empty element keeps its place and its default: a collection of 1, empty, 3 read into a
    // vector of int32_t gives 1, 0, 3.
    if (element.IsEmpty()) continue;
    member_detail::ValueCodec<X>::Read(sink, values[index], element, fieldName, nested, registry);
  }
}

template <typename X>
bool WriteMap(BindingProperty& target, std::string& error,
              const std::unordered_map<std::string, X>& values, BindingRegistry* registry) {
  static_assert(std::is_same_v<X, int32_t> || std::is_same_v<X, BindingProperty>,
                "string-keyed maps hold int32_t or BindingProperty values");
  // Makes an empty map a structure without members instead of an empty value.
  target.MakeStructure();
  // The iteration order of an unordered_map is unspecified, so the order in which members are
  // added must not be relied on.
  for (const auto& [key, value] : values) {
    BindingProperty& entry = target[key];
    entry.Reset();
    // The nested descriptor is null because neither permitted value type, int32_t or
    // BindingProperty, uses one in Write.
    if (!member_detail::ValueCodec<X>::Write(entry, error, value, nullptr, registry)) {
      return false;
    }
  }
  return true;
}

template <typename X>
void MapToBinding(BindingResult& out, const std::unordered_map<std::string, X>& values,
                  BindingRegistry* registry) {
  // Same scheme as VectorToBinding: out is filled in place, and a message left by WriteMap becomes
  // its failure.
  std::string error;
  if (!WriteMap(out, error, values, registry)) out.SetError(error);
}

template <typename X>
void BindingToMap(BindingResult& sink, std::unordered_map<std::string, X>& values,
                  const BindingProperty& input, const char* fieldName, BindingRegistry* registry) {
  static_assert(std::is_same_v<X, int32_t> || std::is_same_v<X, BindingProperty>,
                "string-keyed maps hold int32_t or BindingProperty values");
  // As with vectors, the old entries are dropped even if the input turns out to be unusable.
  values.clear();
  if (!sink.Ok()) return;
  if (input.Kind() != BindingPropertyKind::Structure) {
    RecordFieldFailure(sink, kMapNotAStructure, fieldName);
    return;
  }
  // An upper bound, since members with empty values are skipped below.
  values.reserve(input.Size());
  for (const auto& member : Members(input)) {
    if (!sink.Ok()) return;
    // An empty member creates no entry, where a vector would keep a default element: a structure
    // with a = 1 and b empty gives a map holding only a.
    if (member.Value().IsEmpty()) continue;
    // The subscript creates the entry before the read, so a failing read still leaves an entry
    // under that name. The field name passed on is that of the whole map, not the member's key.
    member_detail::ValueCodec<X>::Read(sink, values[member.Name()], member.Value(), fieldName,
                                       nullptr, registry);
  }
}

// ---------------------------------------------------------------------------------------------
// The converter of each member type.

template <typename T>
class MemberConverterFor final : public MemberConverter {
 public:
  void FromBinding(BindingResult& sink, void* member, const BindingProperty& input,
                   const char* fieldName, const BindingTypeDescriptor* nested,
                   BindingRegistry* registry) const override {
    // The cast is unchecked: member must point to a T. AddField keeps to this by creating the
    // converter from the same T that it registers at the offset.
    member_detail::ValueCodec<T>::Read(sink, *static_cast<T*>(member), input, fieldName, nested,
                                       registry);
  }
  bool WriteTo(BindingProperty& target, std::string& error, const void* member,
               const BindingTypeDescriptor* nested, BindingRegistry* registry) const override {
    return member_detail::ValueCodec<T>::Write(target, error, *static_cast<const T*>(member),
                                               nested, registry);
  }
};

// Partial specializations take over for the wrapper types, because ValueCodec, which the primary
// template uses, rejects them at compile time. Here nested describes X, the type inside the
// optional.
template <typename X>
class MemberConverterFor<std::optional<X>> final : public MemberConverter {
 public:
  void FromBinding(BindingResult& sink, void* member, const BindingProperty& input,
                   const char* fieldName, const BindingTypeDescriptor* nested,
                   BindingRegistry* registry) const override {
    BindingToOptional(sink, *static_cast<std::optional<X>*>(member), input, fieldName, nested,
                      registry);
  }
  // An empty optional writes nothing: the member stays an empty value.
  bool WriteTo(BindingProperty& target, std::string& error, const void* member,
               const BindingTypeDescriptor* nested, BindingRegistry* registry) const override {
    // Reading and writing treat absence alike: an empty optional leaves target untouched, and an
    // empty input leaves the optional untouched.
    const auto& value = *static_cast<const std::optional<X>*>(member);
    if (!value.has_value()) return true;
    return member_detail::ValueCodec<X>::Write(target, error, *value, nested, registry);
  }
};

// nested describes the element type and is handed on unchanged for each element; the vector has no
// descriptor of its own.
template <typename X>
class MemberConverterFor<std::vector<X>> final : public MemberConverter {
 public:
  void FromBinding(BindingResult& sink, void* member, const BindingProperty& input,
                   const char* fieldName, const BindingTypeDescriptor* nested,
                   BindingRegistry* registry) const override {
    BindingToVector(sink, *static_cast<std::vector<X>*>(member), input, fieldName, nested,
                    registry);
  }
  bool WriteTo(BindingProperty& target, std::string& error, const void* member,
               const BindingTypeDescriptor* nested, BindingRegistry* registry) const override {
    return WriteVector(target, error, *static_cast<const std::vector<X>*>(member), nested,
                       registry);
  }
};

// The nested descriptor is ignored in both directions, since the permitted value types carry none.
template <typename X>
class MemberConverterFor<std::unordered_map<std::string, X>> final : public MemberConverter {
 public:
  void FromBinding(BindingResult& sink, void* member, const BindingProperty& input,
                   const char* fieldName, const BindingTypeDescriptor*,
                   BindingRegistry* registry) const override {
    BindingToMap(sink, *static_cast<std::unordered_map<std::string, X>*>(member), input, fieldName,
                 registry);
  }
  bool WriteTo(BindingProperty& target, std::string& error, const void* member,
               const BindingTypeDescriptor*, BindingRegistry* registry) const override {
    return WriteMap(target, error, *static_cast<const std::unordered_map<std::string, X>*>(member),
                    registry);
  }
};

// ---------------------------------------------------------------------------------------------
// Deduced member types.

namespace member_detail {

// What DeduceMember works out about a C++ member type and AddField passes on to the builder.
struct Deduced {
  TypeRef type;
  // Kept beside the TypeRef and not in it, so an optional int32_t and a plain one have the same
  // TypeRef and differ only in this flag.
  bool optional = false;
};

// Unwraps one level only. An optional float gives kind Float with the flag set; a vector of
// structures gives kind Vector, element kind Struct and the structure's descriptor. An optional
// vector or a vector of vectors fails the assertions, as neither inner type is a value type.
template <typename T>
Deduced DeduceMember(const BindingRegistry* registry) {
  using namespace member_type_detail;
  Deduced deduced;
  if constexpr (OptionalOf<T>::value) {
    using X = typename OptionalOf<T>::Value;
    static_assert(kIsValue<X>, "unsupported optional member type");
    deduced.type.kind = KindOf<X>();
    // Only a structure lends the optional its descriptor.
    if constexpr (kIsStructure<X>) deduced.type.descriptor = ValueCodec<X>::Nested(registry);
    deduced.optional = true;
  } else if constexpr (VectorOf<T>::value) {
    using X = typename VectorOf<T>::Value;
    static_assert(kIsValue<X>, "unsupported vector element type");
    deduced.type.kind = BindingTypeKind::Vector;
    // The kind says only that this is a vector, so the element's own kind is recorded separately.
    deduced.type.elementKind = KindOf<X>();
    if constexpr (kIsStructure<X>) deduced.type.descriptor = ValueCodec<X>::Nested(registry);
  } else if constexpr (StringMapOf<T>::value) {
    using X = typename StringMapOf<T>::Value;
    static_assert(std::is_same_v<X, int32_t> || std::is_same_v<X, BindingProperty>,
                  "string-keyed maps hold int32_t or BindingProperty values");
    deduced.type.kind = BindingTypeKind::Map;
    // No descriptor is set for a map: neither int32_t nor BindingProperty has one to look up.
    deduced.type.elementKind = KindOf<X>();
  } else {
    static_assert(kIsValue<T>, "unsupported member type");
    deduced.type.kind = KindOf<T>();
    // Unlike the optional and vector branches, this one also looks up the descriptor of an
    // enumeration. Scalars, texts and binding values get null.
    deduced.type.descriptor = ValueCodec<T>::Nested(registry);
  }
  return deduced;
}

// Byte offset of a member within Record, from its member pointer; no Record is constructed.
template <typename Record, typename Owner, typename T>
uint32_t MemberOffset(T Owner::*member) {
  // The union provides storage with the size and alignment of Record, while its empty constructor
  // and destructor keep Record's own from running. Record therefore needs no default constructor.
  union Probe {
    Probe() {}
    ~Probe() {}
    Record record;
    unsigned char bytes[sizeof(Record)];
  } probe;
  // Converting to Owner applies the position of the base within Record. With Owner placed at byte
  // 16 of Record and the member at byte 8 of Owner, the result is 24, not 8.
  const Owner& owner = probe.record;
  return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(&(owner.*member)) -
                               probe.bytes);
}

}  // namespace member_detail

// ---------------------------------------------------------------------------------------------
// Adding members.

// Adds a member of type T at offset; nothing at all (no converter either) when the type
// existed before its declaration began.
template <typename T>
BindingTypeBuilder& AddField(BindingTypeBuilder& builder, const char* name, uint32_t offset,
                             const char* description = "", uint32_t flags = 0,
                             const TypeRef* declared = nullptr) {
  if (builder.Existed()) return builder;
  const member_detail::Deduced deduced = member_detail::DeduceMember<T>(builder.Registry());
  // The static type is that of the whole member, wrapper included, while deduced.type describes
  // the unwrapped kind. The new converter is handed over as a unique_ptr, so its ownership leaves
  // this function.
  return builder.AddField(name, description, offset, MemberStaticTypeOf<T>(), deduced.type,
                          declared, flags, std::make_unique<MemberConverterFor<T>>(),
                          deduced.optional);
}

// The same, with the type and offset taken from a member pointer of Record (or of a base).
template <typename Record, typename Owner, typename T>
requires std::is_base_of_v<Owner, Record> BindingTypeBuilder& AddField(
    BindingTypeBuilder& builder, const char* name, T Owner::*member, const char* description = "",
    uint32_t flags = 0, const TypeRef* declared = nullptr) {
  // Tested here as well, so that no offset is worked out for a type that is already declared.
  if (builder.Existed()) return builder;
  // Record has to be named by the caller: a pointer to an inherited member has the base as its
  // class, so Owner alone would give an offset within the base.
  return AddField<T>(builder, name, member_detail::MemberOffset<Record>(member), description, flags,
                     declared);
}

}  // namespace vek
