// Reads one MessagePack value into a binding value and reports how many bytes it used. Open
// containers live on an explicit stack of frames, so nesting costs heap rather than call stack,
// and input nested deeper than kMaxNestingDepth levels is refused. Announced counts reserve
// nothing: elements and members are created only as their bytes are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

// out receives the value (or the failure {"error": message}); consumed the position at which
// reading stopped. On success that is the length of the first complete value, so trailing
// bytes are left for the caller to detect. Reaching the end inside a container is not an
// error: the containers hold what was read.
void ParseMessagePack(BindingResult& out, uint32_t* consumed, const uint8_t* data, uint32_t size);

// True when the first byte opens a map or an array (0x80-0x9F, 0xDC-0xDF).
bool IsMessagePackContainerStart(const uint8_t* data, uint32_t size);

// Big-endian to host order.
uint16_t ByteSwap16(uint16_t value);
uint32_t ByteSwap32(uint32_t value);
uint64_t ByteSwap64(uint64_t value);

// The reader behind ParseMessagePack; one instance reads one value. An array that would grow
// past elementCap elements makes the read fail.
class MessagePackReader {
 public:
  MessagePackReader(const uint8_t* data, uint32_t size,
                    uint32_t elementCap = BindingProperty::kMaxElements);

  // Reads until the top-level value is complete, the data ends or an error is set.
  void Run();

  BindingResult& Result() { return result_; }
  uint32_t Position() const { return position_; }

 private:
  struct Frame {
    BindingProperty* target;
    uint32_t expected;  // elements, or twice the pairs (keys and values counted apart)
    uint32_t done;      // how many of those have been started
    std::string pendingKey;
  };

  // Fixed-width big-endian numbers; false (with the truncation error set) when cut short.
  bool ReadFixed(uint8_t& value);
  bool ReadFixed(uint16_t& value);
  bool ReadFixed(uint32_t& value);
  bool ReadFixed(uint64_t& value);
  // length bytes of text.
  bool ReadFixed(uint32_t length, std::string& text);
  // A string in the length form of markerClass (fixstr, str8, str16, str32).
  bool ReadString(uint8_t marker, uint8_t markerClass, std::string& text);
  // length raw bytes.
  bool ReadBytes(uint32_t length, BindingBlob& bytes);
  // The announced count of a container marker.
  bool ReadCount(uint8_t marker, uint8_t markerClass, uint32_t& count);

  // Frame that receives the next marker, or null when the top-level value is complete or an
  // array is full (the error set then). keyDue tells that the marker is a map key of that frame.
  Frame* NextFrame(bool& keyDue);
  // Acts on one marker for frame; false once an error is set.
  bool ReadValue(Frame& frame, uint8_t marker);
  void SetError(const std::string& message);

  const uint8_t* data_;
  uint32_t size_;
  uint32_t elementCap_;
  uint32_t position_ = 0;
  BindingResult result_;
  std::vector<Frame> frames_;
};

}  // namespace vek
