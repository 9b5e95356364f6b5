#include "binding/formats/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <optional>
#include <string>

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

// Texts and keys end at their first NUL byte, which only an escape writes.
std::string_view UpToNul(std::string_view text) {
  const void* nul = memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<const char*>(nul) - text.data());
}

using RapidJsonReader =
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, HookedRapidJsonAllocator>;

// Decodes a text with escapes once more, on its own, with RapidJSON's own decoding. The reader
// and the copy are made at the first such text and serve every later one.
class EscapedTextDecoder {
 public:
  // quoted: a text with its quotes that has been read once without an error.
  std::string_view Decode(std::string_view quoted);

 private:
  struct CopyHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CopyHandler> {
    std::string& copy;
    bool String(const char* text, rapidjson::SizeType length, bool) {
      copy.assign(text, length);
      return true;
    }
  };

  std::optional<RapidJsonReader> reader_;
  std::string copy_;
};

// Out of line: the readers' hot path stays small.
[[gnu::noinline]] std::string_view EscapedTextDecoder::Decode(std::string_view quoted) {
  copy_.clear();
  if (!reader_) reader_.emplace();
  CopyHandler handler{{}, copy_};
  rapidjson::MemoryStream stream(quoted.data(), quoted.size());
  reader_->Parse<rapidjson::kParseDefaultFlags>(stream, handler);
  return copy_;
}

// The input as RapidJSON reads it: up to a NUL byte, and when bounded up to its size as well.
// It is read through the caller's reference rather than copied into each parse function, so
// that the handler sees where a text ends. The reader runs in its in-situ mode, which hands
// the decoded bytes of each text to the input stream; this one only counts them. An escape is
// longer than what it decodes to, so a text that put as many bytes as it spans has none and is
// handed on where it lies in the input, never copied; only a text with an escape is decoded
// again, into a copy.
template <bool kBounded>
class JsonInputStream {
 public:
  using Ch = char;
  JsonInputStream(const char* text, size_t size) : src_(text), head_(text), end_(text + size) {}

  char Peek() const {
    if constexpr (kBounded) {
      if (src_ == end_) return '\0';
    }
    return *src_;
  }
  char Take() {
    if constexpr (kBounded) {
      if (src_ == end_) return '\0';
    }
    return *src_++;
  }
  size_t Tell() const { return static_cast<size_t>(src_ - head_); }

  // A text starts just past its opening quote; the reader puts its bytes, then a NUL.
  char* PutBegin() {
    textStart_ = src_;
    putCount_ = 0;
    return nullptr;
  }
  void Put(char) { ++putCount_; }
  void Flush() {}
  size_t PutEnd(char*) { return putCount_; }

  // The text put last, which the reader has just passed; an escaped NUL ends it.
  std::string_view Text() {
    const size_t length = static_cast<size_t>(src_ - textStart_) - 1;  // up to the quote
    if (length + 1 == putCount_) return {textStart_, length};
    return UpToNul(escaped_.Decode({textStart_ - 1, length + 2}));
  }

 private:
  const char* src_;
  const char* const head_;
  const char* const end_;
  const char* textStart_ = nullptr;
  size_t putCount_ = 0;
  EscapedTextDecoder escaped_;
};

// RapidJSON's handler: every event goes to the tree builder, texts as the stream decoded them.
template <typename Stream>
class JsonTreeHandler {
  static_assert(rapidjson::StreamTraits<Stream>::copyOptimization == 0,
                "the handler reads the texts of the reader's own stream");

 public:
  JsonTreeHandler(BindingTreeBuilder& builder, Stream& stream)
      : builder_(builder), stream_(stream) {}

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
  bool RawNumber(const char* text, unsigned length, bool) {
    builder_.String({text, length});  // only with a flag that is never given
    return true;
  }
  bool String(const char*, unsigned, bool) {
    builder_.String(stream_.Text());
    return true;
  }
  bool StartObject() { return builder_.StartStructure(); }
  bool Key(const char*, unsigned, bool) {
    builder_.Key(stream_.Text());
    return true;
  }
  bool EndObject(unsigned) {
    builder_.EndStructure();
    return true;
  }
  bool StartArray() { return builder_.StartCollection(); }
  bool EndArray(unsigned) { return builder_.EndCollection(); }

 private:
  BindingTreeBuilder& builder_;
  Stream& stream_;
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
    JsonTreeHandler<Stream> handler(builder, stream);
    RapidJsonReader reader;
    parsed = reader.Parse<rapidjson::kParseInsituFlag>(stream, handler);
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
  const size_t size = strlen(text + skipped);
  JsonInputStream<false> stream(text + skipped, size);
  return ReadJson(stream, text, skipped, size, elementCap);
}

BindingResult JsonToProperty(const std::string& text) {
  if (text.empty()) return BindingResult();
  size_t skipped = 0;
  while (IsBlank(text[skipped])) ++skipped;
  if (text[skipped] == '\0') return BindingResult();
  // The stream ends at a NUL inside the text, as at the end.
  JsonInputStream<false> stream(text.c_str() + skipped, text.size() - skipped);
  return ReadJson(stream, text.c_str(), skipped, text.size() - skipped, kMaxReaderElements);
}

BindingResult JsonToProperty(std::string_view text) {
  size_t skipped = 0;
  while (skipped < text.size() && IsBlank(text[skipped])) ++skipped;
  if (skipped == text.size() || text[skipped] == '\0') return BindingResult();
  // The bounded stream reads a NUL at the end, as at a NUL inside: both end the text.
  JsonInputStream<true> stream(text.data() + skipped, text.size() - skipped);
  return ReadJson(stream, text.data(), skipped, text.size() - skipped, kMaxReaderElements);
}

}  // namespace vek
