// The fixed-layout records exchanged with the plugin host: the plugin record, the callback
// table, the host API and its function table, values, requests, responses, events and the
// endpoint table header, with the signatures of the functions the plugin hands over.
//
// The x86 build is the reference layout (pointers 4 bytes); on x86-64 the same fields keep
// their order with 8-byte pointers. HostResponse, HostValueResult and HostMapEntry are
// byte-packed, every other record 4-byte packed, so neither build has padding. Fields of the
// packed records may be misaligned: copy a HostValue out of them (and back) rather than taking
// its address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek {

struct HostApi;
struct HostFunctionTable;
struct HostRequest;
struct HostResponse;
struct HostEventRecord;
struct HostMapEntry;
struct EndpointRecord;

// Functions the plugin hands to the host.
using HostEndpointFunction = void (*)(HostResponse* out, const HostRequest* in);
using HostEventCallback = void (*)(const HostEventRecord* event);
using HostTimerCallback = void (*)(void* context);
using PluginInitFunction = bool (*)(void* context, HostApi* api);
using PluginShutdownFunction = void (*)(void* context);
using PluginMemoryStatsFunction = void (*)(void* context, uint32_t out[14]);

// Streamed response bodies. On entry *length is the buffer's capacity; on return the bytes
// written, with *more telling whether further data follows. false reports a read error.
using HostStreamRead = bool (*)(void* context, char* buffer, uint32_t* length, uint8_t* more);
// Called exactly once, after the last read or after a failed one.
using HostStreamRelease = void (*)(void* context);
using HostResponseRelease = void (*)(HostResponse* response);

enum HostValueKind : uint32_t {
  kHostValueNil = 0,
  kHostValueBool = 1,
  kHostValueSigned = 2,
  kHostValueUnsigned = 3,
  kHostValueFloat = 4,
  kHostValueBorrowedString = 5,
  kHostValueOwnedString = 6,
  kHostValueBorrowedBlob = 7,
  kHostValueOwnedBlob = 8,
  kHostValueArray = 9,
  kHostValueMap = 10,
};

#pragma pack(push, 4)

struct HostValue;

struct HostTextPayload {
  const char* text;
  uint32_t length;  // bytes, without the NUL
};

struct HostBlobPayload {
  const void* bytes;
  uint32_t size;
};

struct HostArrayPayload {
  HostValue* elements;
  uint32_t count;
};

struct HostMapPayload {
  HostMapEntry* entries;
  uint32_t count;
};

union HostValuePayload {
  uint8_t boolean;
  int64_t signedValue;
  uint64_t unsignedValue;
  double floatValue;
  HostTextPayload string;
  HostBlobPayload blob;
  HostArrayPayload array;
  HostMapPayload map;
};

struct HostValue {
  uint32_t kind;
  HostValuePayload payload;
};

struct HostApi {
  HostFunctionTable* table;
  uint32_t hostId;
};

struct PluginCallbacks {
  PluginInitFunction init;
  PluginShutdownFunction shutdown;
  PluginMemoryStatsFunction memoryStats;
};

struct EndpointTable {
  EndpointRecord* endpoints;
  uint32_t endpointCount;
  const void* typeDescriptors;  // 40-byte records on x86
  uint32_t typeCount;
  const void* eventDescriptors;  // 28-byte records on x86
  uint32_t eventCount;
};

struct HostPluginRecord {
  uint32_t apiMajor;  // in: the host's; out: the plugin's
  uint32_t apiMinor;
  uint32_t apiPatch;
  PluginCallbacks* callbacks;
  void* context;  // the module, passed back to every callback
  const char* shortName;
  EndpointTable* endpointTable;
};

struct HostFunctionTable {
  // Synchronous; the result word is ignored, the plugin reads the response record.
  uint32_t (*request)(HostFunctionTable* table, HostResponse* out, const HostRequest* in);
  // Passed through by the module's forward; nothing in the plugin calls it.
  uint32_t (*secondEntry)(HostFunctionTable* table, uint32_t first, uint32_t second);
  // The host copies what it keeps before returning.
  uint32_t (*sendEvent)(HostFunctionTable* table, const HostEventRecord* event);
  uint32_t (*subscribe)(HostFunctionTable* table, const char* eventName, uint32_t hostId,
                        HostEventCallback callback, void* context, uint32_t flags);
  uint32_t (*unsubscribe)(HostFunctionTable* table, const char* eventName, uint32_t hostId);
  // One-shot; the result is handed back to the caller unchanged.
  uint32_t (*startTimer)(HostFunctionTable* table, const char* name, HostTimerCallback callback,
                         void* context, double seconds, uint32_t flags);
  void (*yield)(HostFunctionTable* table);
  void (*beginWait)(HostFunctionTable* table, const char* description, uint32_t reserved);
  void (*endWait)(HostFunctionTable* table);
  void (*log)(HostFunctionTable* table, uint32_t level, const char* message);
};

struct HostArgument {
  const char* name;  // null: a positional argument
  HostValue value;
};

struct HostHeader {
  char* name;
  char* value;
};

struct HostRequest {
  uint32_t method;   // HttpMethod
  const char* path;  // unchanged, a query after '?' included
  HostArgument* arguments;
  uint32_t argumentCount;
  void* endpointContext;  // endpoint calls: the EndpointContext of the called record
  HostHeader* headers;
  uint32_t headerCount;
  const char* contentType;
  const char* body;
  uint32_t bodyLength;
  uint32_t callerId;       // outbound requests: the plugin's hostId
  const char* methodName;  // when method is 8 (custom)
};

struct HostEventRecord {
  const char* name;
  HostValue payload;
  uint32_t flags;
  void* context;  // delivered: the context given at subscribe; sent: 0
};

#pragma pack(pop)
#pragma pack(push, 1)

struct HostMapEntry {
  char* key;
  HostValue value;
  uint8_t ownsKey;
};

struct HostValueResult {
  HostValue value;
  char* error;
  uint8_t ownsError;
};

// One record serves both directions: the plugin fills it for endpoint calls; the host fills
// it for the plugin's outbound requests.
struct HostResponse {
  HostValue result;
  char* error;  // non-null marks the call as failed
  uint8_t ownsError;
  uint8_t resultFlag;
  uint32_t bodyKind;
  uint32_t status;
  char* contentType;
  HostHeader* headers;  // both strings of every pair owned
  uint32_t headerCount;
  HostStreamRead streamRead;
  HostStreamRelease streamRelease;
  uint64_t streamSizeHint;
  void* streamContext;
  HostResponseRelease release;
};

#pragma pack(pop)

// Frees what an owned value holds (recursively) and leaves it nil, all bytes zero. Borrowed
// strings and blobs are left untouched; map keys are freed only where ownsKey is set.
void FreeHostValue(HostValue* value);

// Setters: each frees what the value held first; memory comes from the allocator hooks.
void HostValueSetBool(HostValue* value, bool boolean);
void HostValueSetInt64(HostValue* value, int64_t number);
void HostValueSetUInt64(HostValue* value, uint64_t number);
void HostValueSetDouble(HostValue* value, double number);
// An owned copy of the NUL-terminated text; the length is its byte length.
void HostValueSetString(HostValue* value, const char* text);
void HostValueSetBlob(HostValue* value, const void* bytes, uint32_t size);
// Take over an element or entry array allocated through the allocator hooks.
void HostValueSetArray(HostValue* value, HostValue* elements, uint32_t count);
void HostValueSetMap(HostValue* value, HostMapEntry* entries, uint32_t count);

// Zero-filled arrays from the allocator hooks, for HostValueSetArray and HostValueSetMap; null
// when the memory cannot be had.
HostValue* AllocateHostValues(uint32_t count);
HostMapEntry* AllocateHostMapEntries(uint32_t count);

// The value of a (possibly misaligned) map entry, and storing one back.
HostValue LoadEntryValue(const HostMapEntry& entry);
void StoreEntryValue(HostMapEntry& entry, const HostValue& value);

// The content type of a response with none; ResetHostResponse recognises it by its first byte
// and never frees it.
extern char kStaticEmptyContentType[1];

// Frees the result value, the error text when owned, the content type unless null or empty,
// both strings of every header pair and the pair array, then zeroes all bytes. The streamed
// body is left alone: it is released through its own release function.
void ResetHostResponse(HostResponse* response);

}  // namespace vek
