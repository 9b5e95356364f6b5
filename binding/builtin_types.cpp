/*
 * Fills a registry with the structures and enumerations the binding layer itself uses, and with
 * the one event built on them. RegisterBuiltins drives it: the types are declared first, help
 * records before async and callback records, and then the event is attached to its data structure
 * by a lookup in the same registry. The functions keep no state of their own; everything they
 * declare ends up in the registry passed in.
 */
#include "binding/builtin_types.h"

#include "binding/binding_registry.h"
#include "binding/type_declaration.h"

namespace vek {
namespace {

constexpr char kHelpTag[] = "help";
constexpr char kAsyncTag[] = "async";
// Used by the three records that have an asyncToken member, so its description reads the same in
// each.
constexpr char kAsyncTokenDescription[] = "Asynchronous operation token";
constexpr char kEventDataDescription[] = "Event data";

// Records without an identity of their own are found by name only.
const StaticType* NoType() {
  // Each declaration that passes this gets the record of void, so an id cannot tell these types
  // apart.
  return StaticTypeOf<void>();
}

}  // namespace

void RegisterHelpTypes(BindingRegistry& registry) {
  // The enumerators start at 1, so a zeroed value matches neither: HasEnumValue(0) is false for
  // this type.
  DeclareEnumeration<BindingHelpFormat>(registry, "BindingHelpFormat", NoType())
      .Description("Help format for binding functions and types.")
      .Tags({kBuiltinTag, kHelpTag})
      .Value("Full", BindingHelpFormat::Full, "Native help format")
      .Value("Epytext", BindingHelpFormat::Epytext, "Python epytext format");

  using TypeIdHelp = BindingFullTypeIdentifier;
  // Comes before the other structures because the argument, function, field and event records hold
  // it as a member.
  DeclareStructure<TypeIdHelp>(registry, "BindingFullTypeIdentifier")
      .Description("Describes the type of a value.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("type", &TypeIdHelp::type)
      .Field("elementType", &TypeIdHelp::elementType);

  using ArgumentHelp = BindingFullArgumentHelp;
  // The text is the name callers see, while the member pointer selects the native member. The two
  // must be kept paired by hand: name and description are both strings, so swapping their pointers
  // would still compile.
  DeclareStructure<ArgumentHelp>(registry, "BindingFullArgumentHelp")
      .Description("Describes a function parameter.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &ArgumentHelp::name)
      .Field("description", &ArgumentHelp::description)
      .Field("type", &ArgumentHelp::type)
      .Field("optional", &ArgumentHelp::optional);

  using FunctionHelp = BindingFullFunctionHelp;
  // Holds a list of argument records but a single type identifier for the result. Here async is a
  // text, unlike the byte flag of the same name in BindingFunctionInfo, so the two cannot be
  // copied across directly.
  DeclareStructure<FunctionHelp>(registry, "BindingFullFunctionHelp")
      .Description("Describes a function.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &FunctionHelp::name)
      .Field("nameSpace", &FunctionHelp::nameSpace)
      .Field("arguments", &FunctionHelp::arguments)
      .Field("returns", &FunctionHelp::returns)
      .Field("description", &FunctionHelp::description)
      .Field("help", &FunctionHelp::help)
      .Field("threadSafe", &FunctionHelp::threadSafe)
      .Field("async", &FunctionHelp::async)
      .Field("tags", &FunctionHelp::tags);

  using EnumValueHelp = BindingFullEnumValueHelp;
  DeclareStructure<EnumValueHelp>(registry, "BindingFullEnumValueHelp")
      .Description("Describes an enumerator.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &EnumValueHelp::name)
      .Field("description", &EnumValueHelp::description)
      .Field("value", &EnumValueHelp::value);

  using FieldHelp = BindingFullFieldHelp;
  // Has an offset where the otherwise similar argument record has none, since a field has a place
  // in its native record.
  DeclareStructure<FieldHelp>(registry, "BindingFullFieldHelp")
      .Description("Describes a member of a struct.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &FieldHelp::name)
      .Field("description", &FieldHelp::description)
      .Field("offset", &FieldHelp::offset)
      .Field("type", &FieldHelp::type)
      .Field("optional", &FieldHelp::optional);

  using TypeHelp = BindingFullTypeHelp;
  // Serves both kinds of type: fields lists a structure's members and values an enumeration's
  // enumerators. It has to follow the two records those lists are made of.
  DeclareStructure<TypeHelp>(registry, "BindingFullTypeHelp")
      .Description("Describes a struct or enum type.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &TypeHelp::name)
      .Field("nameSpace", &TypeHelp::nameSpace)
      .Field("size", &TypeHelp::size)
      .Field("description", &TypeHelp::description)
      .Field("tags", &TypeHelp::tags)
      .Field("fields", &TypeHelp::fields)
      .Field("values", &TypeHelp::values);

  using EventHelp = BindingFullEventHelp;
  // Identifies the event's data structure through a type identifier and does not embed that
  // structure's own help.
  DeclareStructure<EventHelp>(registry, "BindingFullEventHelp")
      .Description("Describes an event.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("name", &EventHelp::name)
      .Field("nameSpace", &EventHelp::nameSpace)
      .Field("type", &EventHelp::type)
      .Field("description", &EventHelp::description)
      .Field("tags", &EventHelp::tags);

  using ApiHelp = BindingFullApiHelp;
  // The root of the help records, declared last because its three lists hold the function, type
  // and event records above. No other help record holds it.
  DeclareStructure<ApiHelp>(registry, "BindingFullApiHelp", NoType())
      .Description("Describes the exposed native API.")
      .Tags({kBuiltinTag, kHelpTag})
      .Field("functions", &ApiHelp::functions)
      .Field("types", &ApiHelp::types)
      .Field("events", &ApiHelp::events);
}

void RegisterBuiltinTypes(BindingRegistry& registry) {
  RegisterHelpTypes(registry);

  // A zeroed state reads as None, which is described as invalid. Cancelling (2) says only that a
  // cancel was requested; Cancelled (3) is the separate outcome.
  DeclareEnumeration<BindingAsyncState>(registry, "BindingAsyncState", NoType())
      .Description("Possible states of an asynchronous operation.")
      .Tags({kBuiltinTag, kAsyncTag})
      .Value("None", BindingAsyncState::None, "Invalid state")
      .Value("Running", BindingAsyncState::Running, "The operation is in flight")
      .Value("Cancelling", BindingAsyncState::Cancelling,
             "A request to cancel the operation has been made")
      .Value("Cancelled", BindingAsyncState::Cancelled, "The operation was cancelled")
      .Value("Succeeded", BindingAsyncState::Succeeded, "The operation completed successfully")
      .Value("Failed", BindingAsyncState::Failed, "The operation encountered an error");

  DeclareStructure<BindingGenericEvent>(registry, "BindingGenericEvent", NoType())
      .Description("Represents generic data for an event.")
      .Tags({kBuiltinTag})
      .Field("data", &BindingGenericEvent::data, kEventDataDescription);

  // RegisterBuiltins looks this structure up by its registered name, so a change to the text here
  // must be made there too.
  DeclareStructure<BindingCallbackEvent>(registry, "BindingCallbackEvent")
      .Description("Represents the parameters of a call to a provided callback.")
      .Tags({kBuiltinTag})
      .Field("id", &BindingCallbackEvent::id, "ID of the callback being invoked")
      .Field("parameters", &BindingCallbackEvent::parameters, "Callback parameters");

  DeclareStructure<BindingGenericAsyncEvent>(registry, "BindingGenericAsyncEvent", NoType())
      .Description("Represents generic data for an asynchronous event.")
      .Tags({kBuiltinTag, kAsyncTag})
      .Field("asyncToken", &BindingGenericAsyncEvent::asyncToken, kAsyncTokenDescription)
      .Field("data", &BindingGenericAsyncEvent::data, kEventDataDescription);

  // The error is plain text, whereas the generic async record carries a binding value as its data.
  DeclareStructure<BindingAsyncFailureEvent>(registry, "BindingAsyncFailureEvent", NoType())
      .Description("Represents a failed asynchronous operation.")
      .Tags({kBuiltinTag, kAsyncTag})
      .Field("asyncToken", &BindingAsyncFailureEvent::asyncToken, kAsyncTokenDescription)
      .Field("error", &BindingAsyncFailureEvent::error, "Error message");

  DeclareStructure<BindingAsyncCancelEvent>(registry, "BindingAsyncCancelEvent", NoType())
      .Description("Represents a cancelled asynchronous operation.")
      .Tags({kBuiltinTag, kAsyncTag})
      .Field("asyncToken", &BindingAsyncCancelEvent::asyncToken, kAsyncTokenDescription);
}

// The types must come first, because the event needs the descriptor of a structure declared among
// them.
void RegisterBuiltins(BindingRegistry& registry) {
  RegisterBuiltinTypes(registry);
  BindingTypeDescriptor* callbackEvent = registry.FindTypeByName("BindingCallbackEvent");
  // Initialise tears the registry down beforehand, so on that path the event is newly made and
  // takes the description and tag below.
  BindingEventBuilder event = GetOrCreateEvent(registry, kOnCallbackEvent, callbackEvent);
  event.SetDescription("Fired when a callback is invoked.");
  event.AddTag(kBuiltinTag);
}

}  // namespace vek
