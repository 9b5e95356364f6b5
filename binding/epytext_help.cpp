/*
 * Turns registry entries into epytext by appending to a string the caller owns, so one string can
 * gather many entries. Each renderer puts the prose first through AppendDescription, which escapes
 * it, and then writes one "@" line per fact. Types in those lines come from EpytextTypeName, which
 * unwraps containers before it asks ScalarEpytextName. No state is kept between calls, so the
 * order of the appends alone decides the layout.
 */
#include "binding/epytext_help.h"

#include <algorithm>
#include <vector>

#include "format_log/format.h"

namespace vek {
namespace {

constexpr char kLineEnd[] = "\r\n";
// The second line break leaves a blank line, which ends an epytext paragraph: a function's
// description and help stay two paragraphs.
constexpr char kBlockEnd[] = "\r\n\r\n";

// Blob has its own spelling here, while the other listed kinds share TypeKindName's. Containers,
// enums and structures are handled by EpytextTypeName before it gets here.
const char* ScalarEpytextName(BindingTypeKind kind) {
  switch (kind) {
    case BindingTypeKind::Blob:
      return "bytearray";
    case BindingTypeKind::Bool:
    case BindingTypeKind::Int8:
    case BindingTypeKind::UInt8:
    case BindingTypeKind::Int16:
    case BindingTypeKind::UInt16:
    case BindingTypeKind::Int32:
    case BindingTypeKind::UInt32:
    case BindingTypeKind::Int64:
    case BindingTypeKind::UInt64:
    case BindingTypeKind::Float:
    case BindingTypeKind::Double:
    case BindingTypeKind::String:
    case BindingTypeKind::Object:
    case BindingTypeKind::Callback:
      return TypeKindName(kind);
    default:
      return "";
  }
}

void AppendDescription(std::string& out, const std::string& description) {
  // Without this test an empty text would still add a blank block.
  if (description.empty()) return;
  out += EpytextEscape(description);
  out += kBlockEnd;
}

void AppendTags(std::string& out, const std::vector<std::string>& tags) {
  if (tags.empty()) return;
  out += "@tags: ";
  for (size_t i = 0; i < tags.size(); ++i) {
    // The comma goes before every tag but the first, so "a" and "b" give "@tags: a,b" with none
    // trailing.
    if (i > 0) out += ',';
    out += tags[i];
  }
  out += kLineEnd;
}

}  // namespace

std::string EpytextTypeName(const TypeRef& type) {
  switch (type.kind) {
    case BindingTypeKind::Vector:
      // The element kind becomes the kind of a new TypeRef, and the descriptor goes along so that
      // a list of structures can still name its type: "list[L{Name}]". The new element kind is
      // None, so the recursion ends after one level and a vector whose elements are vectors reads
      // "list[list[]]".
      return Format("list[%1]", EpytextTypeName(TypeRef{type.elementKind, BindingTypeKind::None,
                                                        type.descriptor}));
    case BindingTypeKind::Map:
      return Format("dict[%1]", EpytextTypeName(TypeRef{type.elementKind, BindingTypeKind::None,
                                                        type.descriptor}));
    case BindingTypeKind::Enum:
    case BindingTypeKind::Struct:
      // A missing descriptor gives "L{}" instead of a null dereference.
      return Format("L{%1}", type.descriptor != nullptr ? type.descriptor->name : std::string());
    default:
      return ScalarEpytextName(type.kind);
  }
}

std::string EpytextEscape(const char* text) {
  std::string escaped;
  if (text == nullptr) return escaped;
  for (const char* at = text; *at != '\0'; ++at) {
    // A dash that opens a text would be read as a list bullet; later dashes are plain text. One
    // pass over the input means that the braces of the escapes are not escaped again: "-{a}"
    // becomes "E{-}E{lb}aE{rb}".
    if (*at == '-' && at == text) {
      escaped += "E{-}";
    } else if (*at == '{') {
      escaped += "E{lb}";
    } else if (*at == '}') {
      escaped += "E{rb}";
    } else {
      escaped += *at;
    }
  }
  return escaped;
}

std::string EpytextEscape(const std::string& text) {
  return EpytextEscape(text.c_str());
}

void RenderEpytextArgument(std::string& out, const BindingArgumentInfo& argument) {
  // An argument without a description gets its "@type" line alone.
  if (!argument.description.empty()) {
    out += "@param " + argument.name + ": ";
    if (argument.optional != 0) out += "(optional) ";
    out += EpytextEscape(argument.description);
    out += kLineEnd;
  }
  out += "@type " + argument.name + ": " + EpytextTypeName(argument.type) + kLineEnd;
}

void RenderEpytextFunction(std::string& out, const BindingFunctionInfo& function) {
  AppendDescription(out, function.description);
  AppendDescription(out, function.help);
  for (const BindingArgumentInfo& argument : function.arguments) {
    RenderEpytextArgument(out, argument);
  }
  if (function.returnType.IsSet()) {
    out += "@rtype: " + EpytextTypeName(function.returnType) + kLineEnd;
  }
  AppendTags(out, function.tags);
  if (function.threadSafe != 0) out += "@threadsafe: true\r\n";
  if (function.async != 0) out += "@async: " + EpytextTypeName(function.returnType) + kLineEnd;
}

void RenderEpytextStruct(std::string& out, const BindingTypeDescriptor& type) {
  AppendDescription(out, type.description);
  for (const BindingFieldInfo& field : type.fields) {
    out += "@ivar " + field.name + ": " + field.description + kLineEnd;
    out += "@type " + field.name + ": " + EpytextTypeName(field.type) + kLineEnd;
  }
  AppendTags(out, type.tags);
}

void RenderEpytextEnum(std::string& out, const BindingTypeDescriptor& type) {
  AppendDescription(out, type.description);
  std::vector<const BindingEnumValue*> byValue;
  // The loop binds by reference, so these pointers lead to the registry's own enumerators and stay
  // valid while type is unchanged.
  for (const auto& [name, enumerator] : type.enumerators) byValue.push_back(&enumerator);
  // Values are listed in ascending order, and the stable sort keeps names that share a value in
  // the order the table gave them: A=2, B=1, C=2 visited in that order come out as B, A, C.
  std::stable_sort(
      byValue.begin(), byValue.end(),
      [](const BindingEnumValue* a, const BindingEnumValue* b) { return a->value < b->value; });
  for (const BindingEnumValue* enumerator : byValue) {
    out += Format("@cvar %1: (%2)", enumerator->name, enumerator->value);
    if (!enumerator->description.empty()) out += " " + enumerator->description;
    out += kLineEnd;
  }
  AppendTags(out, type.tags);
  out += Format("@size: %1", type.size) + kLineEnd;
}

void RenderEpytextEvent(std::string& out, const BindingEventInfo& event) {
  AppendDescription(out, event.description);
  AppendTags(out, event.tags);
}

}  // namespace vek
