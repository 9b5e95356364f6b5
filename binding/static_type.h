// Type identities: every native type that takes part in binding has a process-wide StaticType
// record with a fixed 32-bit id (from the framework's table in static_type_ids.h, or from a
// kStaticTypeIdOutsideTable specialisation) and a display name, built on first request from
// any thread. TypeRef is the declared type of a field, argument
// or result.
#pragma once

#include <cstdint>

#include "binding/static_type_ids.h"

namespace vek {

struct BindingTypeDescriptor;

struct StaticType {
  uint32_t id;
  const char* name;
  char text[10];

  // A record of the plain family: its name is its own text, "#" and the id in eight
  // upper-case hexadecimal digits.
  explicit StaticType(uint32_t typeId);
  // A record of the named family: the given name, the text left zeroed.
  StaticType(uint32_t typeId, const char* displayName);
  StaticType(const StaticType&) = delete;
  StaticType& operator=(const StaticType&) = delete;

  // The compiler's signature text of this function, which holds T's qualified name.
  template <typename T>
  static const char* Name() {
    return __PRETTY_FUNCTION__;
  }
};

// Specialise with a fixed id for a record or enumeration that has no row in the type table (a
// plugin's or a test's type). The id must differ from every id of the table.
template <typename T>
inline constexpr uint32_t kStaticTypeIdOutsideTable = 0;

// The id of T from the type table or its specialisation above; a type with neither does not
// compile.
template <typename T>
constexpr uint32_t StaticTypeIdOf() {
  if constexpr (StaticTypeIds::kRowsOf<T> == 1) {
    return StaticTypeIds::kIdOf<T>;
  } else {
    static_assert(kStaticTypeIdOutsideTable<T> != 0,
                  "the type has no id: add a row to binding/static_type_ids.h or specialise "
                  "kStaticTypeIdOutsideTable");
    static_assert(!StaticTypeIds::HasId(kStaticTypeIdOutsideTable<T>),
                  "an id outside the type table must differ from every id of the table");
    return kStaticTypeIdOutsideTable<T>;
  }
}

template <typename T>
const StaticType* StaticTypeOf() {
  static const StaticType record(StaticTypeIdOf<T>());
  return &record;
}

template <typename T>
const StaticType* NamedStaticTypeOf() {
  static const StaticType record(StaticTypeIdOf<T>(), StaticType::Name<T>());
  return &record;
}

// The two records whose arguments receive the request description.
const StaticType* RequestInfoTypeId();
const StaticType* RequestInfoTypeIdAlt();

enum class BindingTypeKind : uint32_t {
  None = 0,
  Bool = 1,
  Int8 = 2,
  UInt8 = 3,
  Int16 = 4,
  UInt16 = 5,
  Int32 = 6,
  UInt32 = 7,
  Int64 = 8,
  UInt64 = 9,
  Float = 10,
  Double = 11,
  String = 12,
  Object = 13,
  Blob = 14,
  Vector = 15,
  Enum = 16,
  Struct = 17,
  Callback = 18,
  Map = 19,
};

// "bool" ... "map"; "" for 0 and any code above 19.
const char* TypeKindName(uint32_t kind);
inline const char* TypeKindName(BindingTypeKind kind) {
  return TypeKindName(static_cast<uint32_t>(kind));
}

// The declared type of a field, an argument or a result.
struct TypeRef {
  BindingTypeKind kind = BindingTypeKind::None;
  // For vectors and maps, the kind of the elements.
  BindingTypeKind elementKind = BindingTypeKind::None;
  // For structs and enums the type; for vectors and maps of them the element type.
  const BindingTypeDescriptor* descriptor = nullptr;

  bool IsSet() const { return kind != BindingTypeKind::None; }
};

}  // namespace vek
