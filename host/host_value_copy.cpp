/*
 * Converts between HostValue, a tagged union with raw pointers, and the host's DevValue trees.
 * CopyFromHostValue walks a plugin value recursively through CopyAtDepth and takes over nothing:
 * the source keeps its memory. MakeHostValue builds the opposite direction, with a separate block
 * for each text, blob, array and map, and FreeHostMadeValue walks the same shape to release them.
 * The two must stay in step, because the kind and the ownsKey flag alone tell the freeing side
 * what to release. Values inside map entries go through LoadMapEntryValue and StoreMapEntryValue.
 */
#include "host/host_value_copy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vek {

namespace {

// The host is a development tool: running out of memory here ends it loudly.
void* AllocateOrDie(size_t bytes) {
  // At least one byte is requested, because calloc may return null for a size of zero and that
  // would pass for exhausted memory. The zero fill matters too: MakeHostText takes its terminator
  // from it.
  void* block = calloc(1, bytes != 0 ? bytes : 1);
  if (block == nullptr) {
    fprintf(stderr, "vek-dev-host: out of memory (%zu bytes)\n", bytes);
    abort();
  }
  return block;
}

void NoteFault(std::string* fault, const std::string& text) {
  if (fault != nullptr && fault->empty()) *fault = text;
}

// Scalars, strings and blobs return from inside the switch; arrays and maps break out of it to the
// depth check and the recursive part below.
DevValue CopyAtDepth(const HostValue& value, uint32_t depth, std::string* fault) {
  switch (value.kind) {
    case kHostValueNil:
      return DevValue();
    case kHostValueBool:
      return DevValue::Bool(value.payload.boolean != 0);
    case kHostValueSigned:
      return DevValue::Signed(value.payload.signedValue);
    case kHostValueUnsigned:
      return DevValue::Unsigned(value.payload.unsignedValue);
    case kHostValueFloat:
      return DevValue::Float(value.payload.floatValue);
    case kHostValueBorrowedString:
    case kHostValueOwnedString: {
      const HostTextPayload text = value.payload.string;
      // Null text with length 0 is an ordinary empty string; a fault is noted only when a length
      // claims bytes that are not there.
      if (text.text == nullptr) {
        if (text.length != 0) NoteFault(fault, "string value without text");
        return DevValue::String("");
      }
      return DevValue::String(std::string(text.text, text.length));
    }
    case kHostValueBorrowedBlob:
    case kHostValueOwnedBlob: {
      const HostBlobPayload blob = value.payload.blob;
      if (blob.bytes == nullptr) {
        if (blob.size != 0) NoteFault(fault, "blob value without bytes");
        return DevValue::Blob("");
      }
      return DevValue::Blob(std::string(static_cast<const char*>(blob.bytes), blob.size));
    }
    case kHostValueArray:
    case kHostValueMap:
      break;
    default:
      NoteFault(fault, "value of unknown kind " + std::to_string(value.kind));
      return DevValue();
  }
  // The outermost value has depth 0, so containers at depths 0 to 999 are copied and one at depth
  // 1000 becomes nil. A scalar at depth 1000 is still copied, as it returned before this check.
  if (depth >= kMaxHostValueDepth) {
    NoteFault(fault, "value nested deeper than " + std::to_string(kMaxHostValueDepth) + " levels");
    return DevValue();
  }
  if (value.kind == kHostValueArray) {
    const HostArrayPayload array = value.payload.array;
    DevValue::Array elements;
    if (array.elements == nullptr && array.count != 0) {
      NoteFault(fault, "collection value without elements");
      // The value keeps its kind here and becomes an empty array, not nil; the map branch below
      // does likewise.
      return DevValue::MakeArray({});
    }
    elements.reserve(array.count);
    for (uint32_t i = 0; i < array.count; ++i) {
      elements.push_back(CopyAtDepth(array.elements[i], depth + 1, fault));
    }
    return DevValue::MakeArray(std::move(elements));
  }
  const HostMapPayload map = value.payload.map;
  DevValue::Map entries;
  if (map.entries == nullptr && map.count != 0) {
    NoteFault(fault, "structure value without entries");
    return DevValue::MakeMap({});
  }
  entries.reserve(map.count);
  for (uint32_t i = 0; i < map.count; ++i) {
    const HostMapEntry* entry = &map.entries[i];
    const char* key = entry->key;
    if (key == nullptr) NoteFault(fault, "structure entry without a key");
    // Entries are appended in the plugin's order without looking for repeated keys. A key has no
    // length field in use here, so it ends at its first NUL.
    entries.emplace_back(key != nullptr ? key : "",
                         CopyAtDepth(LoadMapEntryValue(entry), depth + 1, fault));
  }
  return DevValue::MakeMap(std::move(entries));
}

}  // namespace

// The block is one byte longer than the text and zero-filled, so the terminator is already there:
// "abc" takes four bytes. NULs inside the text are copied too, so such a text needs its length
// passed along.
char* MakeHostText(std::string_view text) {
  char* copy = static_cast<char*>(AllocateOrDie(text.size() + 1));
  // An empty view may carry a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!text.empty()) memcpy(copy, text.data(), text.size());
  return copy;
}

void FreeHostText(char* text) {
  free(text);
}

// Each level allocates its own block and recurses into the children, so the result shares no
// memory with the DevValue. Nil needs no work, since the zeroed record already is nil.
HostValue MakeHostValue(const DevValue& value) {
  HostValue made;
  memset(&made, 0, sizeof made);
  switch (value.kind()) {
    case DevValue::Kind::kNil:
      break;
    case DevValue::Kind::kBool:
      made.kind = kHostValueBool;
      made.payload.boolean = value.AsBool() ? 1 : 0;
      break;
    case DevValue::Kind::kSigned:
      made.kind = kHostValueSigned;
      made.payload.signedValue = value.AsSigned();
      break;
    case DevValue::Kind::kUnsigned:
      made.kind = kHostValueUnsigned;
      made.payload.unsignedValue = value.AsUnsigned();
      break;
    case DevValue::Kind::kFloat:
      made.kind = kHostValueFloat;
      made.payload.floatValue = value.AsFloat();
      break;
    case DevValue::Kind::kString:
      made.kind = kHostValueOwnedString;
      made.payload.string.text = MakeHostText(value.AsString());
      made.payload.string.length = static_cast<uint32_t>(value.AsString().size());
      break;
    case DevValue::Kind::kBlob:
      made.kind = kHostValueOwnedBlob;
      // A blob's bytes go through MakeHostText as well and get a spare NUL behind them, which the
      // size does not count.
      made.payload.blob.bytes = MakeHostText(value.AsString());
      made.payload.blob.size = static_cast<uint32_t>(value.AsString().size());
      break;
    case DevValue::Kind::kArray: {
      const DevValue::Array& elements = value.AsArray();
      // An empty array still gets a block of its own, so elements is not null while count is 0;
      // FreeHostMadeValue frees it like a full one.
      auto* array = static_cast<HostValue*>(AllocateOrDie(sizeof(HostValue) * elements.size()));
      for (size_t i = 0; i < elements.size(); ++i) array[i] = MakeHostValue(elements[i]);
      made.kind = kHostValueArray;
      made.payload.array.elements = array;
      made.payload.array.count = static_cast<uint32_t>(elements.size());
      break;
    }
    case DevValue::Kind::kMap: {
      const DevValue::Map& members = value.AsMap();
      auto* entries =
          static_cast<HostMapEntry*>(AllocateOrDie(sizeof(HostMapEntry) * members.size()));
      for (size_t i = 0; i < members.size(); ++i) {
        entries[i].key = MakeHostText(members[i].first);
        // Without this flag FreeHostMadeValue would leave the key allocated.
        entries[i].ownsKey = 1;
        StoreMapEntryValue(&entries[i], MakeHostValue(members[i].second));
      }
      made.kind = kHostValueMap;
      made.payload.map.entries = entries;
      made.payload.map.count = static_cast<uint32_t>(members.size());
      break;
    }
  }
  return made;
}

// Releases children before the block that holds them. Borrowed strings and blobs fall into the
// default case, where the pointer is dropped but not freed.
void FreeHostMadeValue(HostValue* value) {
  switch (value->kind) {
    case kHostValueOwnedString:
      free(const_cast<char*>(value->payload.string.text));
      break;
    case kHostValueOwnedBlob:
      free(const_cast<void*>(value->payload.blob.bytes));
      break;
    case kHostValueArray: {
      HostValue* elements = value->payload.array.elements;
      for (uint32_t i = 0; elements != nullptr && i < value->payload.array.count; ++i) {
        FreeHostMadeValue(&elements[i]);
      }
      free(elements);
      break;
    }
    case kHostValueMap: {
      HostMapEntry* entries = value->payload.map.entries;
      for (uint32_t i = 0; entries != nullptr && i < value->payload.map.count; ++i) {
        if (entries[i].ownsKey != 0) free(entries[i].key);
        // The member is a bytewise copy whose pointers are the entry's own, so freeing it frees
        // the entry's value. The final memset of that call clears the copy, not the entry, which
        // goes with the array below.
        HostValue member = LoadMapEntryValue(&entries[i]);
        FreeHostMadeValue(&member);
      }
      free(entries);
      break;
    }
    default:
      break;
  }
  memset(value, 0, sizeof *value);
}

DevValue CopyFromHostValue(const HostValue& value, std::string* fault) {
  return CopyAtDepth(value, 0, fault);
}

HostValue LoadMapEntryValue(const HostMapEntry* entry) {
  HostValue value;
  // The address is computed from the offset and read bytewise, since a HostValue pointer or
  // reference to the field could be misaligned.
  memcpy(&value, reinterpret_cast<const char*>(entry) + offsetof(HostMapEntry, value),
         sizeof value);
  return value;
}

void StoreMapEntryValue(HostMapEntry* entry, const HostValue& value) {
  memcpy(reinterpret_cast<char*>(entry) + offsetof(HostMapEntry, value), &value, sizeof value);
}

}  // namespace vek
