// The registry's entries as epytext documentation texts: a function's description, help,
// parameters, return type and flags; a structure's fields; an enumeration's values; an event's
// description. Every line ends with "\r\n", a block of prose with "\r\n\r\n".
#pragma once

#include <string>

#include "binding/binding_registry.h"
#include "binding/static_type.h"

namespace vek {

// "bool" ... "double", "string", "object", "bytearray", "list[<element>]", "L{<name>}",
// "callback", "dict[<element>]"; "" for any other kind.
std::string EpytextTypeName(const TypeRef& type);

// The text up to its first zero byte, with a leading '-' written "E{-}" and every brace
// written "E{lb}" or "E{rb}".
std::string EpytextEscape(const char* text);
std::string EpytextEscape(const std::string& text);

// Each appends its entry's lines to out.
void RenderEpytextArgument(std::string& out, const BindingArgumentInfo& argument);
void RenderEpytextFunction(std::string& out, const BindingFunctionInfo& function);
void RenderEpytextStruct(std::string& out, const BindingTypeDescriptor& type);
void RenderEpytextEnum(std::string& out, const BindingTypeDescriptor& type);
void RenderEpytextEvent(std::string& out, const BindingEventInfo& event);

}  // namespace vek
