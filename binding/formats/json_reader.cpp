#include "binding/formats/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <new>
#include <string_view>

#include "binding/formats/rapidjson_allocator.h"
#include "binding/formats/reader_element_cap.h"
#include "format_log/format.h"

namespace vek {
namespace {

constexpr char kParseErrorFormat[] = "Error: %s at offset %u.";
constexpr char kTooDeepFormat[] = "Error: Nesting deeper than 1000 levels at offset %u.";
constexpr char kTooManyElementsFormat[] = "Error: More than %u elements in one array at offset %u.";
static_assert(kMaxNestingDepth == 1000, "the message names the depth");

// A text ends at its first NUL character, also one written as \u0000.
std::string_view UpToNul(const char* text, unsigned length) {
  // Eight bytes at a time: a word has a zero byte when (w - 0x01..) & ~w & 0x80.. is not 0.
  unsigned i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, text + i, sizeof word);
    if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0) break;
  }
  for (; i < length; ++i) {
    if (text[i] == '\0') return {text, i};
  }
  return {text, length};
}

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The last eight bytes of a text longer than eight, else 0.
uint64_t TailKey(std::string_view text) {
  uint64_t tail = 0;
  if (text.size() > 8) __builtin_memcpy(&tail, text.data() + text.size() - 8, sizeof tail);
  return tail;
}

uint32_t RecentSlot(size_t length, uint64_t orderKey, uint64_t tail) {
  const uint64_t mixed = (orderKey ^ tail ^ length) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mixed >> 56);
}

}  // namespace

BindingPropertyBuilder::BindingPropertyBuilder(BindingProperty& root, uint32_t elementCap)
    : root_(root), target_(&root), elementCap_(elementCap) {
  frames_.reserve(16);
  slots_.reserve(64);
}

BindingPropertyBuilder::~BindingPropertyBuilder() {
  Finish();
  for (const RecentName& recent : recent_) {
    if (recent.entry != nullptr) root_.arena_->ReleaseName(recent.entry);
  }
  for (BindingProperty* chunk : elementChunks_) ArenaHeapFree(chunk);
}

[[gnu::always_inline]] inline BindingProperty& BindingPropertyBuilder::PushElement() {
  if (nextElement_ == elementLimit_) NextElementChunk();
  ++elementCount_;
  return *new (nextElement_++) BindingProperty(BindingProperty::ChildOf{}, root_.arena_);
}

void BindingPropertyBuilder::NextElementChunk() {
  const uint32_t chunk = elementCount_ / kElementChunk;
  if (chunk == elementChunks_.size()) {
    elementChunks_.push_back(
        static_cast<BindingProperty*>(ArenaHeapAllocate(kElementChunk, sizeof(BindingProperty))));
  }
  nextElement_ = elementChunks_[chunk];
  elementLimit_ = nextElement_ + kElementChunk;
}

// Back to count elements on the stack, the rest given to their array.
void BindingPropertyBuilder::RewindElements(uint32_t count) {
  elementCount_ = count;
  const uint32_t chunk = count / kElementChunk;
  if (chunk < elementChunks_.size()) {
    nextElement_ = elementChunks_[chunk] + count % kElementChunk;
    elementLimit_ = elementChunks_[chunk] + kElementChunk;
  } else {
    nextElement_ = elementLimit_ = nullptr;
  }
}

InternedName* BindingPropertyBuilder::Intern(std::string_view text) {
  if (text.empty()) return &SharedEmptyName();
  const uint64_t orderKey = NameOrderKey(text);
  const uint64_t tail = TailKey(text);
  RecentName& recent = recent_[RecentSlot(text.size(), orderKey, tail) % kRecentNames];
  // The first and the last eight bytes cover texts of up to sixteen bytes.
  if (recent.entry != nullptr && recent.orderKey == orderKey && recent.length == text.size() &&
      recent.tail == tail &&
      (text.size() <= 16 ||
       __builtin_memcmp(recent.entry->text.data() + 8, text.data() + 8, text.size() - 16) == 0)) {
    ++recent.entry->count;
    return recent.entry;
  }
  PropertyArena& arena = PropertyArena::GetOrCreate(root_);
  InternedName* entry = arena.InternName(text, Fnv1aHash(text, kFnv1aBasis));
  if (recent.entry != nullptr) arena.ReleaseName(recent.entry);
  ++entry->count;  // the slot's own reference
  recent = {entry, orderKey, tail, text.size()};
  return entry;
}

// Inside an array every value is a new element; inside an object the last key chose the
// target, and at the top level it is the root.
[[gnu::always_inline]] inline BindingProperty& BindingPropertyBuilder::Place() {
  if (array_ != nullptr) target_ = &PushElement();
  return *target_;
}

inline bool BindingPropertyBuilder::Open() {
  if (frames_.size() < kMaxNestingDepth) return true;
  tooDeep_ = true;
  return false;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Null() {
  Place();
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Bool(bool value) {
  Place().SetBool(value);
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Int(int value) {
  Place().SetSigned(static_cast<int64_t>(value));
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Uint(unsigned value) {
  Place().SetUnsigned(value);
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Int64(int64_t value) {
  Place().SetSigned(value);
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Uint64(uint64_t value) {
  Place().SetUnsigned(value);
  return true;
}

[[gnu::always_inline]] inline bool BindingPropertyBuilder::Double(double value) {
  Place().SetFloat(value);
  return true;
}

bool BindingPropertyBuilder::RawNumber(const char* text, unsigned length, bool copy) {
  return String(text, length, copy);  // only with a flag that is never given
}

bool BindingPropertyBuilder::String(const char* text, unsigned length, bool) {
  BindingProperty& value = Place();
  value.SetInterned(Intern(UpToNul(text, length)));
  return true;
}

bool BindingPropertyBuilder::StartObject() {
  if (!Open()) return false;
  BindingProperty& value = Place();
  value.MakeStructure();
  // A repeated key may reopen an object that has members already: those go on directly.
  const bool collecting = value.Size() == 0;
  frames_.push_back({&value, static_cast<uint32_t>(slots_.size()), collecting});
  array_ = nullptr;
  return true;
}

bool BindingPropertyBuilder::Key(const char* text, unsigned length, bool) {
  InternedName* entry = Intern(UpToNul(text, length));
  Frame& frame = frames_.back();
  if (!frame.collecting) {
    target_ = &frame.container->Member(entry);
    return true;
  }
  BindingProperty::MemberSlot* first = slots_.data() + frame.first;
  const uint32_t count = static_cast<uint32_t>(slots_.size()) - frame.first;
  bool found;
  const uint32_t position = BindingProperty::LowerBound(first, count, entry, found);
  if (found) {
    root_.arena_->ReleaseName(entry);  // a repeated key: the same member again
    target_ = &first[position].node->value;
    return true;
  }
  if (count == BindingProperty::kMaxLeafSlots) {
    Collect(frame);
    target_ = &frame.container->Member(entry);
    return true;
  }
  BindingProperty::MemberNode* node = frame.container->NewMemberNode(entry);
  slots_.insert(slots_.begin() + frame.first + position, {entry->orderKey, node});
  target_ = &node->value;
  return true;
}

bool BindingPropertyBuilder::EndObject(unsigned) {
  Collect(frames_.back());
  Close();
  return true;
}

inline void BindingPropertyBuilder::Close() {
  frames_.pop_back();
  array_ = nullptr;
  if (!frames_.empty() && frames_.back().container->kind_ == BindingPropertyKind::Collection) {
    array_ = frames_.back().container;
  }
}

bool BindingPropertyBuilder::Collect(Frame& frame) {
  if (!frame.collecting) return true;
  frame.collecting = false;
  if (frame.container->kind_ == BindingPropertyKind::Structure) {
    frame.container->AdoptSortedMembers(slots_.data() + frame.first,
                                        static_cast<uint32_t>(slots_.size()) - frame.first);
    slots_.resize(frame.first);
    return true;
  }
  const uint32_t count = elementCount_ - frame.first;
  if (count == 0) return true;
  BindingProperty::Collection& collection = *frame.container->value_.collection;
  // The bound is checked here, once per array, rather than per value: growing the array past
  // it would throw.
  if (uint64_t{collection.size} + count > elementCap_) {
    for (uint32_t i = frame.first; i < elementCount_; ++i) {
      elementChunks_[i / kElementChunk][i % kElementChunk].~BindingProperty();
    }
    RewindElements(frame.first);
    return false;
  }
  if (collection.size == 0) {
    auto* elements =
        static_cast<BindingProperty*>(ArenaHeapAllocate(count, sizeof(BindingProperty)));
    CopyElements(elements, frame.first, count);
    frame.container->AdoptElements(elements, count);
  } else {
    frame.container->Reserve(collection.size + count);
    CopyElements(collection.elements + collection.size, frame.first, count);
    collection.size += count;
  }
  RewindElements(frame.first);
  return true;
}

// The elements move bitwise: their payloads live in the arena and on the heap.
void BindingPropertyBuilder::CopyElements(BindingProperty* to, uint32_t first,
                                          uint32_t count) const {
  for (uint32_t done = 0; done < count;) {
    const uint32_t at = first + done;
    const uint32_t inChunk = kElementChunk - at % kElementChunk;
    const uint32_t run = count - done < inChunk ? count - done : inChunk;
    memcpy(static_cast<void*>(to + done), elementChunks_[at / kElementChunk] + at % kElementChunk,
           run * sizeof(BindingProperty));
    done += run;
  }
}

void BindingPropertyBuilder::Finish() {
  for (size_t i = frames_.size(); i-- > 0;) Collect(frames_[i]);
  frames_.clear();
  array_ = nullptr;
}

bool BindingPropertyBuilder::StartArray() {
  if (!Open()) return false;
  BindingProperty& value = Place();
  value.MakeCollection();
  // A repeated key may reopen an array that has elements already: the new ones are collected
  // too and join them when it closes.
  frames_.push_back({&value, elementCount_, true});
  array_ = &value;
  return true;
}

bool BindingPropertyBuilder::EndArray(unsigned) {
  if (!Collect(frames_.back())) {
    tooManyElements_ = true;
    return false;
  }
  Close();
  return true;
}

BindingResult JsonToProperty(const char* text) {
  return JsonToPropertyWithElementCap(text, kMaxReaderElements);
}

BindingResult JsonToPropertyWithElementCap(const char* text, uint32_t elementCap) {
  BindingResult result;
  if (text == nullptr) return result;
  size_t skipped = 0;
  while (IsBlank(text[skipped])) ++skipped;
  if (text[skipped] == '\0') return result;  // a blank text is an empty value

  BindingPropertyBuilder builder(result, elementCap);
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, HookedRapidJsonAllocator> reader;
  rapidjson::StringStream stream(text + skipped);
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseDefaultFlags>(stream, builder);
  builder.Finish();
  if (parsed) return result;

  const size_t at = parsed.Offset() + skipped;
  const unsigned offset = static_cast<unsigned>(at);
  if (builder.TooDeep()) {
    result.SetError(Format(kTooDeepFormat, offset));
    return result;
  }
  if (builder.TooManyElements()) {
    result.SetError(Format(kTooManyElementsFormat, elementCap, offset));
    return result;
  }
  rapidjson::ParseErrorCode code = parsed.Code();
  // This RapidJSON release reports an unescaped control character in a string as an invalid
  // escape (its offset is the character itself, while a bad escape's is its backslash); the
  // error is an invalid encoding, as later releases name it.
  if (code == rapidjson::kParseErrorStringEscapeInvalid &&
      static_cast<unsigned char>(text[at]) < 0x20) {
    code = rapidjson::kParseErrorStringInvalidEncoding;
  }
  result.SetError(Format(kParseErrorFormat, rapidjson::GetParseError_En(code), offset));
  return result;
}

BindingResult JsonToProperty(const std::string& text) {
  return JsonToProperty(text.c_str());
}

}  // namespace vek
