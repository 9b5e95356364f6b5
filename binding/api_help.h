// The registry's description of itself: every function, type and event with names,
// namespaces, descriptions, tags, arguments, fields and type names, as one binding value. The
// native format gives the builtin help records; the epytext format gives one documentation
// text per entry (epytext_help.h). Entries appear sorted by name in either format.
#pragma once

#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/builtin_types.h"
#include "binding/static_type.h"

namespace vek {

// Fills the members "functions", "types" and "events" of out (each created, and left empty
// when its list is). Full gives collections of help records, each converted with the record's
// declared type in the entry's own registry (an element stays empty when that registry does
// not know it); Epytext gives structures of texts keyed by entry name; any other format adds
// no entries.
void BuildApiHelp(BindingProperty& out, const std::vector<BindingFunctionInfo*>& functions,
                  const std::vector<BindingTypeDescriptor*>& types,
                  const std::vector<BindingEventInfo*>& events, BindingHelpFormat format);

// "vector" or "map" with the element's type text; a structure's or enumeration's registered
// name ("struct" or "enum" without a descriptor); else the kind's name.
BindingFullTypeIdentifier BuildTypeIdentifier(const TypeRef& type);

}  // namespace vek
