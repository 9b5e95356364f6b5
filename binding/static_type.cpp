/*
 * Builds the type identity records and turns kind codes into names; a plain record's name points
 * into its own buffer, so a record must stay where it was built.
 */
#include "binding/static_type.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace vek {
namespace {

// Indexed by the values of BindingTypeKind, so both must keep one order.
constexpr const char* kTypeKindNames[] = {"",       "bool",   "int8",   "uint8",    "int16",
                                          "uint16", "int32",  "uint32", "int64",    "uint64",
                                          "float",  "double", "string", "object",   "blob",
                                          "vector", "enum",   "struct", "callback", "map"};

}  // namespace

// Ten bytes hold "#", eight digits and the terminator: id 0x0430F4C0 becomes "#0430F4C0".
StaticType::StaticType(uint32_t typeId) : id(typeId), name(text), text{} {
  snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(typeId));
}

StaticType::StaticType(uint32_t typeId, const char* displayName)
    : id(typeId), name(displayName), text{} {}

const StaticType* RequestInfoTypeId() {
  return StaticTypeOf<RequestInfoTag>();
}
const StaticType* RequestInfoTypeIdAlt() {
  return StaticTypeOf<RequestInfoAltTag>();
}

const char* TypeKindName(uint32_t kind) {
  return kind < std::size(kTypeKindNames) ? kTypeKindNames[kind] : "";
}

}  // namespace vek
