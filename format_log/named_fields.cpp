/*
 * Turns a template with named placeholders into a positional one and collects the named arguments
 * on the way. FormatNamedFields walks the text once, gathers each placeholder into a
 * NamedFieldSpec and hands it to RenderNamedField, which may convert the argument, store it as a
 * field and append its positional form. Conversions rewrite the caller's array, so an argument may
 * have another type after the pass. FormatFieldValues is the separate step that formats a
 * positional template with field values.
 */
#include "format_log/named_fields.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace vek {
namespace {

constexpr std::string_view kKnownTypeSuffixes[] = {"_bool", "_int",  "_long", "_float",
                                                   "_str",  "_time", "_ip"};

// Only the text from the last underscore on is compared: "retry_count_int" has a known suffix,
// "user_id" has none although it holds an underscore.
bool HasKnownTypeSuffix(const std::string& name) {
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return false;
  const std::string_view suffix = std::string_view(name).substr(underscore);
  for (std::string_view known : kKnownTypeSuffixes) {
    if (suffix == known) return true;
  }
  return false;
}

const char* TypeSuffix(FailureFieldType type) {
  switch (type) {
    case FailureFieldType::kBool:
      return "_bool";
    case FailureFieldType::kInt64:
    case FailureFieldType::kUint64:
      return "_int";
    case FailureFieldType::kDouble:
      return "_float";
    case FailureFieldType::kString:
      break;
  }
  return "_str";
}

// False, zero and the empty string count as empty. A number already converted to text does not: 0
// becomes "0", which is shown and stored.
bool IsEmptyValue(const FailureFieldValue& value) {
  switch (value.type) {
    case FailureFieldType::kBool:
      return !value.scalar.boolean;
    case FailureFieldType::kInt64:
      return value.scalar.int64 == 0;
    case FailureFieldType::kUint64:
      return value.scalar.uint64 == 0;
    case FailureFieldType::kDouble:
      return value.scalar.real == 0.0;
    case FailureFieldType::kString:
      break;
  }
  return value.text.empty();
}

void ConvertToString(FailureFieldValue& value) {
  switch (value.type) {
    case FailureFieldType::kBool:
      value.text = value.scalar.boolean ? "true" : "false";
      break;
    case FailureFieldType::kInt64:
      value.text = std::to_string(value.scalar.int64);
      break;
    case FailureFieldType::kUint64:
      value.text = std::to_string(value.scalar.uint64);
      break;
    case FailureFieldType::kDouble:
      value.text = std::to_string(value.scalar.real);  // the text of "%f"
      break;
    case FailureFieldType::kString:
      return;
  }
  value.type = FailureFieldType::kString;
  value.scalar.uint64 = 0;
}

// True when the value was an integer and is now its 16 upper-case hexadecimal digits.
bool ConvertToHex(FailureFieldValue& value) {
  if (value.type != FailureFieldType::kInt64 && value.type != FailureFieldType::kUint64) {
    return false;
  }
  char digits[24];
  // Sixteen digits and the terminator fit the buffer; an unsigned 255 gives "00000000000000FF".
  snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(value.scalar.uint64));
  value.text = digits;
  value.type = FailureFieldType::kString;
  value.scalar.uint64 = 0;
  return true;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The latest part in the order name, "?", "@", ":" wins, so a placeholder has to give them in that
// order. "{n?none@str}" splits into n, none and str, while "{n@str?none}" collects the conversion
// "strnone", which matches nothing.
void AppendToPart(NamedFieldSpec& spec, char c) {
  if (spec.formatGiven) {
    spec.format += c;
  } else if (spec.conversionGiven) {
    spec.conversion += c;
  } else if (spec.emptyTextGiven) {
    spec.emptyText += c;
  } else {
    spec.name += c;
  }
}

}  // namespace

void RenderNamedField(NamedFieldSpec& spec, FailureFieldValue* args, uint32_t argNumber,
                      std::string& outTemplate, FailureFieldTable& fields) {
  FailureFieldValue& value = args[argNumber - 1];
  // Conversion comes first so that the suffix, the empty test and the stored field all see the
  // converted value: "{#n@str}" with the integer 5 stores "5" under "n_str". An unknown
  // conversion, or hex on a non-integer, changes nothing.
  if (spec.conversionGiven) {
    if (spec.conversion == "str") {
      ConvertToString(value);
    } else if (spec.conversion == "hex" && ConvertToHex(value)) {
      // The message shows the same digits as the field.
      spec.format = "016llX";
      spec.formatGiven = true;
    }
  }
  if (spec.typed && !HasKnownTypeSuffix(spec.name)) spec.name += TypeSuffix(value.type);
  // Returning here skips the store as well, so "{error?}" with an empty error leaves neither text
  // nor field.
  if (spec.emptyTextGiven && IsEmptyValue(value)) {
    outTemplate += spec.emptyText;
    return;
  }
  if (!spec.name.empty()) fields.insert_or_assign(spec.name, value);
  // The field is already stored; only the message loses the placeholder and the blanks before it,
  // so "Failed {code!}" leaves "Failed".
  if (spec.suppress) {
    while (!outTemplate.empty() && IsWhiteSpace(outTemplate.back())) outTemplate.pop_back();
  } else if (spec.printfSpec) {
    outTemplate += spec.format;
  } else {
    outTemplate += '%';
    outTemplate += std::to_string(argNumber);
    if (spec.formatGiven) {
      outTemplate += '$';
      outTemplate += spec.format;
    }
  }
}

void FormatNamedFields(const char* templateText, FailureFieldValue* args, uint32_t count,
                       std::string& outTemplate, FailureFieldTable& fields) {
  if (templateText == nullptr) return;
  uint32_t running = 1;
  bool inBraces = false;
  NamedFieldSpec spec;
  const char* cursor = templateText;
  while (*cursor != '\0') {
    if (inBraces) {
      const char c = *cursor++;
      // A marker is consumed wherever it stands inside the braces, so a literal one needs a
      // backslash: "{a:b:c}" collects the format "bc".
      switch (c) {
        case '}':
          if (running <= count) RenderNamedField(spec, args, running, outTemplate, fields);
          ++running;
          spec = NamedFieldSpec{};
          inBraces = false;
          break;
        case '!':
          spec.suppress = true;
          break;
        case '?':
          spec.emptyTextGiven = true;
          break;
        case '@':
          spec.conversionGiven = true;
          break;
        case ':':
          spec.formatGiven = true;
          break;
        case '{':
          break;
        case '\\':
          if (*cursor != '\0') AppendToPart(spec, *cursor++);
          break;
        default:
          AppendToPart(spec, c);
          break;
      }
      continue;
    }
    switch (*cursor) {
      case '%': {
        if (cursor[1] == '%') {
          // Stays doubled because outTemplate is itself a format, whereas doubled braces shrink to
          // one: "5%% {{x}}" becomes "5%% {x}".
          outTemplate += "%%";
          cursor += 2;
          break;
        }
        PrintfSpec printfSpec;
        uint32_t next = running;
        if (!ParsePrintfSpec(cursor, count, next, printfSpec)) {
          // Too long to be a specification: Format stops here, so keep the rest as it is.
          outTemplate += cursor;
          return;
        }
        // The whole specification, percent sign included, is copied through; having no name, it
        // stores no field.
        spec.format.assign(cursor, static_cast<size_t>(printfSpec.end - cursor));
        spec.printfSpec = true;
        if (printfSpec.argument >= 1 && printfSpec.argument <= count) {
          RenderNamedField(spec, args, printfSpec.argument, outTemplate, fields);
        }
        // Numbering goes on after the argument just used: if that was 2, the next brace
        // placeholder takes 3.
        running = printfSpec.argument + 1;
        spec = NamedFieldSpec{};
        cursor = printfSpec.end;
        break;
      }
      case '{':
        if (cursor[1] == '{') {
          outTemplate += '{';
          cursor += 2;
          break;
        }
        inBraces = true;
        ++cursor;
        // The mark counts only directly after the brace; later a "#" is ordinary text.
        if (*cursor == '#') {
          spec.typed = true;
          ++cursor;
        }
        break;
      case '}':
        outTemplate += '}';
        cursor += cursor[1] == '}' ? 2 : 1;
        break;
      default:
        outTemplate += *cursor++;
        break;
    }
  }
  // A placeholder still open at the end is dropped.
}

std::string FormatFieldValues(const char* positionalTemplate, const FailureFieldValue* args,
                              uint32_t count) {
  using Adapter = FormatArgAdapter<FailureFieldValue>;
  // Each argument is a FailureFieldValue whatever type it holds, so all rows are the same.
  static constexpr std::array<FormatArgDescriptor, kMaxFieldValueArguments> kTable = [] {
    std::array<FormatArgDescriptor, kMaxFieldValueArguments> table{};
    for (FormatArgDescriptor& row : table) row = {&Adapter::FormatArg, &Adapter::ToInt, 0};
    return table;
  }();
  // The pointer array and the table have room for no more than this.
  if (count > kMaxFieldValueArguments) count = kMaxFieldValueArguments;
  const void* pointers[kMaxFieldValueArguments] = {};
  for (uint32_t i = 0; i < count; ++i) pointers[i] = &args[i];
  char buffer[kFormatBufferSize];
  const uint32_t length =
      FormatPositional(buffer, sizeof buffer, positionalTemplate, kTable.data(), pointers, count);
  return std::string(buffer, length);
}

}  // namespace vek
