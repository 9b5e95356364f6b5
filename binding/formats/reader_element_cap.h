// The readers' bound on the elements of one collection: a collection that would hold more
// makes the read fail, so none grows to the size at which BindingProperty throws. The forms
// below read as JsonToProperty, ParseMessagePack and YamlToProperty do, with elementCap (at
// most kMaxReaderElements) in place of the bound, so that tests reach it with small inputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

inline constexpr uint32_t kMaxReaderElements = BindingProperty::kMaxElements;

BindingResult JsonToPropertyWithElementCap(const char* text, uint32_t elementCap);
void ParseMessagePackWithElementCap(BindingResult& out, uint32_t* consumed, const uint8_t* data,
                                    uint32_t size, uint32_t elementCap);
void YamlToPropertyWithElementCap(BindingResult& out, std::string_view text,
                                  uint32_t elementCap);

}  // namespace vek
