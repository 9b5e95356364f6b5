#include "binding/formats/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cassert>
#include <cstring>

#include "binding/formats/binding_tree_builder.h"
#include "binding/formats/rapidjson_allocator.h"
#include "binding/formats/reader_element_cap.h"
#include "format_log/format.h"

namespace vek {
namespace {

constexpr char kParseErrorFormat[] = "Error: %s at offset %u.";
constexpr char kTooDeepFormat[] = "Error: Nesting deeper than 1000 levels at offset %u.";
constexpr char kTooManyElementsFormat[] = "Error: More than %u elements in one array at offset %u.";
static_assert(kMaxNestingDepth == 1000, "the message names the depth");

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Texts and keys end at their first NUL byte, which only an escape writes. Eight bytes at a
// time, inline: most texts are short, where a library call costs more than the search.
std::string_view UpToNul(std::string_view text) {
  const char* bytes = text.data();
  const size_t length = text.size();
  size_t i = 0;
  // A word has a zero byte when (w - 0x01..) & ~w & 0x80.. is not 0.
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0) break;
  }
  for (; i < length; ++i) {
    if (bytes[i] == '\0') return text.substr(0, i);
  }
  return text;
}

// A text that ends at its NUL, like RapidJSON's string stream, but read through the caller's
// reference rather than copied into each parse function: the handler sees where the reader
// stands.
struct NulEndedStream {
  using Ch = char;
  explicit NulEndedStream(const char* text) : src_(text), head_(text) {}
  char Peek() const { return *src_; }
  char Take() { return *src_++; }
  size_t Tell() const { return static_cast<size_t>(src_ - head_); }
  // Never written: the reader writes only to in-situ streams.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  void Flush() {}
  size_t PutEnd(char*) { return 0; }

  const char* src_;
  const char* head_;
};

// RapidJSON's handler: every event goes to the tree builder.
template <typename Stream>
class JsonTreeHandler {
  static_assert(rapidjson::StreamTraits<Stream>::copyOptimization == 0,
                "the handler reads the position of the reader's own stream");

 public:
  // head is where stream started.
  JsonTreeHandler(BindingTreeBuilder& builder, const Stream& stream, const char* head)
      : builder_(builder), stream_(stream), head_(head) {}

  bool Null() {
    builder_.Place();
    return true;
  }
  bool Bool(bool value) {
    builder_.Place().SetBool(value);
    return true;
  }
  bool Int(int value) {
    builder_.Place().SetSigned(static_cast<int64_t>(value));
    return true;
  }
  bool Uint(unsigned value) {
    builder_.Place().SetUnsigned(value);
    return true;
  }
  bool Int64(int64_t value) {
    builder_.Place().SetSigned(value);
    return true;
  }
  bool Uint64(uint64_t value) {
    builder_.Place().SetUnsigned(value);
    return true;
  }
  bool Double(double value) {
    builder_.Place().SetFloat(value);
    return true;
  }
  bool RawNumber(const char* text, unsigned length, bool copy) {
    return String(text, length, copy);  // only with a flag that is never given
  }
  bool String(const char* text, unsigned length, bool) {
    builder_.String(InInput(text, length));
    return true;
  }
  bool StartObject() { return builder_.StartStructure(); }
  bool Key(const char* text, unsigned length, bool) {
    builder_.Key(InInput(text, length));
    return true;
  }
  bool EndObject(unsigned) {
    builder_.EndStructure();
    return true;
  }
  bool StartArray() { return builder_.StartCollection(); }
  bool EndArray(unsigned) { return builder_.EndCollection(); }

 private:
  // The reader's copy of a text was just written a byte at a time, and the builder's wide
  // loads of it would stall; a text without escapes is the same bytes in the input. The reader
  // stands past the closing quote, and the decoded length reaches back to the opening quote
  // exactly when there is no escape: an escape is longer than what it decodes to, and a quote
  // inside a text follows a backslash, which never stands before an opening quote.
  std::string_view InInput(const char* text, unsigned length) const {
    const size_t end = stream_.Tell();
    if (end >= size_t{length} + 2) {
      const char* start = head_ + (end - 1 - length);
      if (start[-1] == '"' && (start - 1 == head_ || start[-2] != '\\')) {
        assert(memcmp(start, text, length) == 0);
        return {start, length};
      }
    }
    return UpToNul({text, length});
  }

  BindingTreeBuilder& builder_;
  const Stream& stream_;
  const char* const head_;
};

// Reads stream, which starts at text + skipped where no blank stands; size is what remains of
// the input.
template <typename Stream>
BindingResult ReadJson(Stream& stream, const char* text, size_t skipped, size_t size,
                       uint32_t elementCap) {
  BindingResult result;
  rapidjson::ParseResult parsed;
  bool tooDeep = false;
  bool tooManyElements = false;
  {
    // Gone before the result is touched again: it holds names of the result's tree.
    BindingTreeBuilder builder(result, {.elementCap = elementCap, .inputSize = size});
    JsonTreeHandler<Stream> handler(builder, stream, text + skipped);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, HookedRapidJsonAllocator>
        reader;
    parsed = reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler);
    tooDeep = builder.TooDeep();
    tooManyElements = builder.TooManyElements();
  }
  if (parsed) return result;

  const size_t at = parsed.Offset() + skipped;
  const unsigned offset = static_cast<unsigned>(at);
  if (tooDeep) {
    result.SetError(Format(kTooDeepFormat, offset));
    return result;
  }
  if (tooManyElements) {
    result.SetError(Format(kTooManyElementsFormat, elementCap, offset));
    return result;
  }
  rapidjson::ParseErrorCode code = parsed.Code();
  // This RapidJSON release reports an unescaped control character in a string as an invalid
  // escape (its offset is the character itself, while a bad escape's is its backslash); the
  // error is an invalid encoding, as later releases name it.
  if (code == rapidjson::kParseErrorStringEscapeInvalid && at < skipped + size &&
      static_cast<unsigned char>(text[at]) < 0x20) {
    code = rapidjson::kParseErrorStringInvalidEncoding;
  }
  result.SetError(Format(kParseErrorFormat, rapidjson::GetParseError_En(code), offset));
  return result;
}

}  // namespace

BindingResult JsonToProperty(const char* text) {
  return JsonToPropertyWithElementCap(text, kMaxReaderElements);
}

BindingResult JsonToPropertyWithElementCap(const char* text, uint32_t elementCap) {
  if (text == nullptr) return BindingResult();
  size_t skipped = 0;
  while (IsBlank(text[skipped])) ++skipped;
  if (text[skipped] == '\0') return BindingResult();  // a blank text is an empty value
  NulEndedStream stream(text + skipped);
  return ReadJson(stream, text, skipped, strlen(text + skipped), elementCap);
}

BindingResult JsonToProperty(const std::string& text) {
  if (text.empty()) return BindingResult();
  size_t skipped = 0;
  while (IsBlank(text[skipped])) ++skipped;
  if (text[skipped] == '\0') return BindingResult();
  NulEndedStream stream(text.c_str() + skipped);
  return ReadJson(stream, text.c_str(), skipped, text.size() - skipped, kMaxReaderElements);
}

BindingResult JsonToProperty(std::string_view text) {
  size_t skipped = 0;
  while (skipped < text.size() && IsBlank(text[skipped])) ++skipped;
  if (skipped == text.size() || text[skipped] == '\0') return BindingResult();
  // The memory stream reads a NUL at the end, as at a NUL inside: both end the text.
  rapidjson::MemoryStream stream(text.data() + skipped, text.size() - skipped);
  return ReadJson(stream, text.data(), skipped, text.size() - skipped, kMaxReaderElements);
}

}  // namespace vek
