/*
 * Keeps functions, events and types in tables keyed by name, and fills in their records through
 * chained builders. The name tables own the records; a second type table maps ids to the same
 * descriptors without owning them, so registration and teardown must keep the two in step.
 * Get-or-create looks a name up first and registers only when it is missing, and the builder it
 * returns remembers which of the two happened. Lookups hold the mutex just while they search and
 * hand out raw pointers, which stay usable only until the record is replaced, removed or torn
 * down.
 */
#include "binding/binding_registry.h"

#include <utility>

#include "binding/property_arena.h"

namespace vek {
namespace {

// Every table starts with 8 buckets; the standard growth keeps the load factor at most 1.0.
constexpr size_t kInitialBuckets = 8;

// Constructing a std::string from a null pointer is undefined, so names and descriptions pass
// through here first; null and "" therefore end up as the same key.
const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

uint32_t NameHash(const char* name) {
  return Fnv1aHash(TextOrEmpty(name), kFnv1aBasis);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records.

bool BindingTypeDescriptor::HasEnumValue(int32_t value) const {
  // The table is keyed by name, so a search by value has to scan it, at a cost that grows with the
  // number of enumerators.
  for (const auto& [name, enumerator] : enumerators) {
    if (enumerator.value == value) return true;
  }
  return false;
}

void BindingFunctionInfo::SetArgumentType(uint32_t index, const TypeRef& type, bool optional) {
  // Arguments may be typed in any order: index 3 on an empty list makes four entries and fills in
  // the last. A list that is already long enough keeps its size, and the name and description of
  // the entry are left alone.
  if (index >= arguments.size()) arguments.resize(index + 1);
  BindingArgumentInfo& argument = arguments[index];
  argument.type = type;
  argument.optional = optional ? 1 : 0;
  argument.function = this;
}

// Accepts a null function and an index past the end, giving "" for both, so the result can be used
// as text without a check. The pointer refers to the argument's own string and lasts until that
// name changes or the argument list is resized.
const char* ArgumentNameOf(const BindingFunctionInfo* function, uint32_t index) {
  if (function == nullptr || index >= function->arguments.size()) return "";
  return function->arguments[index].name.c_str();
}

// Null stands for three cases alike: no function, no such argument, or an argument whose type has
// no descriptor.
const BindingTypeDescriptor* ArgumentTypeOf(const BindingFunctionInfo* function, uint32_t index) {
  if (function == nullptr || index >= function->arguments.size()) return nullptr;
  return function->arguments[index].type.descriptor;
}

const BindingTypeDescriptor* ResultTypeOf(const BindingFunctionInfo* function) {
  return function != nullptr ? function->returnType.descriptor : nullptr;
}

// The three accessors of the binding pass function_ on unchecked, because the free functions they
// call handle a null one.
const char* FunctionBindingBase::ArgumentName(uint32_t index) const {
  return ArgumentNameOf(function_, index);
}

const BindingTypeDescriptor* FunctionBindingBase::ArgumentType(uint32_t index) const {
  return ArgumentTypeOf(function_, index);
}

const BindingTypeDescriptor* FunctionBindingBase::ReturnType() const {
  return ResultTypeOf(function_);
}

// ---------------------------------------------------------------------------------------------
// Registry life.

BindingRegistry::BindingRegistry()
    : functions_(kInitialBuckets),
      events_(kInitialBuckets),
      typesByName_(kInitialBuckets),
      typesById_(kInitialBuckets) {}

BindingRegistry::~BindingRegistry() {
  Teardown();
}

// Tearing down first makes a repeated call start afresh instead of adding the built-ins to old
// entries. The flag is set last, once the built-ins are in.
void BindingRegistry::Initialise() {
  Teardown();
  RegisterBuiltins(*this);
  initialised_ = 1;
}

void BindingRegistry::Teardown() {
  // Makes a second teardown harmless, for example an explicit one followed by the destructor. A
  // registry that was never initialised returns here too, and its tables are then freed by their
  // own destructors.
  if (initialised_ == 0) return;

  // Erasing an entry invalidates the iterator standing on it, so the names are copied out before
  // the first event is removed. Events also hold raw pointers to type descriptors, hence they go
  // before the types.
  std::vector<std::string> eventNames;
  eventNames.reserve(events_.size());
  for (const auto& [name, event] : events_) eventNames.push_back(name);
  for (const std::string& name : eventNames) UnregisterEvent(*this, name.c_str());

  // Converters go with their field records.
  typesById_.clear();
  // This frees the descriptors; the id table, which only points at them, has been emptied just
  // before.
  typesByName_.clear();

  // Takes out one function per round. The record is declared outside the locked block, so its
  // destructor runs after the mutex is released, and other threads can get in between two rounds.
  while (true) {
    std::unique_ptr<BindingFunctionInfo> function;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (functions_.empty()) break;
      auto position = functions_.begin();
      function = std::move(position->second);
      functions_.erase(position);
      ++changeCounter_;
      // The binding is dropped while the mutex is held. Nothing that runs as a result may call a
      // registry method that locks, since std::mutex cannot be locked twice by one thread.
      function->binding.reset();
    }
  }
  initialised_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Registration.

BindingTypeDescriptor* BindingRegistry::RegisterType(uint32_t size, const char* name,
                                                     const StaticType* type, bool isEnum) {
  // The descriptor is completed before the lock is taken, so other threads find either no entry or
  // a fully set one.
  auto descriptor = std::make_unique<BindingTypeDescriptor>();
  descriptor->size = size;
  descriptor->isEnum = isEnum ? 1 : 0;
  descriptor->name = TextOrEmpty(name);
  descriptor->id = type != nullptr ? type->id : kNoTypeId;
  descriptor->type = type;
  descriptor->owner = this;
  BindingTypeDescriptor* result = descriptor.get();

  std::lock_guard<std::mutex> lock(mutex_);
  // A descriptor replaced under its name may still be entered under its id.
  auto existing = typesByName_.find(result->name);
  // The pointer comparison matters when two names share an id. Say A and then B are registered
  // with id 5: the id table now leads to B. Registering A again under id 7 must leave entry 5
  // alone, because it belongs to B; had it still led to A, it would point at freed memory after
  // the next assignment.
  if (existing != typesByName_.end()) {
    auto byId = typesById_.find(existing->second->id);
    if (byId != typesById_.end() && byId->second == existing->second.get()) typesById_.erase(byId);
  }
  // Assigning over an existing entry destroys the old descriptor, so pointers to it obtained
  // earlier must not be used any more.
  typesByName_[result->name] = std::move(descriptor);
  // Types without an id can be found by name only. For a shared id the latest registration wins.
  if (result->id != kNoTypeId) typesById_[result->id] = result;
  return result;
}

BindingEventInfo* BindingRegistry::RegisterEvent(const char* name, BindingTypeDescriptor* type) {
  auto event = std::make_unique<BindingEventInfo>();
  event->name = TextOrEmpty(name);
  event->type = type;
  BindingEventInfo* result = event.get();

  std::lock_guard<std::mutex> lock(mutex_);
  // An event already registered under this name is destroyed by the assignment.
  events_[result->name] = std::move(event);
  return result;
}

BindingFunctionInfo* BindingRegistry::RegisterFunction(const char* name, uint32_t argumentCount,
                                                       bool doNotInsert) {
  auto function = std::make_unique<BindingFunctionInfo>();
  function->name = TextOrEmpty(name);
  function->arguments.resize(argumentCount);
  // The back pointers stay valid when ownership moves into the table, because the record itself
  // stays at its heap address.
  for (BindingArgumentInfo& argument : function->arguments) argument.function = function.get();
  function->owner = this;
  // Ownership passes to the caller here: the table and the change counter stay untouched, and
  // RemoveFunction will not free such a record.
  if (doNotInsert) return function.release();

  BindingFunctionInfo* result = function.get();
  // Receives the record previously held under the name, if there was one, so that it is destroyed
  // after the inner block has released the mutex.
  std::unique_ptr<BindingFunctionInfo> replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<BindingFunctionInfo>& slot = functions_[result->name];
    replaced = std::move(slot);
    slot = std::move(function);
    // The counter moves with each insertion, replacement or removal of a function, always under
    // the mutex.
    ++changeCounter_;
  }
  return result;
}

void BindingRegistry::RemoveFunction(BindingFunctionInfo* function) {
  if (function == nullptr) return;
  // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
  // released before the record is freed.
  std::unique_ptr<BindingFunctionInfo> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  // The name is read from the record itself, so the argument must still be alive even when it is
  // not in the table.
  auto position = functions_.find(function->name);
  // A record that is not this table's entry is not ours to free.
  if (position == functions_.end() || position->second.get() != function) return;
  removed = std::move(position->second);
  functions_.erase(position);
  ++changeCounter_;
  // As in Teardown, the binding goes while the mutex is held and the rest of the record
  // afterwards.
  removed->binding.reset();
}

void UnregisterEvent(BindingRegistry& registry, const char* name) {
  // A null name removes the event registered under "", matching RegisterEvent; an unknown name
  // removes nothing.
  registry.events_.erase(TextOrEmpty(name));
}

// ---------------------------------------------------------------------------------------------
// Queries.

BindingFunctionInfo* BindingRegistry::FindFunction(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto position = functions_.find(name);
  return position != functions_.end() ? position->second.get() : nullptr;
}

BindingEventInfo* BindingRegistry::FindEvent(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto position = events_.find(name);
  return position != events_.end() ? position->second.get() : nullptr;
}

BindingTypeDescriptor* BindingRegistry::FindTypeByName(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto position = typesByName_.find(name);
  return position != typesByName_.end() ? position->second.get() : nullptr;
}

BindingTypeDescriptor* BindingRegistry::FindTypeById(const StaticType* type) const {
  // Takes no lock itself, because the overload it calls does and the mutex is not recursive.
  return type != nullptr ? FindTypeById(type->id) : nullptr;
}

BindingTypeDescriptor* BindingRegistry::FindTypeById(uint32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto position = typesById_.find(id);
  return position != typesById_.end() ? position->second : nullptr;
}

std::vector<BindingFunctionInfo*> BindingRegistry::CopyFunctions() const {
  // The result is a snapshot of pointers that can be walked without the mutex, even while calling
  // back into the registry. It does not keep the records alive, and its order is that of the
  // table, not of registration.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BindingFunctionInfo*> copy;
  copy.reserve(functions_.size());
  for (const auto& [name, function] : functions_) copy.push_back(function.get());
  return copy;
}

std::vector<BindingEventInfo*> BindingRegistry::CopyEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BindingEventInfo*> copy;
  copy.reserve(events_.size());
  for (const auto& [name, event] : events_) copy.push_back(event.get());
  return copy;
}

std::vector<BindingTypeDescriptor*> BindingRegistry::CopyTypes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BindingTypeDescriptor*> copy;
  // Goes through the name table, since types without an id, or whose id was taken over by another
  // type, are missing from the id table.
  copy.reserve(typesByName_.size());
  for (const auto& [name, type] : typesByName_) copy.push_back(type.get());
  return copy;
}

BindingTypeDescriptor* LookupType(const StaticType* type, const BindingRegistry* registry) {
  return registry != nullptr ? registry->FindTypeById(type) : nullptr;
}

const char* EnumValueName(const uint32_t* typeId, int32_t value, const BindingRegistry* registry) {
  // Null means no name was found, whether the id, the registry, the type or the enumerator is
  // missing. When several enumerators share the value, the first one met in the table is returned;
  // the text belongs to the descriptor.
  if (typeId == nullptr || registry == nullptr) return nullptr;
  const BindingTypeDescriptor* enumeration = registry->FindTypeById(*typeId);
  if (enumeration == nullptr) return nullptr;
  for (const auto& [name, enumerator] : enumeration->enumerators) {
    if (enumerator.value == value) return enumerator.name.c_str();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Get-or-create.

BindingTypeBuilder GetOrCreateType(BindingRegistry& registry, uint32_t size, const char* name,
                                   const StaticType* type, bool isEnum) {
  // For a name already present, the size, type record and enumeration flag passed in are ignored
  // and the registered descriptor is kept as it is.
  if (BindingTypeDescriptor* existing = registry.FindTypeByName(TextOrEmpty(name))) {
    return BindingTypeBuilder(&registry, existing, true);
  }
  return BindingTypeBuilder(&registry, registry.RegisterType(size, name, type, isEnum), false);
}

BindingEventBuilder GetOrCreateEvent(BindingRegistry& registry, const char* name,
                                     BindingTypeDescriptor* type) {
  // The flag given to the builder makes its setters do nothing for an event that already existed,
  // so a repeated registration cannot duplicate tags or change the description.
  if (BindingEventInfo* existing = registry.FindEvent(TextOrEmpty(name))) {
    return BindingEventBuilder(existing, true);
  }
  return BindingEventBuilder(registry.RegisterEvent(name, type), false);
}

// ---------------------------------------------------------------------------------------------
// Builders.

BindingTypeBuilder::BindingTypeBuilder(BindingTypeBuilder&& other) noexcept
    : registry_(other.registry_),
      descriptor_(other.descriptor_),
      lastFieldOffset_(other.lastFieldOffset_),
      existed_(other.existed_) {
  // Leaves the descriptor with one builder only, the new one.
  other.descriptor_ = nullptr;
}

BindingTypeBuilder& BindingTypeBuilder::AddField(const char* name, const char* description,
                                                 uint32_t offset, const StaticType* memberType,
                                                 const TypeRef& deduced, const TypeRef* declared,
                                                 uint32_t flags,
                                                 std::unique_ptr<MemberConverter> converter,
                                                 bool optional) {
  if (!Active()) return *this;
  BindingFieldInfo& field = descriptor_->fields.emplace_back();
  field.name = TextOrEmpty(name);
  field.nameHash = NameHash(name);
  field.description = TextOrEmpty(description);
  field.memberType = memberType;
  field.offset = offset;
  field.type = deduced;
  if (declared != nullptr && declared->IsSet()) field.declared = *declared;
  field.flags = flags;
  field.converter = std::move(converter);
  field.owner = descriptor_;
  field.optional = optional ? 1 : 0;
  lastFieldOffset_ = offset;
  // Fields stay in the order they were added, while fieldsByName sorts their positions by name.
  // Positions are stored because they remain right when the field list grows and its records move.
  const BindingFieldOrder order{NameOrderKey(field.name),
                                static_cast<uint32_t>(descriptor_->fields.size() - 1)};
  std::vector<BindingFieldOrder>& byName = descriptor_->fieldsByName;
  // Insertion from the back. With fields a and c present as positions 0 and 1, adding b steps over
  // c, stops at a and gives 0, 2, 1. Stopping on equality too puts a repeated name after the
  // earlier one. Fields added in name order need a single comparison each.
  auto at = byName.end();
  while (at != byName.begin()) {
    const BindingFieldOrder& before = *(at - 1);
    if (CompareNames(descriptor_->fields[before.index].name, before.orderKey, field.name,
                     order.orderKey) <= 0) {
      break;
    }
    --at;
  }
  byName.insert(at, order);
  return *this;
}

BindingTypeBuilder& BindingTypeBuilder::AddValue(const char* name, int32_t value,
                                                 const char* description) {
  if (!Active()) return *this;
  // Adding a name twice updates the one entry: A with 1 and then A with 2 leaves A as 2.
  BindingEnumValue& enumerator = descriptor_->enumerators[TextOrEmpty(name)];
  enumerator.value = value;
  enumerator.name = TextOrEmpty(name);
  enumerator.description = TextOrEmpty(description);
  enumerator.owner = descriptor_;
  return *this;
}

BindingTypeBuilder& BindingTypeBuilder::AddTag(const char* tag) {
  if (!Active() || tag == nullptr || *tag == '\0') return *this;
  descriptor_->tags.emplace_back(tag);
  return *this;
}

BindingTypeBuilder& BindingTypeBuilder::AddTags(const std::vector<std::string>& tags) {
  // Each tag goes through AddTag, which skips null and empty ones; repeated tags are kept.
  for (const std::string& tag : tags) AddTag(tag.c_str());
  return *this;
}

BindingTypeBuilder& BindingTypeBuilder::AddTags(std::initializer_list<const char*> tags) {
  for (const char* tag : tags) AddTag(tag);
  return *this;
}

BindingTypeBuilder& BindingTypeBuilder::SetDescription(const char* description) {
  if (Active()) descriptor_->description = TextOrEmpty(description);
  return *this;
}

BindingEventBuilder& BindingEventBuilder::SetDescription(const char* description) {
  if (existed_ == 0 && event_ != nullptr) event_->description = TextOrEmpty(description);
  return *this;
}

BindingEventBuilder& BindingEventBuilder::AddTag(const char* tag) {
  if (existed_ == 0 && event_ != nullptr && tag != nullptr && *tag != '\0') {
    event_->tags.emplace_back(tag);
  }
  return *this;
}

BindingFunctionBuilder::BindingFunctionBuilder(BindingFunctionBuilder&& other) noexcept
    : function_(other.function_),
      nextArgumentIndex_(other.nextArgumentIndex_),
      alreadyRegistered_(other.alreadyRegistered_) {
  // With a null function the moved-from builder's later calls change no record.
  other.function_ = nullptr;
}

BindingFunctionBuilder& BindingFunctionBuilder::AddArgument(const char* name,
                                                            const char* description,
                                                            const TypeRef* declared) {
  if (alreadyRegistered_ == 0 && function_ != nullptr) {
    std::vector<BindingArgumentInfo>& arguments = function_->arguments;
    // The argument count given at registration is only a starting size: with two arguments and a
    // next index of 2, the list grows to three. The back pointers are then set for the whole list,
    // which covers the new entries.
    if (nextArgumentIndex_ >= arguments.size()) {
      arguments.resize(nextArgumentIndex_ + 1);
      for (BindingArgumentInfo& argument : arguments) argument.function = function_;
    }
    BindingArgumentInfo& argument = arguments[nextArgumentIndex_];
    argument.name = TextOrEmpty(name);
    argument.nameHash = NameHash(name);
    argument.description = TextOrEmpty(description);
    if (declared != nullptr) argument.declared = *declared;
  }
  // Advances even when nothing was written, so the index counts calls and later arguments keep
  // their positions.
  ++nextArgumentIndex_;
  return *this;
}

BindingFunctionBuilder& BindingFunctionBuilder::AddTags(const std::vector<std::string>& tags) {
  // A function that was already registered keeps its tags unchanged, so repeating the registration
  // adds no duplicates.
  if (alreadyRegistered_ != 0 || function_ == nullptr) return *this;
  for (const std::string& tag : tags) {
    if (!tag.empty()) function_->tags.push_back(tag);
  }
  return *this;
}

BindingFunctionBuilder& BindingFunctionBuilder::AddTags(std::initializer_list<const char*> tags) {
  if (alreadyRegistered_ != 0 || function_ == nullptr) return *this;
  for (const char* tag : tags) {
    if (tag != nullptr && *tag != '\0') function_->tags.emplace_back(tag);
  }
  return *this;
}

}  // namespace vek
