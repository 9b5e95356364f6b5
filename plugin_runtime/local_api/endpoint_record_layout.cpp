// Compile-time checks of the endpoint-table records: on x86 every size and offset is the
// host's; on x86-64 the same fields follow each other byte-packed with 8-byte pointers.
#include <cstddef>

#include "plugin_runtime/local_api/endpoint_records.h"
#include "plugin_runtime/record_layout.h"

namespace vek {
namespace {

using record_layout::Pick;

// Pick takes the x86 value first and the x86-64 value second. Four pointers, two 32-bit words and
// one byte give 16 + 8 + 1 = 25 and 32 + 8 + 1 = 41. Without packing the record would be padded to
// 28 and 48, and a host stepping by the packed size would misread every element after the first.
static_assert(sizeof(ArgumentDescriptor) == Pick<25, 41>());
// The size alone would not notice two fields of equal width changing places; the offset of each
// named field does.
static_assert(offsetof(ArgumentDescriptor, name) == Pick<4, 8>());
static_assert(offsetof(ArgumentDescriptor, description) == Pick<8, 16>());
static_assert(offsetof(ArgumentDescriptor, kind) == Pick<12, 24>());
static_assert(offsetof(ArgumentDescriptor, elementKind) == Pick<16, 28>());
static_assert(offsetof(ArgumentDescriptor, typeName) == Pick<20, 32>());
static_assert(offsetof(ArgumentDescriptor, optional) == Pick<24, 40>());

// Ten pointers, five 32-bit words and one byte: 40 + 20 + 1 = 61 and 80 + 20 + 1 = 101.
static_assert(sizeof(FunctionDescriptor) == Pick<61, 101>());
static_assert(offsetof(FunctionDescriptor, reserved) == Pick<4, 8>());
// On x86-64 this pointer directly follows the 4-byte reserved word at 8, so it sits at 12; natural
// alignment would move it to 16.
static_assert(offsetof(FunctionDescriptor, context) == Pick<8, 12>());
static_assert(offsetof(FunctionDescriptor, name) == Pick<12, 20>());
static_assert(offsetof(FunctionDescriptor, nameSpace) == Pick<16, 28>());
static_assert(offsetof(FunctionDescriptor, arguments) == Pick<20, 36>());
static_assert(offsetof(FunctionDescriptor, argumentCount) == Pick<24, 44>());
static_assert(offsetof(FunctionDescriptor, resultKind) == Pick<28, 48>());
static_assert(offsetof(FunctionDescriptor, resultElementKind) == Pick<32, 52>());
static_assert(offsetof(FunctionDescriptor, resultTypeName) == Pick<36, 56>());
static_assert(offsetof(FunctionDescriptor, description) == Pick<40, 64>());
static_assert(offsetof(FunctionDescriptor, help) == Pick<44, 72>());
static_assert(offsetof(FunctionDescriptor, threadSafe) == Pick<48, 80>());
// The single threadSafe byte pushes every later field to an odd offset: 48 + 1 = 49 and 80 + 1 =
// 81.
static_assert(offsetof(FunctionDescriptor, asyncResultTypeName) == Pick<49, 81>());
static_assert(offsetof(FunctionDescriptor, tags) == Pick<53, 89>());
static_assert(offsetof(FunctionDescriptor, tagCount) == Pick<57, 97>());

// The head of an endpoint record is a copy of its function's descriptor.
#define VEK_SAME_OFFSET(field) \
  static_assert(offsetof(EndpointRecord, field) == offsetof(FunctionDescriptor, field))
// BuildEndpointRecords copies a whole FunctionDescriptor over the start of an EndpointRecord with
// memcpy, so a field that moved in only one of the two would end up in the wrong member. A field
// added to the head has to go into both structures, and into this list.
VEK_SAME_OFFSET(next);
VEK_SAME_OFFSET(reserved);
VEK_SAME_OFFSET(context);
VEK_SAME_OFFSET(name);
VEK_SAME_OFFSET(nameSpace);
VEK_SAME_OFFSET(arguments);
VEK_SAME_OFFSET(argumentCount);
VEK_SAME_OFFSET(resultKind);
VEK_SAME_OFFSET(resultElementKind);
VEK_SAME_OFFSET(resultTypeName);
VEK_SAME_OFFSET(description);
VEK_SAME_OFFSET(help);
VEK_SAME_OFFSET(threadSafe);
VEK_SAME_OFFSET(asyncResultTypeName);
VEK_SAME_OFFSET(tags);
VEK_SAME_OFFSET(tagCount);
#undef VEK_SAME_OFFSET

// Behind the head come five pointers, two words and one byte: 61 + 20 + 8 + 1 = 90 and 101 + 40 +
// 8 + 1 = 150.
static_assert(sizeof(EndpointRecord) == Pick<90, 150>());
// The copied head must end exactly where endpoint begins; a longer descriptor would overwrite the
// fields that follow.
static_assert(offsetof(EndpointRecord, endpoint) == sizeof(FunctionDescriptor));
static_assert(offsetof(EndpointRecord, endpoint) == Pick<61, 101>());
static_assert(offsetof(EndpointRecord, locations) == Pick<65, 109>());
static_assert(offsetof(EndpointRecord, path) == Pick<69, 117>());
static_assert(offsetof(EndpointRecord, method) == Pick<73, 125>());
static_assert(offsetof(EndpointRecord, routeFlag) == Pick<77, 129>());
static_assert(offsetof(EndpointRecord, stringLists) == Pick<78, 130>());
static_assert(offsetof(EndpointRecord, stringListCount) == Pick<82, 138>());
static_assert(offsetof(EndpointRecord, customMethod) == Pick<86, 142>());

// Packing leaves out the trailing padding of x86-64: 8 + 4 = 12 rather than 16.
static_assert(sizeof(LocationDescriptor) == Pick<8, 12>());
static_assert(offsetof(LocationDescriptor, location) == Pick<4, 8>());

static_assert(sizeof(StringListDescriptor) == Pick<12, 20>());
static_assert(offsetof(StringListDescriptor, texts) == Pick<4, 8>());
static_assert(offsetof(StringListDescriptor, count) == Pick<8, 16>());

// Seven pointers and three words: 28 + 12 = 40 and 56 + 12 = 68.
static_assert(sizeof(TypeDescriptor) == Pick<40, 68>());
static_assert(offsetof(TypeDescriptor, name) == Pick<4, 8>());
static_assert(offsetof(TypeDescriptor, nameSpace) == Pick<8, 16>());
static_assert(offsetof(TypeDescriptor, size) == Pick<12, 24>());
static_assert(offsetof(TypeDescriptor, description) == Pick<16, 28>());
static_assert(offsetof(TypeDescriptor, tags) == Pick<20, 36>());
static_assert(offsetof(TypeDescriptor, tagCount) == Pick<24, 44>());
static_assert(offsetof(TypeDescriptor, fields) == Pick<28, 48>());
static_assert(offsetof(TypeDescriptor, enumValues) == Pick<32, 56>());
static_assert(offsetof(TypeDescriptor, count) == Pick<36, 64>());

// Four pointers, three words and one byte: 16 + 12 + 1 = 29 and 32 + 12 + 1 = 45.
static_assert(sizeof(FieldDescriptor) == Pick<29, 45>());
static_assert(offsetof(FieldDescriptor, name) == Pick<4, 8>());
static_assert(offsetof(FieldDescriptor, description) == Pick<8, 16>());
static_assert(offsetof(FieldDescriptor, offset) == Pick<12, 24>());
static_assert(offsetof(FieldDescriptor, kind) == Pick<16, 28>());
static_assert(offsetof(FieldDescriptor, elementKind) == Pick<20, 32>());
static_assert(offsetof(FieldDescriptor, typeName) == Pick<24, 36>());
static_assert(offsetof(FieldDescriptor, optional) == Pick<28, 44>());

static_assert(sizeof(EnumValueDescriptor) == Pick<16, 28>());
static_assert(offsetof(EnumValueDescriptor, name) == Pick<4, 8>());
static_assert(offsetof(EnumValueDescriptor, description) == Pick<8, 16>());
static_assert(offsetof(EnumValueDescriptor, value) == Pick<12, 24>());

// Six pointers and one word: 24 + 4 = 28 and 48 + 4 = 52, where natural alignment would give 56 on
// x86-64.
static_assert(sizeof(EventDescriptor) == Pick<28, 52>());
static_assert(offsetof(EventDescriptor, name) == Pick<4, 8>());
static_assert(offsetof(EventDescriptor, nameSpace) == Pick<8, 16>());
static_assert(offsetof(EventDescriptor, typeName) == Pick<12, 24>());
static_assert(offsetof(EventDescriptor, description) == Pick<16, 32>());
static_assert(offsetof(EventDescriptor, tags) == Pick<20, 40>());
static_assert(offsetof(EventDescriptor, tagCount) == Pick<24, 48>());

}  // namespace
}  // namespace vek
