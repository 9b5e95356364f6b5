// Declaring a native record or enumeration reads like its member list:
//
//   DeclareStructure<LobbyMember>(registry, "LobbyMember")
//       .Tags(tags)
//       .Field("summonerId", &LobbyMember::summonerId)
//       .Field("isLeader", &LobbyMember::isLeader);
//   DeclareEnumeration<LoginSessionState>(registry, "LoginSessionState")
//       .Value("IN_PROGRESS", LoginSessionState::IN_PROGRESS);
//
// Offsets, member types and converters come from the member pointers. A type that existed
// before keeps what it had: every further call is a no-op. Nested types are declared first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/member_converters.h"
#include "binding/member_static_type.h"

namespace vek {

// What both declarations offer besides their members: tags, a description and the builder.
template <typename Declaration>
class TypeDeclarationBase {
 public:
  Declaration& Tags(const std::vector<std::string>& tags) {
    builder_.AddTags(tags);
    return Self();
  }
  Declaration& Tags(std::initializer_list<const char*> tags) {
    builder_.AddTags(tags);
    return Self();
  }
  Declaration& Description(const char* description) {
    builder_.SetDescription(description);
    return Self();
  }

  BindingTypeBuilder& Builder() { return builder_; }
  BindingTypeDescriptor* Descriptor() const { return builder_.Descriptor(); }
  bool Existed() const { return builder_.Existed(); }

 protected:
  explicit TypeDeclarationBase(BindingTypeBuilder builder) : builder_(std::move(builder)) {}
  Declaration& Self() { return static_cast<Declaration&>(*this); }

  BindingTypeBuilder builder_;
};

template <typename Record>
class StructDeclaration : public TypeDeclarationBase<StructDeclaration<Record>> {
  using Base = TypeDeclarationBase<StructDeclaration<Record>>;
  using Base::builder_;

 public:
  // Registered under name with Record's own StaticType, or with type (the no-type record
  // for a type that lookups by id must not find).
  StructDeclaration(BindingRegistry& registry, const char* name,
                    const StaticType* type = MemberStaticTypeOf<Record>())
      : Base(GetOrCreateType(registry, sizeof(Record), name, type, false)) {}

  template <typename Owner, typename T>
  requires std::is_base_of_v<Owner, Record> StructDeclaration& Field(
      const char* name, T Owner::*member, const char* description = "", uint32_t flags = 0,
      const TypeRef* declared = nullptr) {
    AddField<Record>(builder_, name, member, description, flags, declared);
    return *this;
  }
};

template <typename Enum>
class EnumDeclaration : public TypeDeclarationBase<EnumDeclaration<Enum>> {
  using Base = TypeDeclarationBase<EnumDeclaration<Enum>>;
  using Base::builder_;

  static_assert(std::is_enum_v<Enum>, "an enumeration is declared with DeclareEnumeration");

 public:
  EnumDeclaration(BindingRegistry& registry, const char* name,
                  const StaticType* type = MemberStaticTypeOf<Enum>())
      : Base(GetOrCreateType(registry, sizeof(Enum), name, type, true)) {}

  EnumDeclaration& Value(const char* name, Enum value, const char* description = "") {
    builder_.AddValue(name, member_detail::EnumToInt(value), description);
    return *this;
  }
};

template <typename Record>
StructDeclaration<Record> DeclareStructure(BindingRegistry& registry, const char* name) {
  return StructDeclaration<Record>(registry, name);
}
template <typename Record>
StructDeclaration<Record> DeclareStructure(BindingRegistry& registry, const char* name,
                                           const StaticType* type) {
  return StructDeclaration<Record>(registry, name, type);
}

template <typename Enum>
EnumDeclaration<Enum> DeclareEnumeration(BindingRegistry& registry, const char* name) {
  return EnumDeclaration<Enum>(registry, name);
}
template <typename Enum>
EnumDeclaration<Enum> DeclareEnumeration(BindingRegistry& registry, const char* name,
                                         const StaticType* type) {
  return EnumDeclaration<Enum>(registry, name, type);
}

}  // namespace vek
