// Reads one YAML document into a binding value, over libyaml's event parser: mappings become
// structures with string keys, sequences collections, and scalars are typed by their tags or,
// when untagged, by their text. Aliases are resolved by copying, within bounds on nesting and
// on the values the copies create. Every failure names the position of the offending node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

// The most values that alias copies may create in one document.
inline constexpr uint32_t kMaxYamlAliasValues = 100000;
// The deepest nesting of flow collections ([...] and {...}; a pair written inside a flow
// sequence counts as one too). libyaml's scanner revisits every open flow level on each token;
// up to this depth that work stays below the rest of reading. Block nesting keeps
// kMaxNestingDepth.
inline constexpr uint32_t kMaxYamlFlowDepth = 32;

// out receives the document's value, or the failure {"error": message}. The whole text is read
// as UTF-8; a text holding two documents fails unless the first is empty.
void YamlToProperty(BindingResult& out, std::string_view text);

// Types one scalar into target. tag is null for an untagged scalar; quoted is true for single-
// and double-quoted scalars. line and column (from 1) are where the scalar starts, for the
// messages that name it. A failure is set on result, which holds target: target is gone then.
void YamlScalarToProperty(BindingResult& result, BindingProperty& target, const char* tag,
                          const char* text, uint32_t length, bool quoted, uint32_t line,
                          uint32_t column);

// Sets target to true or false when text is a true or false word and returns true; otherwise
// returns false and leaves target unchanged.
bool ParseYamlBool(BindingProperty& target, const char* text);

// Formats format with its arguments (line and column last) and sets it as result's failure.
void YamlSetError(BindingResult& result, const char* format, const char* text, uint32_t line,
                  uint32_t column);
void YamlSetError(BindingResult& result, const char* format, const std::string& text, uint32_t line,
                  uint32_t column);
void YamlSetError(BindingResult& result, const char* format, uint32_t line, uint32_t column);

}  // namespace vek
