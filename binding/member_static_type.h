// The StaticType of any member type a declaration can name. Types of the type table and types
// that name their id by specialising kStaticTypeIdOutsideTable (static_type.h) give their own
// StaticTypeOf record; optionals, vectors and string-keyed maps without a row get a record of
// the same form, whose id is derived at build time from the element's id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "binding/static_type.h"

namespace vek {

namespace member_type_detail {

template <typename T>
struct OptionalOf : std::false_type {};
template <typename T>
struct OptionalOf<std::optional<T>> : std::true_type {
  using Value = T;
};

template <typename T>
struct VectorOf : std::false_type {};
template <typename T>
struct VectorOf<std::vector<T>> : std::true_type {
  using Value = T;
};

template <typename T>
struct StringMapOf : std::false_type {};
template <typename T>
struct StringMapOf<std::unordered_map<std::string, T>> : std::true_type {
  using Value = T;
};

// Salts that keep the derived ids of optional<X>, vector<X> and map<string, X> apart.
inline constexpr uint32_t kOptionalSalt = 0x4F50544Eu;  // "OPTN"
inline constexpr uint32_t kVectorSalt = 0x56454354u;    // "VECT"
inline constexpr uint32_t kMapSalt = 0x4D415053u;       // "MAPS"

// FNV-1a over the four bytes of word.
constexpr uint32_t MixWord(uint32_t hash, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) {
    hash = (hash ^ ((word >> shift) & 0xFFu)) * 0x01000193u;
  }
  return hash;
}

constexpr bool TableHasId(uint32_t id) {
  for (uint32_t tableId : StaticTypeIds::kIds) {
    if (tableId == id) return true;
  }
  return false;
}

constexpr uint32_t DerivedId(uint32_t salt, uint32_t elementId) {
  uint32_t id = MixWord(MixWord(0x811C9DC5u, salt), elementId);
  // Never one of the table's ids, the no-type id included.
  while (TableHasId(id)) id = MixWord(id, salt);
  return id;
}

}  // namespace member_type_detail

// The id of member type T, fixed at build time.
template <typename T>
constexpr uint32_t MemberTypeIdOf() {
  using namespace member_type_detail;
  if constexpr (StaticTypeIds::kRowsOf<T> == 1) {
    return StaticTypeIds::kIdOf<T>;
  } else if constexpr (kStaticTypeIdOutsideTable<T> != 0) {
    static_assert(!TableHasId(kStaticTypeIdOutsideTable<T>),
                  "an id outside the type table must differ from every id of the table");
    return kStaticTypeIdOutsideTable<T>;
  } else if constexpr (OptionalOf<T>::value) {
    return DerivedId(kOptionalSalt, MemberTypeIdOf<typename OptionalOf<T>::Value>());
  } else if constexpr (VectorOf<T>::value) {
    return DerivedId(kVectorSalt, MemberTypeIdOf<typename VectorOf<T>::Value>());
  } else if constexpr (StringMapOf<T>::value) {
    return DerivedId(kMapSalt, MemberTypeIdOf<typename StringMapOf<T>::Value>());
  } else {
    static_assert(sizeof(T) == 0,
                  "the type has no id: add a row to the type table or specialise "
                  "kStaticTypeIdOutsideTable");
    return 0;
  }
}

// The record of member type T: StaticTypeOf's own record where T has a fixed id, so that
// enumeration values and lookups agree with StaticTypeOf.
template <typename T>
const StaticType* MemberStaticTypeOf() {
  if constexpr (StaticTypeIds::kRowsOf<T> == 1 || kStaticTypeIdOutsideTable<T> != 0) {
    return StaticTypeOf<T>();
  } else {
    static const StaticType record(MemberTypeIdOf<T>());
    return &record;
  }
}

}  // namespace vek
