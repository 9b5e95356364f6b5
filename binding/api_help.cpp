/*
 * Turns lists of registered functions, types and events into one binding value with three members.
 * Entries are sorted by name, then either copied into help records and converted through the
 * records' own declared types, or rendered as epytext strings. The full form appends records to a
 * list, while the epytext form stores each text under its entry's name. Type references are
 * reduced to names by BuildTypeIdentifier, which the function, type and event records share.
 */
#include "binding/api_help.h"

#include <algorithm>
#include <string>

#include "binding/binding_result.h"
#include "binding/epytext_help.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"

namespace vek {
namespace {

constexpr char kFunctionsMember[] = "functions";
constexpr char kTypesMember[] = "types";
constexpr char kEventsMember[] = "events";

// Returns a sorted copy of the pointers and leaves the caller's vector as it was; the entries
// themselves are not copied. Equal names keep their input order: b, null, a becomes a, b.
template <typename Entry>
std::vector<Entry*> SortedByName(const std::vector<Entry*>& entries) {
  std::vector<Entry*> sorted;
  sorted.reserve(entries.size());
  for (Entry* entry : entries) {
    // Nulls must go before the sort, because the comparison dereferences both pointers.
    if (entry != nullptr) sorted.push_back(entry);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry* a, const Entry* b) { return a->name < b->name; });
  return sorted;
}

BindingFullFunctionHelp FunctionHelp(const BindingFunctionInfo& function) {
  BindingFullFunctionHelp help;
  help.name = function.name;
  help.nameSpace = function.nameSpace;
  help.description = function.description;
  help.help = function.help;
  help.threadSafe = function.threadSafe != 0;
  // The async field gets the name of the return type's descriptor. It keeps its default when the
  // function is not async or its return type has no descriptor.
  if (function.async != 0 && function.returnType.descriptor != nullptr) {
    help.async = function.returnType.descriptor->name;
  }
  help.tags = function.tags;
  help.returns = BuildTypeIdentifier(function.returnType);
  help.arguments.reserve(function.arguments.size());
  for (const BindingArgumentInfo& argument : function.arguments) {
    BindingFullArgumentHelp& record = help.arguments.emplace_back();
    record.name = argument.name;
    record.description = argument.description;
    record.optional = argument.optional != 0;
    record.type = BuildTypeIdentifier(argument.type);
  }
  return help;
}

BindingFullTypeHelp TypeHelp(const BindingTypeDescriptor& type) {
  BindingFullTypeHelp help;
  help.name = type.name;
  help.nameSpace = type.nameSpace;
  help.size = type.size;
  help.description = type.description;
  help.tags = type.tags;
  // An enum fills values and leaves fields empty; other types do the reverse.
  if (type.isEnum != 0) {
    for (const auto& [name, enumerator] : type.enumerators) {
      help.values.push_back({name, enumerator.description, enumerator.value});
    }
  } else {
    for (const BindingFieldInfo& field : type.fields) {
      BindingFullFieldHelp& record = help.fields.emplace_back();
      record.name = field.name;
      record.description = field.description;
      record.offset = field.offset;
      record.type = BuildTypeIdentifier(field.type);
      record.optional = field.optional != 0;
    }
  }
  return help;
}

// An event without a type counts as a struct with a null descriptor, which BuildTypeIdentifier
// then names by its kind.
TypeRef EventPayloadType(const BindingEventInfo& event) {
  const bool isEnum = event.type != nullptr && event.type->isEnum != 0;
  return TypeRef{isEnum ? BindingTypeKind::Enum : BindingTypeKind::Struct, BindingTypeKind::None,
                 event.type};
}

BindingFullEventHelp EventHelp(const BindingEventInfo& event) {
  BindingFullEventHelp help;
  help.name = event.name;
  help.nameSpace = event.nameSpace;
  help.type = BuildTypeIdentifier(EventPayloadType(event));
  help.description = event.description;
  help.tags = event.tags;
  return help;
}

// The record converted through its declared type in registry; the element stays empty when
// the registry does not know the type or the conversion fails.
template <typename Record>
void AppendRecord(BindingProperty& list, const Record& record, BindingRegistry* registry) {
  // Appended before the lookup, so a failure below still leaves a place in the list for the entry.
  BindingProperty& element = list.Append();
  const BindingTypeDescriptor* descriptor = LookupType(MemberStaticTypeOf<Record>(), registry);
  if (descriptor == nullptr) return;
  BindingResult converted;
  ToBinding(converted, &record, descriptor, registry);
  if (converted.Ok()) element.MoveFrom(converted);
}

}  // namespace

// For a vector of a struct named Slot, type is the vector's kind name and elementType is "Slot".
// The inner call gets None as its element kind and only its type is kept, so recursion ends
// quickly and a nested container shows no element of its own.
BindingFullTypeIdentifier BuildTypeIdentifier(const TypeRef& type) {
  BindingFullTypeIdentifier identifier;
  switch (type.kind) {
    case BindingTypeKind::Vector:
    case BindingTypeKind::Map:
      identifier.type = TypeKindName(type.kind);
      identifier.elementType =
          BuildTypeIdentifier(TypeRef{type.elementKind, BindingTypeKind::None, type.descriptor})
              .type;
      break;
    case BindingTypeKind::Enum:
    case BindingTypeKind::Struct:
      identifier.type =
          type.descriptor != nullptr ? type.descriptor->name : TypeKindName(type.kind);
      break;
    default:
      identifier.type = TypeKindName(type.kind);
      break;
  }
  return identifier;
}

// The three members are accessed even when their lists are empty. Each list is finished before the
// next member of out is requested, so no earlier reference is used after out may have grown.
void BuildApiHelp(BindingProperty& out, const std::vector<BindingFunctionInfo*>& functions,
                  const std::vector<BindingTypeDescriptor*>& types,
                  const std::vector<BindingEventInfo*>& events, BindingHelpFormat format) {
  BindingProperty& functionList = out[kFunctionsMember];
  for (const BindingFunctionInfo* function : SortedByName(functions)) {
    if (format == BindingHelpFormat::Full) {
      AppendRecord(functionList, FunctionHelp(*function), function->owner);
    } else if (format == BindingHelpFormat::Epytext) {
      std::string text;
      RenderEpytextFunction(text, *function);
      // Keyed by name, so of two functions with equal names the later in sorted order overwrites
      // the earlier; the full format lists both.
      functionList[function->name].SetString(std::move(text));
    }
  }
  BindingProperty& typeList = out[kTypesMember];
  for (const BindingTypeDescriptor* type : SortedByName(types)) {
    if (format == BindingHelpFormat::Full) {
      AppendRecord(typeList, TypeHelp(*type), type->owner);
    } else if (format == BindingHelpFormat::Epytext) {
      std::string text;
      if (type->isEnum != 0) {
        RenderEpytextEnum(text, *type);
      } else {
        RenderEpytextStruct(text, *type);
      }
      typeList[type->name].SetString(std::move(text));
    }
  }
  BindingProperty& eventList = out[kEventsMember];
  for (const BindingEventInfo* event : SortedByName(events)) {
    if (format == BindingHelpFormat::Full) {
      // The event's record is converted with the registry that owns its payload type, or with null
      // when it has none.
      AppendRecord(eventList, EventHelp(*event),
                   event->type != nullptr ? event->type->owner : nullptr);
    } else if (format == BindingHelpFormat::Epytext) {
      std::string text;
      RenderEpytextEvent(text, *event);
      eventList[event->name].SetString(std::move(text));
    }
  }
}

}  // namespace vek
