/*
 * Decodes one MessagePack value into a tree without recursion. Run loops over markers:
 * NextMarkerRole closes finished containers and says whether a key or a value is due, then
 * ReadString takes the key or ReadValue acts on the value by its class in kMarkerClasses. The
 * frame stack and the builder's open containers grow and shrink together, and the read methods
 * share position_. A failure goes through SetError, which sets failed_ and so ends the loop.
 * ParseMessagePackWithElementCap keeps the result local until the reader is gone, then moves it
 * out.
 */
#include "binding/formats/message_pack_reader.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "binding/formats/binding_tree_builder.h"
#include "binding/formats/inline_stack.h"
#include "binding/formats/reader_element_cap.h"
#include "format_log/format.h"

namespace vek {

namespace {

// The position is the one just past the refused marker, because Run advances before ReadValue sees
// it.
constexpr char kInvalidData[] = "Invalid MessagePack data at position %1.";
constexpr char kKeyNotString[] =
    "Invalid MessagePack data at position %1. Map keys must be strings.";
constexpr char kTooDeep[] =
    "Invalid MessagePack data at position %1. Nesting deeper than 1000 levels.";
constexpr char kTruncated8[] =
    "Invalid MessagePack data. 8-bit integer value at position %1 is truncated.";
constexpr char kTruncated16[] =
    "Invalid MessagePack data. 16-bit integer value at position %1 is truncated.";
constexpr char kTruncated32[] =
    "Invalid MessagePack data. 32-bit integer value at position %1 is truncated.";
constexpr char kTruncated64[] =
    "Invalid MessagePack data. 64-bit integer value at position %1 is truncated.";
constexpr char kStringTruncated[] =
    "Invalid MessagePack data. String of size %1 at position %2 is truncated.";
constexpr char kBytesTruncated[] =
    "Invalid MessagePack data. Raw bytes of size %1 at position %2 are truncated.";
constexpr char kTooManyElements[] =
    "Invalid MessagePack data at position %1. More than %2 elements in one array.";
static_assert(kMaxNestingDepth == 1000, "kTooDeep names the depth");

// The classes of the marker table; the numbers follow the markers from 0xC0 upwards.
enum MarkerClass : uint8_t {
  // From kNil on, a class is its marker minus 0xC0 plus 4. MakeMarkerClasses computes these
  // numbers, so the order and the gaps must stay as they are.
  kFixInt = 0,  // 0x00-0x7F and 0xE0-0xFF
  kFixMap = 1,
  kFixArray = 2,
  kFixStr = 3,
  kNil = 4,  // 0xC0
  kNeverUsed = 5,
  kFalse = 6,
  kTrue = 7,
  kBin8 = 8,
  kBin16 = 9,
  kBin32 = 10,
  kExt8 = 11,
  kExt16 = 12,
  kExt32 = 13,
  kFloat32 = 14,
  kFloat64 = 15,
  kUint8 = 16,
  kUint16 = 17,
  kUint32 = 18,
  kUint64 = 19,
  kInt8 = 20,
  kInt16 = 21,
  kInt32 = 22,
  kInt64 = 23,
  kFixExt1 = 24,
  // 25 to 27 belong to the markers 0xD5 to 0xD7. They have no enumerator because ReadValue refuses
  // them in its default branch, like the other extension types.
  kFixExt16 = 28,
  kStr8 = 29,
  kStr16 = 30,
  kStr32 = 31,
  kArray16 = 32,
  kArray32 = 33,
  kMap16 = 34,
  kMap32 = 35,  // 0xDF
};

constexpr std::array<uint8_t, 256> MakeMarkerClasses() {
  std::array<uint8_t, 256> classes{};
  for (uint32_t marker = 0; marker < 256; ++marker) {
    uint8_t markerClass = kFixInt;
    if (marker >= 0x80 && marker <= 0x8F) {
      markerClass = kFixMap;
    } else if (marker >= 0x90 && marker <= 0x9F) {
      markerClass = kFixArray;
    } else if (marker >= 0xA0 && marker <= 0xBF) {
      markerClass = kFixStr;
    } else if (marker >= 0xC0 && marker <= 0xDF) {
      // For example 0xCA gives 4 + 10 = 14, which is kFloat32, and 0xDF gives 4 + 31 = 35, which
      // is kMap32.
      markerClass = static_cast<uint8_t>(kNil + (marker - 0xC0));
    }
    classes[marker] = markerClass;
  }
  return classes;
}

constexpr std::array<uint8_t, 256> kMarkerClasses = MakeMarkerClasses();
// Samples points along the computed run and the marker just after it, so a shifted enumerator
// stops the build instead of misreading data.
static_assert(kMarkerClasses[0xC1] == kNeverUsed && kMarkerClasses[0xCA] == kFloat32 &&
              kMarkerClasses[0xD4] == kFixExt1 && kMarkerClasses[0xD8] == kFixExt16 &&
              kMarkerClasses[0xD9] == kStr8 && kMarkerClasses[0xDF] == kMap32 &&
              kMarkerClasses[0xE0] == kFixInt);

// The range test needs kStr8, kStr16 and kStr32 to be consecutive. The bin classes are not strings
// here, so a map key given as raw bytes is refused.
bool IsStringClass(uint8_t markerClass) {
  return markerClass == kFixStr || (markerClass >= kStr8 && markerClass <= kStr32);
}

// One instance reads one value. The builder holds the open containers; the frames here count
// what each still expects.
class MessagePackReader {
 public:
  MessagePackReader(BindingResult& result, const uint8_t* data, uint32_t size, uint32_t elementCap);

  // Reads until the top-level value is complete, the data ends or an error is set.
  void Run();
  uint32_t Position() const { return position_; }

 private:
  // An open array or map.
  struct Frame {
    // For the map {"a": 1} this is 2: done goes from 0 to 1 at the key and to 2 at the value, and
    // the map closes on the next call of NextMarkerRole.
    uint32_t expected;  // elements, or twice the pairs (keys and values counted apart)
    uint32_t done;      // how many of those have been started
    bool isMap;
  };

  // Fixed-width big-endian numbers; false (with the truncation error set) when cut short.
  bool ReadFixed(uint8_t& value);
  bool ReadFixed(uint16_t& value);
  bool ReadFixed(uint32_t& value);
  bool ReadFixed(uint64_t& value);
  // length bytes of text, left in the input.
  bool ReadFixed(uint32_t length, std::string_view& text);
  // A string in the length form of markerClass (fixstr, str8, str16, str32).
  bool ReadString(uint8_t marker, uint8_t markerClass, std::string_view& text);
  // length raw bytes.
  bool ReadBytes(uint32_t length, BindingBlob& bytes);
  // The announced count of a container marker.
  bool ReadCount(uint8_t marker, uint8_t markerClass, uint32_t& count);

  // Closes the containers that are complete and tells what the next marker is: false when
  // the top-level value is complete or an array is full (the error set then). keyDue tells
  // that the marker is a map key.
  bool NextMarkerRole(bool& keyDue);
  // Acts on one value marker; false once an error is set.
  bool ReadValue(uint8_t marker);
  void SetError(const std::string& message);
  // The errors of a number, or of a string of length bytes, cut short at the current
  // position; always false.
  [[gnu::cold, gnu::noinline]] bool Truncated(const char* format);
  [[gnu::cold, gnu::noinline]] bool StringTruncated(uint32_t length);

  BindingResult& result_;
  // Borrowed, not copied. The buffer must stay valid while the reader runs, also because
  // pendingKey_ points into it.
  const uint8_t* data_;
  uint32_t size_;
  uint32_t elementCap_;
  // Stays at or below size_, since bytes are checked before they are taken. That keeps size_ -
  // position_ from wrapping in the length checks.
  uint32_t position_ = 0;
  // Run tests this flag rather than the return values of ReadValue and ReadString, so an error has
  // to go through SetError to stop the loop.
  bool failed_ = false;
  BindingTreeBuilder builder_;
  // A frame is pushed together with a Start call on the builder and popped together with the
  // matching End call. Breaking that pairing would attach later values to the wrong container.
  InlineStack<Frame, 32> frames_;
  bool topStarted_ = false;      // the top-level value's marker has been read
  // One key serves all levels: the builder receives it when the value's marker comes up, before a
  // nested map can read a key of its own.
  std::string_view pendingKey_;  // the innermost map's key, in the input
};

}  // namespace

// On a little-endian host the bytes 12 34 load as 0x3412 and come out as 0x1234. The cast drops
// the bits that the left shift moves above the lower 16.
uint16_t ByteSwap16(uint16_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t ByteSwap32(uint32_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return __builtin_bswap32(value);
}

uint64_t ByteSwap64(uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return __builtin_bswap64(value);
}

bool IsMessagePackContainerStart(const uint8_t* data, uint32_t size) {
  // Must come first, as data has no readable byte when size is 0.
  if (size == 0) return false;
  const uint8_t marker = data[0];
  return (marker >= 0x80 && marker <= 0x9F) || (marker >= 0xDC && marker <= 0xDF);
}

void ParseMessagePack(BindingResult& out, uint32_t* consumed, const uint8_t* data, uint32_t size) {
  ParseMessagePackWithElementCap(out, consumed, data, size, kMaxReaderElements);
}

// The cap goes to two places: NextMarkerRole checks it before each array element, and the builder
// gets it among its options.
MessagePackReader::MessagePackReader(BindingResult& result, const uint8_t* data, uint32_t size,
                                     uint32_t elementCap)
    : result_(result),
      data_(data),
      size_(size),
      elementCap_(elementCap),
      builder_(result, {.elementCap = elementCap,
                        .inputSize = size,
                        .reopenedArray = BindingTreeBuilder::ReopenedArray::kOverwrite}) {}

// The builder closes what is open first: the failure replaces the whole tree.
void MessagePackReader::SetError(const std::string& message) {
  builder_.Finish();
  result_.SetError(message);
  failed_ = true;
}

// Leaves position_ at the first byte of the number, not at the marker, and that is the position
// the message names.
bool MessagePackReader::Truncated(const char* format) {
  SetError(Format(format, position_));
  return false;
}

// The length bytes have been consumed by now. A str8 whose marker is at 0 and length at 1 is
// reported at position 2, where its text would begin.
bool MessagePackReader::StringTruncated(uint32_t length) {
  SetError(Format(kStringTruncated, length, position_));
  return false;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadFixed(uint8_t& value) {
  if (size_ - position_ < 1) return Truncated(kTruncated8);
  value = data_[position_++];
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadFixed(uint16_t& value) {
  if (size_ - position_ < 2) return Truncated(kTruncated16);
  // Copied instead of read through a pointer, because a number can start at any offset and a
  // misaligned load is undefined behaviour.
  std::memcpy(&value, data_ + position_, 2);
  value = ByteSwap16(value);
  position_ += 2;
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadFixed(uint32_t& value) {
  if (size_ - position_ < 4) return Truncated(kTruncated32);
  std::memcpy(&value, data_ + position_, 4);
  value = ByteSwap32(value);
  position_ += 4;
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadFixed(uint64_t& value) {
  if (size_ - position_ < 8) return Truncated(kTruncated64);
  std::memcpy(&value, data_ + position_, 8);
  value = ByteSwap64(value);
  position_ += 8;
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadFixed(uint32_t length,
                                                                std::string_view& text) {
  // Compares with what remains instead of adding length to position_: an announced length near
  // 2^32 would wrap that sum and pass the check.
  if (size_ - position_ < length) return StringTruncated(length);
  text = std::string_view(reinterpret_cast<const char*>(data_ + position_), length);
  position_ += length;
  return true;
}

bool MessagePackReader::ReadBytes(uint32_t length, BindingBlob& bytes) {
  // Checked before the copy, so an oversized announced length fails without allocating anything
  // for it.
  if (size_ - position_ < length) {
    SetError(Format(kBytesTruncated, length, position_));
    return false;
  }
  bytes.assign(data_ + position_, data_ + position_ + length);
  position_ += length;
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadString(uint8_t marker,
                                                                 uint8_t markerClass,
                                                                 std::string_view& text) {
  uint32_t length = 0;
  if (markerClass == kFixStr) {
    // The low five bits hold the length, so 0xA5 announces 5 bytes and 0xBF the maximum of 31.
    length = marker & 0x1Fu;
  } else if (markerClass == kStr8) {
    uint8_t value = 0;
    if (!ReadFixed(value)) return false;
    length = value;
  } else if (markerClass == kStr16) {
    uint16_t value = 0;
    if (!ReadFixed(value)) return false;
    length = value;
  } else {
    if (!ReadFixed(length)) return false;
  }
  return ReadFixed(length, text);
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadCount(uint8_t marker, uint8_t markerClass,
                                                                uint32_t& count) {
  switch (markerClass) {
    case kFixMap:
    case kFixArray:
      // The low four bits hold the count: 0x93 is an array of 3 elements, 0x82 a map of 2 pairs.
      count = marker & 0x0Fu;
      return true;
    case kArray16:
    case kMap16: {
      uint16_t value = 0;
      if (!ReadFixed(value)) return false;
      count = value;
      return true;
    }
    // kArray32 and kMap32. Callers pass container classes only; another class would have four
    // bytes taken as its count.
    default:
      return ReadFixed(count);
  }
}

[[gnu::always_inline]] inline bool MessagePackReader::NextMarkerRole(bool& keyDue) {
  keyDue = false;
  // Loops because one finished child can complete its parents too. After the last byte of 91 91
  // 01, which is [[1]], a single call closes both arrays.
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    // Tested before the cap, so an array of exactly elementCap_ elements closes normally and only
    // a further element fails.
    if (frame.done == frame.expected) {
      // Copied out first, since frame refers to the entry that pop_back removes.
      const bool isMap = frame.isMap;
      frames_.pop_back();
      if (isMap) {
        builder_.EndStructure();
      } else {
        builder_.EndCollection();  // within the cap: it was checked element by element
      }
      continue;
    }
    if (!frame.isMap) {
      if (frame.done == elementCap_) {
        // The position just past the element's marker, as for the other containers' errors.
        SetError(Format(kTooManyElements, position_ + 1, elementCap_));
        return false;
      }
      // Counted when the element starts, not when it ends. A nested container is thus already
      // accounted for in its parent when its own frame goes on top.
      ++frame.done;
      return true;
    }
    // An even count means that whole pairs are behind, so a key is next; an odd count means that a
    // key is waiting for its value.
    if (frame.done % 2 == 0) {
      ++frame.done;
      keyDue = true;
      return true;
    }
    // The member exists only once its value starts: a key whose value is cut off adds none.
    builder_.Key(pendingKey_);
    ++frame.done;
    return true;
  }
  // No container is open here. The first call lets the top-level marker through, and the next one
  // that arrives here ends the read before a trailing byte is consumed.
  if (topStarted_) return false;
  topStarted_ = true;
  return true;
}

[[gnu::always_inline]] inline bool MessagePackReader::ReadValue(uint8_t marker) {
  const uint8_t markerClass = kMarkerClasses[marker];
  switch (markerClass) {
    case kFixMap:
    case kFixArray:
    case kArray16:
    case kArray32:
    case kMap16:
    case kMap32: {
      // With 1000 containers open, another one is refused even if it is empty.
      if (builder_.Depth() >= kMaxNestingDepth) {
        SetError(Format(kTooDeep, position_));
        return false;
      }
      uint32_t count = 0;
      // Read before the container is opened, so a cut-off count starts neither a builder level nor
      // a frame.
      if (!ReadCount(marker, markerClass, count)) return false;
      const bool isMap = markerClass == kFixMap || markerClass == kMap16 || markerClass == kMap32;
      if (isMap) {
        builder_.StartStructure();
        // A count of 0 also pushes a frame. It is closed by the next NextMarkerRole call, or by
        // Finish in Run when the data ends there.
        frames_.push_back(Frame{2 * count, 0, true});  // modulo 2^32
      } else {
        builder_.StartCollection();
        frames_.push_back(Frame{count, 0, false});
      }
      return true;  // the frame stays until its count is reached
    }
    case kFixInt:
      // The int8_t cast covers both marker ranges: 0x7F stays 127, 0xE0 becomes -32 and 0xFF
      // becomes -1.
      builder_.Place().SetSigned(static_cast<int64_t>(static_cast<int8_t>(marker)));
      break;
    case kNil:
      // Nil takes its place in the array or map but sets no value there, so the elements after it
      // keep their indices.
      builder_.Place();
      break;
    case kFalse:
      builder_.Place().SetBool(false);
      break;
    case kTrue:
      builder_.Place().SetBool(true);
      break;
    case kFixStr:
    case kStr8:
    case kStr16:
    case kStr32: {
      std::string_view text;
      if (!ReadString(marker, markerClass, text)) return false;
      builder_.String(text);
      break;
    }
    case kBin8:
    case kBin16:
    case kBin32: {
      uint32_t length = 0;
      if (markerClass == kBin8) {
        uint8_t value = 0;
        if (!ReadFixed(value)) return false;
        length = value;
      } else if (markerClass == kBin16) {
        uint16_t value = 0;
        if (!ReadFixed(value)) return false;
        length = value;
      } else if (!ReadFixed(length)) {
        return false;
      }
      BindingBlob bytes;
      // The length bytes are consumed by now, so a truncation error names the position where the
      // raw bytes would begin.
      if (!ReadBytes(length, bytes)) return false;
      builder_.Place().SetBlob(std::move(bytes));
      break;
    }
    case kFloat32: {
      uint32_t bits = 0;
      if (!ReadFixed(bits)) return false;
      // The byte order is corrected on the integer bits before they are viewed as a float.
      // Widening to double is exact.
      builder_.Place().SetFloat(static_cast<double>(std::bit_cast<float>(bits)));
      break;
    }
    case kFloat64: {
      uint64_t bits = 0;
      if (!ReadFixed(bits)) return false;
      builder_.Place().SetFloat(std::bit_cast<double>(bits));
      break;
    }
    case kUint8: {
      uint8_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetUnsigned(value);
      break;
    }
    case kUint16: {
      uint16_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetUnsigned(value);
      break;
    }
    case kUint32: {
      uint32_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetUnsigned(value);
      break;
    }
    case kUint64: {
      uint64_t value = 0;
      if (!ReadFixed(value)) return false;
      // Kept unsigned, so eight bytes of 0xFF give 18446744073709551615 and not -1.
      builder_.Place().SetUnsigned(value);
      break;
    }
    case kInt8: {
      uint8_t value = 0;
      if (!ReadFixed(value)) return false;
      // The narrow cast has to come before the widening one, as it carries the sign: 0xFE becomes
      // -2, where widening directly would give 254. The 16-bit and 32-bit cases work the same way.
      builder_.Place().SetSigned(static_cast<int64_t>(static_cast<int8_t>(value)));
      break;
    }
    case kInt16: {
      uint16_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetSigned(static_cast<int64_t>(static_cast<int16_t>(value)));
      break;
    }
    case kInt32: {
      uint32_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetSigned(static_cast<int64_t>(static_cast<int32_t>(value)));
      break;
    }
    case kInt64: {
      uint64_t value = 0;
      if (!ReadFixed(value)) return false;
      builder_.Place().SetSigned(static_cast<int64_t>(value));
      break;
    }
    default:  // 0xC1 and the extension types
      SetError(Format(kInvalidData, position_));
      return false;
  }
  return true;
}

// For the bytes 81 A1 61 01, the first marker opens a map expecting 2 entries, A1 61 is read as
// the key "a", and 01 first hands that key to the builder and then stores 1. Empty input skips the
// loop and stores no value.
void MessagePackReader::Run() {
  while (position_ < size_ && !failed_) {
    bool keyDue = false;
    // Asked before the marker is taken, so position_ stays at the end of the value when other
    // bytes follow it.
    if (!NextMarkerRole(keyDue)) break;  // the top-level value is complete, or an array full
    const uint8_t marker = data_[position_++];
    if (!keyDue) {
      ReadValue(marker);
      continue;
    }
    const uint8_t markerClass = kMarkerClasses[marker];
    if (!IsStringClass(markerClass)) {
      SetError(Format(kKeyNotString, position_));
      break;
    }
    ReadString(marker, markerClass, pendingKey_);
  }
  // Closes containers that the data left open. After an error this is a second Finish, because
  // SetError has already called it.
  builder_.Finish();
}

void ParseMessagePackWithElementCap(BindingResult& out, uint32_t* consumed, const uint8_t* data,
                                    uint32_t size, uint32_t elementCap) {
  BindingResult result;
  uint32_t position = 0;
  {
    // The inner scope ends the reader, and with it the builder that works on result, before result
    // is moved. The position must be fetched while the reader still exists.
    MessagePackReader reader(result, data, size, elementCap);
    reader.Run();
    position = reader.Position();
  }
  // Written on failure too, with the position at which reading stopped.
  if (consumed != nullptr) *consumed = position;
  out.MoveAssign(std::move(result));
}

}  // namespace vek
