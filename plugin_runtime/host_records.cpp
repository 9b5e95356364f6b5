/*
 * Manages the memory behind host values and responses. FreeHostValue walks a value tree and frees
 * what it owns; the setters call it before storing, and ResetHostResponse uses it for the result.
 * A value must therefore be zeroed or hold a valid kind before its first setter, which the
 * zero-filled arrays from the allocators guarantee for their elements. Because map entries are
 * packed, their values travel through LoadEntryValue and StoreEntryValue.
 */
#include "plugin_runtime/host_records.h"

#include <cstring>

#include "format_log/allocator_hooks.h"

namespace vek {

// Must stay a NUL: with any other first byte ResetHostResponse would hand this static storage to
// HookedFree.
char kStaticEmptyContentType[1] = {'\0'};

void FreeHostValue(HostValue* value) {
  switch (value->kind) {
    case kHostValueOwnedString:
      HookedFree(const_cast<char*>(value->payload.string.text));
      break;
    case kHostValueOwnedBlob:
      HookedFree(const_cast<void*>(value->payload.blob.bytes));
      break;
    case kHostValueArray: {
      HostValue* elements = value->payload.array.elements;
      // Children go first, since they live inside the block freed below. A null array counts as
      // empty whatever its count says.
      for (uint32_t i = 0; elements != nullptr && i < value->payload.array.count; ++i) {
        FreeHostValue(&elements[i]);
      }
      HookedFree(elements);
      break;
    }
    case kHostValueMap: {
      HostMapEntry* entries = value->payload.map.entries;
      for (uint32_t i = 0; entries != nullptr && i < value->payload.map.count; ++i) {
        HostMapEntry& entry = entries[i];
        if (entry.ownsKey != 0) HookedFree(entry.key);
        HostValue member = LoadEntryValue(entry);
        FreeHostValue(&member);
        StoreEntryValue(entry, member);
      }
      HookedFree(entries);
      break;
    }
    default:  // scalars and borrowed kinds own nothing
      break;
  }
  // Kind zero is nil, so freeing the same value again finds nothing to release.
  memset(value, 0, sizeof *value);
}

void HostValueSetBool(HostValue* value, bool boolean) {
  FreeHostValue(value);
  value->kind = kHostValueBool;
  value->payload.boolean = boolean ? 1 : 0;
}

void HostValueSetInt64(HostValue* value, int64_t number) {
  FreeHostValue(value);
  value->kind = kHostValueSigned;
  value->payload.signedValue = number;
}

void HostValueSetUInt64(HostValue* value, uint64_t number) {
  FreeHostValue(value);
  value->kind = kHostValueUnsigned;
  value->payload.unsignedValue = number;
}

void HostValueSetDouble(HostValue* value, double number) {
  FreeHostValue(value);
  value->kind = kHostValueFloat;
  value->payload.floatValue = number;
}

void HostValueSetString(HostValue* value, const char* text) {
  FreeHostValue(value);
  // The old value is already gone, so text must not point into it. If the copy fails, the value
  // stays nil.
  char* copy = HookedStrdup(text != nullptr ? text : "");
  if (copy == nullptr) return;
  value->kind = kHostValueOwnedString;
  value->payload.string.text = copy;
  value->payload.string.length = static_cast<uint32_t>(strlen(copy));
}

void HostValueSetBlob(HostValue* value, const void* bytes, uint32_t size) {
  FreeHostValue(value);
  // At least one byte, so an empty blob still owns a block and is told apart from none.
  void* copy = HookedMalloc(size != 0 ? size : 1);
  if (copy == nullptr) return;
  if (size != 0) memcpy(copy, bytes, size);
  value->kind = kHostValueOwnedBlob;
  value->payload.blob.bytes = copy;
  value->payload.blob.size = size;
}

void HostValueSetArray(HostValue* value, HostValue* elements, uint32_t count) {
  // The array passed in must not be the one already held, which is freed here.
  FreeHostValue(value);
  value->kind = kHostValueArray;
  value->payload.array.elements = elements;
  value->payload.array.count = count;
}

void HostValueSetMap(HostValue* value, HostMapEntry* entries, uint32_t count) {
  FreeHostValue(value);
  value->kind = kHostValueMap;
  value->payload.map.entries = entries;
  value->payload.map.count = count;
}

namespace {

void* AllocateZeroed(size_t elementSize, uint32_t count) {
  // A count of zero still asks for one element, so null means failure rather than an empty array.
  const size_t bytes = elementSize * (count != 0 ? count : 1);
  void* block = HookedMalloc(bytes);
  if (block != nullptr) memset(block, 0, bytes);
  return block;
}

}  // namespace

HostValue* AllocateHostValues(uint32_t count) {
  return static_cast<HostValue*>(AllocateZeroed(sizeof(HostValue), count));
}

HostMapEntry* AllocateHostMapEntries(uint32_t count) {
  return static_cast<HostMapEntry*>(AllocateZeroed(sizeof(HostMapEntry), count));
}

// The bytewise copy shares its pointers with the entry, so just one of the two may be freed.
HostValue LoadEntryValue(const HostMapEntry& entry) {
  HostValue value;
  memcpy(&value, reinterpret_cast<const char*>(&entry) + offsetof(HostMapEntry, value),
         sizeof value);
  return value;
}

void StoreEntryValue(HostMapEntry& entry, const HostValue& value) {
  memcpy(reinterpret_cast<char*>(&entry) + offsetof(HostMapEntry, value), &value, sizeof value);
}

void ResetHostResponse(HostResponse* response) {
  HostValue result;
  memcpy(&result, response, sizeof result);
  FreeHostValue(&result);
  if (response->ownsError != 0) HookedFree(response->error);
  char* contentType = response->contentType;
  if (contentType != nullptr && contentType[0] != '\0') HookedFree(contentType);
  HostHeader* headers = response->headers;
  for (uint32_t i = 0; headers != nullptr && i < response->headerCount; ++i) {
    HookedFree(headers[i].name);
    HookedFree(headers[i].value);
  }
  HookedFree(headers);
  // This also clears streamRelease and streamContext; a caller that still has to release the
  // stream must save them first.
  memset(static_cast<void*>(response), 0, sizeof *response);
}

}  // namespace vek
