/*
 * Turns failures that arrive as message text into failures recorded on a BindingResult, for
 * members written whole and for readers that name the field.
 */
#include "binding/member_converter.h"

#include "binding/binding_result.h"
#include "binding/member_converters.h"
#include "format_log/format.h"

namespace vek {

void MemberConverter::ToBinding(BindingResult& out, const void* member,
                                const BindingTypeDescriptor* nested,
                                BindingRegistry* registry) const {
  std::string error;
  if (!WriteTo(out, error, member, nested, registry)) out.SetError(error);
}

void RecordFieldFailure(BindingResult& sink, const char* message, const char* fieldName) {
  // A null field name is formatted as an empty one.
  sink.SetError(Format(message, fieldName != nullptr ? fieldName : ""));
}

}  // namespace vek
