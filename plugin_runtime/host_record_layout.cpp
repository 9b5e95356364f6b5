// Compile-time checks of the host record layouts: the x86 build must match the host byte for
// byte; the x86-64 build keeps the same field order with 8-byte pointers and no padding.
#include <cstddef>

#include "plugin_runtime/host_records.h"
#include "plugin_runtime/record_layout.h"

namespace vek {
namespace {

using record_layout::Pick;

// In the Pick pairs the first number is for 4-byte pointers, the second for 8-byte ones. A 4-byte
// kind and an 8-byte union make 12; with 8-byte pointers the widest union members are a pointer
// and a count, 12 bytes, so the total is 16. Natural alignment would make that 24.
static_assert(sizeof(HostValue) == Pick<12, 16>());
static_assert(offsetof(HostValue, kind) == 0x00);
static_assert(offsetof(HostValue, payload) == 0x04);
// The length follows the text pointer: 4 + 4 = 0x08, or 4 + 8 = 0x0C. The blob, array and map
// payloads share this pointer-then-count shape.
static_assert(offsetof(HostValue, payload.string.length) == Pick<0x08, 0x0C>());

// Key, value and one flag byte: 4 + 12 + 1 = 17, or 8 + 16 + 1 = 25. Entry 1 of an array thus
// starts at byte 17 on x86, which is why values are copied out of entries.
static_assert(sizeof(HostMapEntry) == Pick<17, 25>());
static_assert(offsetof(HostMapEntry, value) == Pick<0x04, 0x08>());
static_assert(offsetof(HostMapEntry, ownsKey) == Pick<0x10, 0x18>());

static_assert(sizeof(HostValueResult) == Pick<17, 25>());
static_assert(offsetof(HostValueResult, error) == Pick<0x0C, 0x10>());
static_assert(offsetof(HostValueResult, ownsError) == Pick<0x10, 0x18>());

static_assert(sizeof(HostArgument) == Pick<16, 24>());
static_assert(offsetof(HostArgument, value) == Pick<0x04, 0x08>());

static_assert(sizeof(HostHeader) == Pick<8, 16>());

static_assert(sizeof(HostPluginRecord) == Pick<28, 44>());
static_assert(offsetof(HostPluginRecord, apiMinor) == 0x04);
static_assert(offsetof(HostPluginRecord, apiPatch) == 0x08);
// Three 32-bit version numbers come first in both builds, so this offset needs no pair. Natural
// alignment would move the pointer to 0x10 on x86-64.
static_assert(offsetof(HostPluginRecord, callbacks) == 0x0C);
static_assert(offsetof(HostPluginRecord, context) == Pick<0x10, 0x14>());
static_assert(offsetof(HostPluginRecord, shortName) == Pick<0x14, 0x1C>());
static_assert(offsetof(HostPluginRecord, endpointTable) == Pick<0x18, 0x24>());

static_assert(sizeof(PluginCallbacks) == Pick<12, 24>());
static_assert(offsetof(PluginCallbacks, shutdown) == Pick<0x04, 0x08>());
static_assert(offsetof(PluginCallbacks, memoryStats) == Pick<0x08, 0x10>());

static_assert(sizeof(HostApi) == Pick<8, 12>());
static_assert(offsetof(HostApi, hostId) == Pick<0x04, 0x08>());

// Ten function pointers and nothing else. The size alone would not notice two swapped entries,
// which would make the plugin call the wrong host function, so the offsets are checked too.
static_assert(sizeof(HostFunctionTable) == Pick<40, 80>());
static_assert(offsetof(HostFunctionTable, secondEntry) == Pick<0x04, 0x08>());
static_assert(offsetof(HostFunctionTable, sendEvent) == Pick<0x08, 0x10>());
static_assert(offsetof(HostFunctionTable, subscribe) == Pick<0x0C, 0x18>());
static_assert(offsetof(HostFunctionTable, unsubscribe) == Pick<0x10, 0x20>());
static_assert(offsetof(HostFunctionTable, startTimer) == Pick<0x14, 0x28>());
static_assert(offsetof(HostFunctionTable, yield) == Pick<0x18, 0x30>());
static_assert(offsetof(HostFunctionTable, beginWait) == Pick<0x1C, 0x38>());
static_assert(offsetof(HostFunctionTable, endWait) == Pick<0x20, 0x40>());
static_assert(offsetof(HostFunctionTable, log) == Pick<0x24, 0x48>());

// Seven pointers and five 32-bit fields: 28 + 20 = 48, or 56 + 20 = 76.
static_assert(sizeof(HostRequest) == Pick<48, 76>());
static_assert(offsetof(HostRequest, path) == 0x04);
static_assert(offsetof(HostRequest, arguments) == Pick<0x08, 0x0C>());
static_assert(offsetof(HostRequest, argumentCount) == Pick<0x0C, 0x14>());
static_assert(offsetof(HostRequest, endpointContext) == Pick<0x10, 0x18>());
static_assert(offsetof(HostRequest, headers) == Pick<0x14, 0x20>());
static_assert(offsetof(HostRequest, headerCount) == Pick<0x18, 0x28>());
static_assert(offsetof(HostRequest, contentType) == Pick<0x1C, 0x2C>());
static_assert(offsetof(HostRequest, body) == Pick<0x20, 0x34>());
static_assert(offsetof(HostRequest, bodyLength) == Pick<0x24, 0x3C>());
static_assert(offsetof(HostRequest, callerId) == Pick<0x28, 0x40>());
static_assert(offsetof(HostRequest, methodName) == Pick<0x2C, 0x44>());

// From x86 to x86-64 the result grows by 4 bytes and seven pointers by 4 each: 62 + 4 + 28 = 94.
static_assert(sizeof(HostResponse) == Pick<62, 94>());
static_assert(offsetof(HostResponse, error) == Pick<0x0C, 0x10>());
static_assert(offsetof(HostResponse, ownsError) == Pick<0x10, 0x18>());
static_assert(offsetof(HostResponse, resultFlag) == Pick<0x11, 0x19>());
// Two single-byte flags precede this field, so it and the fields after it sit at offsets that are
// not multiples of four.
static_assert(offsetof(HostResponse, bodyKind) == Pick<0x12, 0x1A>());
static_assert(offsetof(HostResponse, status) == Pick<0x16, 0x1E>());
static_assert(offsetof(HostResponse, contentType) == Pick<0x1A, 0x22>());
static_assert(offsetof(HostResponse, headers) == Pick<0x1E, 0x2A>());
static_assert(offsetof(HostResponse, headerCount) == Pick<0x22, 0x32>());
static_assert(offsetof(HostResponse, streamRead) == Pick<0x26, 0x36>());
static_assert(offsetof(HostResponse, streamRelease) == Pick<0x2A, 0x3E>());
static_assert(offsetof(HostResponse, streamSizeHint) == Pick<0x2E, 0x46>());
// The size hint before it is 8 bytes wide in both builds: 0x2E + 8 = 0x36, and 0x46 + 8 = 0x4E.
static_assert(offsetof(HostResponse, streamContext) == Pick<0x36, 0x4E>());
static_assert(offsetof(HostResponse, release) == Pick<0x3A, 0x56>());

static_assert(sizeof(HostEventRecord) == Pick<24, 36>());
static_assert(offsetof(HostEventRecord, payload) == Pick<0x04, 0x08>());
static_assert(offsetof(HostEventRecord, flags) == Pick<0x10, 0x18>());
static_assert(offsetof(HostEventRecord, context) == Pick<0x14, 0x1C>());

// Three pointer-and-count pairs, 8 bytes each on x86 and 12 on x86-64.
static_assert(sizeof(EndpointTable) == Pick<24, 36>());
static_assert(offsetof(EndpointTable, endpointCount) == Pick<0x04, 0x08>());
static_assert(offsetof(EndpointTable, typeDescriptors) == Pick<0x08, 0x0C>());
static_assert(offsetof(EndpointTable, typeCount) == Pick<0x0C, 0x14>());
static_assert(offsetof(EndpointTable, eventDescriptors) == Pick<0x10, 0x18>());
static_assert(offsetof(EndpointTable, eventCount) == Pick<0x14, 0x20>());

}  // namespace
}  // namespace vek
