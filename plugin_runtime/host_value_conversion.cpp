/*
 * Converts host values to binding properties and back by recursion over nested containers. Reading
 * enters at depth 0 and goes through ReadHostValue, which hands arrays and maps to their own
 * readers one level deeper; a refusal stores its message through Fail, and the false travels
 * straight up to the caller. IsReadable repeats that walk without a target, so a change to what
 * one accepts must be made in the other. Writing goes through WriteHostValue, which builds owned
 * copies and reports no errors.
 */
#include "plugin_runtime/host_value_conversion.h"

#include <cstring>
#include <string>

#include "binding/binding_registry.h"
#include "format_log/allocator_hooks.h"
#include "format_log/format.h"

namespace vek {
namespace {

// The value of a (possibly misaligned) result record, and storing one back.
HostValue LoadResultValue(const HostValueResult* result) {
  HostValue value;
  memcpy(&value, reinterpret_cast<const char*>(result) + offsetof(HostValueResult, value),
         sizeof value);
  return value;
}

void StoreResultValue(HostValueResult* result, const HostValue& value) {
  memcpy(reinterpret_cast<char*>(result) + offsetof(HostValueResult, value), &value, sizeof value);
}

// Returns false so that a reader can refuse in one return statement. The text is complete before
// HostValueResultSetError frees the result's value, so name may point into that value.
bool Fail(HostValueResult* result, const char* message, const char* name, const char* kind) {
  const std::string text = Format(message, name != nullptr ? name : "", kind);
  HostValueResultSetError(result, text.c_str());
  return false;
}

bool ReadHostValue(HostValueResult* result, BindingProperty& target, const HostValue& source,
                   const char* name, uint32_t depth);

// Takes the depth of the elements, already raised by ReadHostValue. On a failing element it stops
// at once and leaves the earlier ones in target.
bool ReadHostArray(HostValueResult* result, BindingProperty& target, const HostValue& source,
                   const char* name, uint32_t depth) {
  target.Reset();
  target.MakeCollection();
  const HostValue* elements = source.payload.array.elements;
  // A null pointer makes the array empty, whatever the count field says.
  const uint32_t count = elements != nullptr ? source.payload.array.count : 0;
  // Reserving more than a collection can hold would throw out of the plugin.
  if (count > BindingProperty::kMaxElements) {
    return Fail(result, kHostValueTooManyElements, name,
                std::to_string(BindingProperty::kMaxElements).c_str());
  }
  target.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The name of the outermost value goes down unchanged, so a message about a nested element
    // names the whole value.
    if (!ReadHostValue(result, target.Append(), elements[i], name, depth)) return false;
  }
  return true;
}

bool ReadHostMap(HostValueResult* result, BindingProperty& target, const HostValue& source,
                 const char* name, uint32_t depth) {
  target.Reset();
  target.MakeStructure();
  const HostMapEntry* entries = source.payload.map.entries;
  const uint32_t count = entries != nullptr ? source.payload.map.count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* key = entries[i].key != nullptr ? entries[i].key : "";
    // Entries are packed, so the value is copied to an aligned local; its pointers still belong to
    // the entry.
    const HostValue member = LoadEntryValue(entries[i]);
    if (!ReadHostValue(result, target[key], member, name, depth)) return false;
  }
  return true;
}

bool ReadHostValue(HostValueResult* result, BindingProperty& target, const HostValue& source,
                   const char* name, uint32_t depth) {
  switch (source.kind) {
    case kHostValueNil:
      target.Reset();
      return true;
    case kHostValueBool:
      target.SetBool(source.payload.boolean != 0);
      return true;
    case kHostValueSigned:
      target.SetSigned(source.payload.signedValue);
      return true;
    case kHostValueUnsigned:
      target.SetUnsigned(source.payload.unsignedValue);
      return true;
    case kHostValueFloat:
      target.SetFloat(source.payload.floatValue);
      return true;
    case kHostValueBorrowedString:
    case kHostValueOwnedString: {
      // The text ends at its first zero byte, whatever the length field says.
      const char* text = source.payload.string.text;
      target.SetString(text != nullptr ? text : "");
      return true;
    }
    case kHostValueBorrowedBlob:
    case kHostValueOwnedBlob: {
      const auto* bytes = static_cast<const uint8_t*>(source.payload.blob.bytes);
      const uint32_t size = bytes != nullptr ? source.payload.blob.size : 0;
      target.SetBlob(BindingBlob(bytes, bytes + size));
      return true;
    }
    case kHostValueArray:
    case kHostValueMap:
      // The outermost container is at depth 0 and each level adds one, so a container at depth 999
      // is read and one at 1000 refused: 1000 nested containers pass, 1001 do not. Scalars,
      // strings and blobs are not checked, as they lead no deeper.
      if (depth >= kMaxHostValueDepth) return Fail(result, kHostValueTooDeep, name, "");
      return source.kind == kHostValueArray ? ReadHostArray(result, target, source, name, depth + 1)
                                            : ReadHostMap(result, target, source, name, depth + 1);
    default:
      // Every known kind has a case above, so the kind name is empty here and the message shows an
      // empty type.
      return Fail(result, kHostValueIncompatibleType, name, HostValueKindName(source.kind));
  }
}

// The walk of ReadHostValue without building anything: the same kinds and the same depth.
bool IsReadable(const HostValue& source, uint32_t depth) {
  switch (source.kind) {
    case kHostValueNil:
    case kHostValueBool:
    case kHostValueSigned:
    case kHostValueUnsigned:
    case kHostValueFloat:
    case kHostValueBorrowedString:
    case kHostValueOwnedString:
    case kHostValueBorrowedBlob:
    case kHostValueOwnedBlob:
      return true;
    case kHostValueArray: {
      if (depth >= kMaxHostValueDepth) return false;
      const HostValue* elements = source.payload.array.elements;
      const uint32_t count = elements != nullptr ? source.payload.array.count : 0;
      // The same element limit as in ReadHostArray, which refuses such an array too.
      if (count > BindingProperty::kMaxElements) return false;
      for (uint32_t i = 0; i < count; ++i) {
        if (!IsReadable(elements[i], depth + 1)) return false;
      }
      return true;
    }
    case kHostValueMap: {
      if (depth >= kMaxHostValueDepth) return false;
      const HostMapEntry* entries = source.payload.map.entries;
      const uint32_t count = entries != nullptr ? source.payload.map.count : 0;
      for (uint32_t i = 0; i < count; ++i) {
        if (!IsReadable(LoadEntryValue(entries[i]), depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

void WriteHostValue(HostValueResult* result, HostValue* target, const BindingProperty& source,
                    const BindingRegistry* registry);

void WriteHostArray(HostValueResult* result, HostValue* target, const BindingProperty& source,
                    const BindingRegistry* registry) {
  const uint32_t count = source.Size();
  HostValue* elements = AllocateHostValues(count);
  // Attached before it is filled, so target owns the block from here on. Zero-filled elements are
  // nil, which lets WriteHostValue free each one harmlessly before setting it. If the allocation
  // failed, target becomes an array with no elements.
  HostValueSetArray(target, elements, elements != nullptr ? count : 0);
  for (uint32_t i = 0; elements != nullptr && i < count; ++i) {
    WriteHostValue(result, &elements[i], source.Get(i), registry);
  }
}

void WriteHostMap(HostValueResult* result, HostValue* target, const BindingProperty& source,
                  const BindingRegistry* registry) {
  const uint32_t count = source.Size();
  HostMapEntry* entries = AllocateHostMapEntries(count);
  HostValueSetMap(target, entries, entries != nullptr ? count : 0);
  if (entries == nullptr) return;
  uint32_t i = 0;
  for (const auto& member : Members(source)) {
    // Relies on Members giving no more than the source.Size() members the block has room for.
    HostMapEntry& entry = entries[i++];
    entry.key = HookedStrdup(member.Name().c_str());
    entry.ownsKey = 1;
    // Entries are byte-packed: build the value aside and copy it in.
    HostValue value{};
    WriteHostValue(result, &value, member.Value(), registry);
    // The entry takes over what value owns, so value is not freed here. The entry's zero-filled
    // slot held nothing to lose.
    StoreEntryValue(entry, value);
  }
}

void WriteHostValue(HostValueResult* result, HostValue* target, const BindingProperty& source,
                    const BindingRegistry* registry) {
  switch (source.Kind()) {
    case BindingPropertyKind::Empty:
      FreeHostValue(target);
      break;
    case BindingPropertyKind::Bool:
      HostValueSetBool(target, source.GetBool(false));
      break;
    case BindingPropertyKind::Signed:
      HostValueSetInt64(target, source.GetSigned(0));
      break;
    case BindingPropertyKind::Unsigned:
      HostValueSetUInt64(target, source.GetUnsigned(0));
      break;
    case BindingPropertyKind::Float:
      HostValueSetDouble(target, source.GetFloat(0.0));
      break;
    case BindingPropertyKind::String:
      // The kind is already known to be a string, hence no null check. HostValueSetString measures
      // with strlen, so text after an embedded zero byte is not carried over.
      HostValueSetString(target, source.GetString(nullptr)->c_str());
      break;
    case BindingPropertyKind::Blob: {
      const BindingBlob& bytes = *source.GetBlob(nullptr);
      HostValueSetBlob(target, bytes.data(), static_cast<uint32_t>(bytes.size()));
      break;
    }
    case BindingPropertyKind::Enum: {
      const BindingEnumRecord& record = *source.GetEnum(nullptr);
      // A record without a type has no names to look up and goes out as its number. Host values
      // have no enumeration kind, so reading one back gives a string or a signed number.
      const char* valueName = record.type != nullptr
                                  ? EnumValueName(&record.type->id, record.value, registry)
                                  : nullptr;
      if (valueName != nullptr) {
        HostValueSetString(target, valueName);
      } else {
        HostValueSetInt64(target, record.value);
      }
      break;
    }
    case BindingPropertyKind::Collection:
      WriteHostArray(result, target, source, registry);
      break;
    case BindingPropertyKind::Structure:
      WriteHostMap(result, target, source, registry);
      break;
  }
}

}  // namespace

const char* HostValueKindName(uint32_t kind) {
  switch (kind) {
    case kHostValueBool:
      return "bool";
    case kHostValueSigned:
      return "signed";
    case kHostValueUnsigned:
      return "unsigned";
    case kHostValueFloat:
      return "float";
    case kHostValueBorrowedString:
    case kHostValueOwnedString:
      return "string";
    case kHostValueBorrowedBlob:
    case kHostValueOwnedBlob:
      return "blob";
    case kHostValueArray:
      return "collection";
    case kHostValueMap:
      return "structure";
    default:
      return "";
  }
}

void HostValueResultSetError(HostValueResult* result, const char* text) {
  // The value is copied out, freed and stored back as nil, because the packed record may hold it
  // misaligned.
  HostValue value = LoadResultValue(result);
  FreeHostValue(&value);
  StoreResultValue(result, value);
  if (result->ownsError != 0) HookedFree(result->error);
  // The old error is already freed if it was owned, so text must not point into it. If the copy
  // fails, error is null and ownsError becomes 0, leaving nothing to free.
  result->error = HookedStrdup(text != nullptr ? text : "");
  result->ownsError = result->error != nullptr ? 1 : 0;
}

bool HostValueToProperty(HostValueResult* result, BindingProperty& target, const HostValue* source,
                         const char* name) {
  return ReadHostValue(result, target, *source, name, 0);
}

bool HostValueIsReadable(const HostValue& source) {
  return IsReadable(source, 0);
}

bool PropertyToHostValue(HostValueResult* result, HostValue* target, const BindingProperty& source,
                         const BindingRegistry* registry) {
  WriteHostValue(result, target, source, registry);
  // Failed allocations are not reported: a string or blob is left nil, an array or map empty.
  return true;
}

}  // namespace vek
