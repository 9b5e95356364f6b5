// The flat records of the endpoint table, which the host reads straight from the plugin's
// memory: one per route, type, event, argument, field, enumeration value, location and string
// list. Every record is byte-packed and starts with a link to the next record of its array
// (null in the last); arrays are stored back to back, so the stride is the record size. On x86
// the sizes and offsets are the host's to the byte; on x86-64 pointers are 8 bytes wide.
// Texts are never null: an absent text is "".
#pragma once

#include <cstdint>

#include "plugin_runtime/host_records.h"

namespace vek {

struct EndpointContext;

#pragma pack(push, 1)

struct ArgumentDescriptor {
  const ArgumentDescriptor* next;
  const char* name;
  const char* description;
  uint32_t kind;  // host type kind
  uint32_t elementKind;
  const char* typeName;
  uint8_t optional;
};

// One per registered function; its bytes are also the head of every EndpointRecord.
struct FunctionDescriptor {
  const FunctionDescriptor* next;
  uint32_t reserved;    // always 0
  const void* context;  // 0; an EndpointRecord's EndpointContext*
  const char* name;
  const char* nameSpace;
  const ArgumentDescriptor* arguments;  // null without arguments
  uint32_t argumentCount;
  uint32_t resultKind;
  uint32_t resultElementKind;
  const char* resultTypeName;
  const char* description;
  const char* help;
  uint8_t threadSafe;
  const char* asyncResultTypeName;  // "" unless the function is asynchronous
  const char* const* tags;
  uint32_t tagCount;
};

struct LocationDescriptor {
  const LocationDescriptor* next;
  uint32_t location;  // ArgumentLocation 1 to 5, any other as 0
};

struct StringListDescriptor {
  const StringListDescriptor* next;
  const char* const* texts;
  uint32_t count;
};

// One per route: the route function's descriptor, then what the host needs to call it.
struct EndpointRecord {
  const EndpointRecord* next;
  uint32_t reserved;
  EndpointContext* context;  // handed back in every HostRequest of an endpoint call
  const char* name;
  const char* nameSpace;
  const ArgumentDescriptor* arguments;
  uint32_t argumentCount;
  uint32_t resultKind;
  uint32_t resultElementKind;
  const char* resultTypeName;
  const char* description;
  const char* help;
  uint8_t threadSafe;
  const char* asyncResultTypeName;
  const char* const* tags;
  uint32_t tagCount;
  HostEndpointFunction endpoint;
  const LocationDescriptor* locations;  // one per argument; null without arguments
  const char* path;
  uint32_t method;  // HttpMethod 1 to 8, any other as 0
  uint8_t routeFlag;
  const StringListDescriptor* stringLists;  // null without string lists
  uint32_t stringListCount;
  const char* customMethod;
};

struct FieldDescriptor {
  const FieldDescriptor* next;
  const char* name;
  const char* description;
  uint32_t offset;  // of the member in the native record
  uint32_t kind;
  uint32_t elementKind;
  const char* typeName;
  uint8_t optional;
};

struct EnumValueDescriptor {
  const EnumValueDescriptor* next;
  const char* name;
  const char* description;
  int32_t value;
};

struct TypeDescriptor {
  const TypeDescriptor* next;
  const char* name;
  const char* nameSpace;
  uint32_t size;  // of the native type
  const char* description;
  const char* const* tags;
  uint32_t tagCount;
  const FieldDescriptor* fields;          // null unless the type has fields
  const EnumValueDescriptor* enumValues;  // null when the type has fields
  uint32_t count;                         // fields, or enumeration values without fields
};

struct EventDescriptor {
  const EventDescriptor* next;
  const char* name;
  const char* nameSpace;
  const char* typeName;  // of the payload
  const char* description;
  const char* const* tags;
  uint32_t tagCount;
};

#pragma pack(pop)

}  // namespace vek
