/*
 * Copies the value into a BindingResult first, so that a failed copy is returned as a Failure
 * before any JSON is written.
 */
#include "plugin_runtime/serialize_binding_property.h"

#include "binding/binding_result.h"
#include "binding/formats/json_writer.h"
#include "binding/native_conversion.h"
#include "binding/static_type.h"

namespace vek {

MaybeType<Failure, std::string> SerializeBindingProperty(const BindingProperty& value,
                                                         BindingRegistry* registry,
                                                         uint32_t jsonFormat) {
  BindingResult copy;
  CopyObjectToBinding(copy, value);
  if (!copy.Ok()) {
    return MakeFailure(kSerializationFailureTemplate, NamedStaticTypeOf<BindingProperty>()->name);
  }
  // Any format other than kJsonCompact, not just kJsonPretty, passes the line feed and so selects
  // the pretty form.
  return PropertyToJson(copy, registry, jsonFormat == kJsonCompact ? nullptr : "\n");
}

}  // namespace vek
