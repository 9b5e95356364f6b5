// The framework's table of type identities: every framework type that takes part in binding
// has exactly one row here, and the build checks that no two rows share an id or a type. Types
// of a plugin (or a test) name their fixed ids through kStaticTypeIdOutsideTable instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vek {

class BindingProperty;
class Failure;
template <typename Error, typename T>
class MaybeType;

// The two identities whose arguments receive the request description; no type of the system
// is tied to them.
struct RequestInfoTag;
struct RequestInfoAltTag;

// The framework's builtin describe records.
struct BindingCallbackEvent;
struct BindingFullArgumentHelp;
struct BindingFullEnumValueHelp;
struct BindingFullEventHelp;
struct BindingFullFieldHelp;
struct BindingFullFunctionHelp;
struct BindingFullTypeHelp;
struct BindingFullTypeIdentifier;

template <typename T, uint32_t Id>
struct StaticTypeRow {
  using Type = T;
  static constexpr uint32_t kId = Id;
};

template <typename... Rows>
struct StaticTypeTable {
  static constexpr size_t kSize = sizeof...(Rows);
  static constexpr uint32_t kIds[kSize] = {Rows::kId...};

  template <typename T>
  static constexpr size_t kRowsOf = (size_t{0} + ... + (std::is_same_v<T, typename Rows::Type>));
  template <typename T>
  static constexpr uint32_t kIdOf = (0u + ... +
                                     (std::is_same_v<T, typename Rows::Type> ? Rows::kId : 0u));

  static constexpr bool IdsAreDistinct() {
    for (size_t i = 0; i < kSize; ++i) {
      for (size_t j = i + 1; j < kSize; ++j) {
        if (kIds[i] == kIds[j]) return false;
      }
    }
    return true;
  }
  static constexpr bool TypesAreDistinct() { return ((kRowsOf<typename Rows::Type> == 1) && ...); }
  static constexpr bool HasId(uint32_t id) { return ((Rows::kId == id) || ...); }
};

inline constexpr uint32_t kNoTypeId = 0x1BE7EF8E;
inline constexpr uint32_t kRequestInfoTypeId = 0x466F9860;
inline constexpr uint32_t kRequestInfoTypeIdAlt = 0x89462EBF;

using StaticTypeIds = StaticTypeTable<
    // The no-type record and the two request-information identities.
    StaticTypeRow<void, kNoTypeId>, StaticTypeRow<RequestInfoTag, kRequestInfoTypeId>,
    StaticTypeRow<RequestInfoAltTag, kRequestInfoTypeIdAlt>,
    // Scalars, texts and sequences.
    StaticTypeRow<int32_t, 0x1C4DE261>, StaticTypeRow<uint32_t, 0x390D213F>,
    StaticTypeRow<int64_t, 0xED40E5F7>, StaticTypeRow<uint64_t, 0x49A7A188>,
    StaticTypeRow<float, 0x7A3BFC3D>, StaticTypeRow<double, 0x380624D0>,
    StaticTypeRow<bool, 0x6AB1187C>, StaticTypeRow<std::string, 0x2757680B>,
    StaticTypeRow<std::optional<std::string>, 0xBF1FB6DC>,
    StaticTypeRow<std::vector<int32_t>, 0x9FF03D90>,
    StaticTypeRow<std::vector<std::string>, 0x986BE7C9>,
    StaticTypeRow<std::vector<BindingProperty>, 0x47846611>,
    StaticTypeRow<std::vector<int64_t>, 0x34914BD9>,
    StaticTypeRow<std::vector<uint64_t>, 0x5F2D537C>,
    // The dynamic value and the builtin describe records.
    StaticTypeRow<BindingProperty, 0xAF98C378>, StaticTypeRow<BindingCallbackEvent, 0xC6FC1E17>,
    StaticTypeRow<BindingFullArgumentHelp, 0xB5D16323>,
    StaticTypeRow<BindingFullEnumValueHelp, 0x4FDD3550>,
    StaticTypeRow<BindingFullEventHelp, 0xE9D84FA6>,
    StaticTypeRow<BindingFullFieldHelp, 0xB4C319A2>,
    StaticTypeRow<BindingFullFunctionHelp, 0x23B04B50>,
    StaticTypeRow<BindingFullTypeHelp, 0x2233EBA8>,
    StaticTypeRow<BindingFullTypeIdentifier, 0x0430F4C0>>;

static_assert(StaticTypeIds::IdsAreDistinct(), "two rows of the type table share an id");
static_assert(StaticTypeIds::TypesAreDistinct(), "a type has two rows in the type table");

}  // namespace vek
