// Moving values across the boundary the way the host does. Values the host makes for the plugin
// (event payloads, request results, endpoint arguments) come from the C runtime's allocator,
// never from the plugin's, and only the host frees them. Values the plugin hands over are
// copied into DevValue trees; a malformed value is copied as far as it is sound and the
// problem reported, never trusted further.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dev_value.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// Trees nested deeper than this are cut off: deeper copies would exhaust the stack.
inline constexpr uint32_t kMaxHostValueDepth = 1000;

// A NUL-terminated copy that FreeHostText releases.
char* MakeHostText(std::string_view text);
void FreeHostText(char* text);

// Owned strings and blobs, arrays and maps with owned keys.
HostValue MakeHostValue(const DevValue& value);
// Frees a value made by MakeHostValue and leaves it nil, all bytes zero.
void FreeHostMadeValue(HostValue* value);

// The plugin's value as the host keeps it. On the first problem (an unknown kind, a null
// pointer with a non-zero length, nesting beyond kMaxHostValueDepth) *fault gets its
// description and the offending part becomes nil.
DevValue CopyFromHostValue(const HostValue& value, std::string* fault);

// Map entries are byte-packed, so their values may sit at any address.
HostValue LoadMapEntryValue(const HostMapEntry* entry);
void StoreMapEntryValue(HostMapEntry* entry, const HostValue& value);

}  // namespace vek
