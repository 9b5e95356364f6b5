/*
 * Writes a binding tree as one line of text by walking it depth first, so that tests can compare
 * whole trees as strings. One output string is passed by reference through the recursion and each
 * call appends its part, so the call depth equals the depth of the tree. Structure members appear
 * in the order in which Members yields them.
 */
#include "tests/binding/formats/property_text.h"

#include <cstdio>

namespace vek {
namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  // Unsigned matters: as a negative char, 0xC3 would be printed as FFFFFFC3 instead of C3.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void Append(std::string& out, const BindingProperty& value) {
  // The longest number is a float with sign, 17 digits and a three-digit exponent, 26 bytes with
  // the prefix and the terminator.
  char number[40];
  switch (value.Kind()) {
    case BindingPropertyKind::Empty:
      out += '~';
      return;
    case BindingPropertyKind::Bool:
      out += value.GetBool(false) ? "true" : "false";
      return;
    case BindingPropertyKind::Signed:
      std::snprintf(number, sizeof number, "s%lld", static_cast<long long>(value.GetSigned(0)));
      out += number;
      return;
    case BindingPropertyKind::Unsigned:
      std::snprintf(number, sizeof number, "u%llu",
                    static_cast<unsigned long long>(value.GetUnsigned(0)));
      out += number;
      return;
    case BindingPropertyKind::Float:
      // 17 significant digits tell any two different doubles apart.
      std::snprintf(number, sizeof number, "f%.17g", value.GetFloat(0));
      out += number;
      return;
    case BindingPropertyKind::String:
      // The fallback is null, so the dereference relies on the kind checked by the switch.
      AppendQuoted(out, *value.GetString(nullptr));
      return;
    case BindingPropertyKind::Blob:
      out += "b'";
      for (const uint8_t byte : *value.GetBlob(nullptr)) {
        std::snprintf(number, sizeof number, "%02X", byte);
        out += number;
      }
      out += '\'';
      return;
    case BindingPropertyKind::Collection:
      out += '[';
      for (uint32_t i = 0; i < value.Size(); ++i) {
        if (i > 0) out += ", ";
        Append(out, value.Get(i));
      }
      out += ']';
      return;
    case BindingPropertyKind::Structure: {
      out += '{';
      bool first = true;
      for (const auto& member : Members(value)) {
        if (!first) out += ", ";
        first = false;
        AppendQuoted(out, member.Name());
        out += ": ";
        Append(out, member.Value());
      }
      out += '}';
      return;
    }
    default:
      out += '?';
      return;
  }
}

}  // namespace

std::string PropertyText(const BindingProperty& value) {
  std::string out;
  Append(out, value);
  return out;
}

std::vector<std::string> MemberNames(const BindingProperty& value) {
  std::vector<std::string> names;
  for (const auto& member : Members(value)) names.push_back(member.Name());
  return names;
}

}  // namespace vek
