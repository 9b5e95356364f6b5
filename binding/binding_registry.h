// The table of everything a module declares to the binding layer: functions, events, and
// structures and enumerations (by registered name and by StaticType id). Declarations go
// through builder handles; declaring something a second time is a harmless no-op. One mutex
// guards the tables; declarations happen once, on one thread, during registration.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/member_converter.h"
#include "binding/static_type.h"

namespace vek {

class BindingRegistry;
struct BindingFunctionInfo;
struct BindingTypeDescriptor;

// Plain forward declarations of the local API's call records, which the function adaptors
// receive (they live with the route dispatch).
class HandlerResult;
struct BoundArguments;
struct RequestInfo;

// Field flag bits read by the conversion engine; no declaration of the plugin sets them.
inline constexpr uint32_t kFieldOmitEmpty = 1u << 0;  // leave an empty, false or zero member out
inline constexpr uint32_t kFieldRequired = 1u << 1;   // the member must be present on input

// One member of a declared structure.
struct BindingFieldInfo {
  std::string name;
  uint32_t nameHash = 0;  // FNV-1a of name
  std::string description;
  const StaticType* memberType = nullptr;
  uint32_t offset = 0;  // of the member in its native record
  TypeRef type;         // deduced from the member's native type
  TypeRef declared;     // all zero unless given; preferred where set when exported
  uint32_t flags = 0;
  std::unique_ptr<MemberConverter> converter;
  BindingTypeDescriptor* owner = nullptr;
  uint8_t optional = 0;
};

// One enumerator.
struct BindingEnumValue {
  int32_t value = 0;
  std::string name;
  std::string description;
  BindingTypeDescriptor* owner = nullptr;
};

// A field's place in name order: the order key of its name and its index in declaration order.
struct BindingFieldOrder {
  uint64_t orderKey = 0;
  uint32_t index = 0;
};

// One registered structure or enumeration.
struct BindingTypeDescriptor {
  uint32_t size = 0;
  uint8_t isEnum = 0;
  std::string name;
  uint32_t id = 0;
  const StaticType* type = nullptr;
  std::string nameSpace;
  std::string description;
  std::vector<std::string> tags;         // in the order added, never empty texts
  std::vector<BindingFieldInfo> fields;  // structures, in declaration order
  // The fields in the order of structure members (a repeated name after its first), so that
  // a record is read in one walk through its value's members.
  std::vector<BindingFieldOrder> fieldsByName;
  std::map<std::string, BindingEnumValue> enumerators;  // by name, byte order

  BindingRegistry* owner = nullptr;

  // Whether any enumerator has value.
  bool HasEnumValue(int32_t value) const;
};

// One event.
struct BindingEventInfo {
  std::string name;
  BindingTypeDescriptor* type = nullptr;  // the event's data structure
  std::string nameSpace;
  std::string description;
  std::vector<std::string> tags;
};

// One argument of a function.
struct BindingArgumentInfo {
  std::string name;
  uint32_t nameHash = 0;
  std::string description;
  uint8_t optional = 0;
  TypeRef type;      // deduced
  TypeRef declared;  // zero when not given; preferred when set
  BindingFunctionInfo* function = nullptr;
};

// The adaptor that calls a registered function; made per handler signature by the function
// registrations of the local API.
class FunctionBindingBase {
 public:
  FunctionBindingBase(BindingFunctionInfo* function, BindingRegistry* registry)
      : function_(function), registry_(registry) {}
  FunctionBindingBase(const FunctionBindingBase&) = delete;
  FunctionBindingBase& operator=(const FunctionBindingBase&) = delete;

  // Makes the native argument block (the handle).
  virtual void* ParseArguments(HandlerResult& result, const BoundArguments& arguments,
                               uint32_t callerId) = 0;
  // Calls the function and stores its outcome in result.
  virtual void Invoke(HandlerResult& result, const RequestInfo* request, void* handle,
                      uint32_t callerId) = 0;
  virtual void FreeArguments(void* handle) = 0;
  // The address of the held callable.
  virtual void* Function() = 0;
  virtual ~FunctionBindingBase() = default;

  BindingFunctionInfo* FunctionInfo() const { return function_; }
  BindingRegistry* Registry() const { return registry_; }
  // Argument i's name; "" without a function record or such an argument.
  const char* ArgumentName(uint32_t index) const;
  // Argument i's deduced type descriptor, or null.
  const BindingTypeDescriptor* ArgumentType(uint32_t index) const;
  const BindingTypeDescriptor* ReturnType() const;

 private:
  BindingFunctionInfo* function_;
  BindingRegistry* registry_;
};

// One function.
struct BindingFunctionInfo {
  std::string name;
  std::vector<BindingArgumentInfo> arguments;
  TypeRef returnType;
  std::vector<std::string> tags;
  std::string nameSpace;
  std::string description;
  std::string help;
  uint8_t threadSafe = 0;
  uint8_t async = 0;
  std::unique_ptr<FunctionBindingBase> binding;
  BindingRegistry* owner = nullptr;

  // Sets argument index's deduced type, its optional flag and its owning function; an index
  // beyond the list grows it.
  void SetArgumentType(uint32_t index, const TypeRef& type, bool optional);
};

// Lookups in a function record that may be missing, for the bindings of both kinds: argument
// index's name ("" without a record or such an argument), its deduced type descriptor and the
// result's type descriptor (null without them).
const char* ArgumentNameOf(const BindingFunctionInfo* function, uint32_t index);
const BindingTypeDescriptor* ArgumentTypeOf(const BindingFunctionInfo* function, uint32_t index);
const BindingTypeDescriptor* ResultTypeOf(const BindingFunctionInfo* function);

class BindingRegistry {
 public:
  BindingRegistry();
  BindingRegistry(const BindingRegistry&) = delete;
  BindingRegistry& operator=(const BindingRegistry&) = delete;
  virtual ~BindingRegistry();

  // Teardown, then the builtin types, the help types and the event "OnCallback".
  void Initialise();
  // Removes every event, type and function; nothing when not initialised. No other thread
  // may use the registry meanwhile.
  void Teardown();
  bool Initialised() const { return initialised_ != 0; }

  // Raw registrations (declarations normally go through GetOrCreateType and
  // GetOrCreateEvent). An entry already present under the name or id is replaced.
  BindingTypeDescriptor* RegisterType(uint32_t size, const char* name, const StaticType* type,
                                      bool isEnum);
  BindingEventInfo* RegisterEvent(const char* name, BindingTypeDescriptor* type);
  // A new function record with argumentCount empty arguments, entered in the table unless
  // doNotInsert is set (the caller then owns the record).
  BindingFunctionInfo* RegisterFunction(const char* name, uint32_t argumentCount, bool doNotInsert);
  // Erases the function from the table and frees it with its binding.
  void RemoveFunction(BindingFunctionInfo* function);

  BindingFunctionInfo* FindFunction(const std::string& name) const;
  BindingEventInfo* FindEvent(const std::string& name) const;
  BindingTypeDescriptor* FindTypeByName(const std::string& name) const;
  // The descriptor registered under the record's id, or null (also for a null record).
  BindingTypeDescriptor* FindTypeById(const StaticType* type) const;
  BindingTypeDescriptor* FindTypeById(uint32_t id) const;

  // Snapshots of the tables, taken under the mutex, in the tables' own order.
  std::vector<BindingFunctionInfo*> CopyFunctions() const;
  std::vector<BindingEventInfo*> CopyEvents() const;
  std::vector<BindingTypeDescriptor*> CopyTypes() const;

  // Raised by one whenever a function is added to or removed from the table.
  uint32_t ChangeCounter() const { return changeCounter_; }

 private:
  friend void UnregisterEvent(BindingRegistry& registry, const char* name);

  uint32_t changeCounter_ = 0;
  std::unordered_map<std::string, std::unique_ptr<BindingFunctionInfo>> functions_;
  std::unordered_map<std::string, std::unique_ptr<BindingEventInfo>> events_;
  std::unordered_map<std::string, std::unique_ptr<BindingTypeDescriptor>> typesByName_;
  std::unordered_map<uint32_t, BindingTypeDescriptor*> typesById_;
  mutable std::mutex mutex_;
  uint8_t initialised_ = 0;
};

// The handle through which a structure or enumeration is declared. Every operation does
// nothing when the type existed before the declaration began.
class BindingTypeBuilder {
 public:
  BindingTypeBuilder(BindingRegistry* registry, BindingTypeDescriptor* descriptor, bool existed)
      : registry_(registry), descriptor_(descriptor), existed_(existed ? 1 : 0) {}
  BindingTypeBuilder(BindingTypeBuilder&& other) noexcept;
  BindingTypeBuilder(const BindingTypeBuilder&) = delete;
  BindingTypeBuilder& operator=(const BindingTypeBuilder&) = delete;

  // Appends a field; the converter is dropped when the type existed.
  BindingTypeBuilder& AddField(const char* name, const char* description, uint32_t offset,
                               const StaticType* memberType, const TypeRef& deduced,
                               const TypeRef* declared, uint32_t flags,
                               std::unique_ptr<MemberConverter> converter, bool optional);
  // Inserts the enumerator; a name already present gets the new value and description.
  BindingTypeBuilder& AddValue(const char* name, int32_t value, const char* description);
  BindingTypeBuilder& AddTag(const char* tag);
  BindingTypeBuilder& AddTags(const std::vector<std::string>& tags);
  BindingTypeBuilder& AddTags(std::initializer_list<const char*> tags);
  BindingTypeBuilder& SetDescription(const char* description);

  BindingRegistry* Registry() const { return registry_; }
  BindingTypeDescriptor* Descriptor() const { return descriptor_; }
  bool Existed() const { return existed_ != 0; }
  // Offset of the last field added.
  uint32_t LastFieldOffset() const { return lastFieldOffset_; }

 private:
  bool Active() const { return existed_ == 0 && descriptor_ != nullptr; }

  BindingRegistry* registry_;
  BindingTypeDescriptor* descriptor_;
  uint32_t lastFieldOffset_ = 0;
  uint8_t existed_;
};

class BindingEventBuilder {
 public:
  BindingEventBuilder(BindingEventInfo* event, bool existed)
      : event_(event), existed_(existed ? 1 : 0) {}

  BindingEventBuilder& SetDescription(const char* description);
  BindingEventBuilder& AddTag(const char* tag);

  BindingEventInfo* Event() const { return event_; }
  bool Existed() const { return existed_ != 0; }

 private:
  BindingEventInfo* event_;
  uint8_t existed_;
};

// The handle through which a function's arguments and tags are declared; the route builder
// extends it. Operations change nothing when the function was registered before, but
// AddArgument still advances the argument index.
class BindingFunctionBuilder {
 public:
  BindingFunctionBuilder(BindingFunctionInfo* function, bool alreadyRegistered)
      : function_(function), alreadyRegistered_(alreadyRegistered ? 1 : 0) {}
  BindingFunctionBuilder(BindingFunctionBuilder&& other) noexcept;
  BindingFunctionBuilder(const BindingFunctionBuilder&) = delete;
  BindingFunctionBuilder& operator=(const BindingFunctionBuilder&) = delete;

  BindingFunctionBuilder& AddArgument(const char* name, const char* description,
                                      const TypeRef* declared);
  BindingFunctionBuilder& AddTags(const std::vector<std::string>& tags);
  BindingFunctionBuilder& AddTags(std::initializer_list<const char*> tags);

  BindingFunctionInfo* Function() const { return function_; }
  uint32_t NextArgumentIndex() const { return nextArgumentIndex_; }
  bool AlreadyRegistered() const { return alreadyRegistered_ != 0; }

 protected:
  BindingFunctionInfo* function_;
  uint32_t nextArgumentIndex_ = 0;
  uint8_t alreadyRegistered_;
};

// The type of that name, marked existed (size, type and kind are not compared), or a new one.
BindingTypeBuilder GetOrCreateType(BindingRegistry& registry, uint32_t size, const char* name,
                                   const StaticType* type, bool isEnum);
BindingEventBuilder GetOrCreateEvent(BindingRegistry& registry, const char* name,
                                     BindingTypeDescriptor* type);
// Erases and frees the event of that name, if any. Takes no lock (teardown only).
void UnregisterEvent(BindingRegistry& registry, const char* name);

// The descriptor registered under the record's id, or null; a null registry finds nothing.
BindingTypeDescriptor* LookupType(const StaticType* type, const BindingRegistry* registry);

// The name of the first enumerator in name order whose value is value, or null when there is
// none or the enumeration is not registered. typeId points at the enumeration's id (the first
// word of its StaticType).
const char* EnumValueName(const uint32_t* typeId, int32_t value, const BindingRegistry* registry);

// The builtin types, help types and the event "OnCallback" (builtin_types.cpp).
void RegisterBuiltins(BindingRegistry& registry);

}  // namespace vek
