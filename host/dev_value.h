// The development host's own value tree: what it keeps of every host value that crosses the
// boundary (event payloads, request arguments, response results). Plain C++ values that tests
// build, compare and print; conversion to and from the host records lives in host_value_copy.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vek {

class DevValue {
 public:
  enum class Kind { kNil, kBool, kSigned, kUnsigned, kFloat, kString, kBlob, kArray, kMap };

  using Array = std::vector<DevValue>;
  // Entries keep the order in which they came; keys may repeat, as on the wire.
  using Map = std::vector<std::pair<std::string, DevValue>>;

  DevValue() = default;  // nil

  static DevValue Bool(bool value);
  static DevValue Signed(int64_t value);
  static DevValue Unsigned(uint64_t value);
  static DevValue Float(double value);
  static DevValue String(std::string text);
  static DevValue Blob(std::string bytes);
  static DevValue MakeArray(Array elements);
  static DevValue MakeMap(Map entries);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNil() const { return kind() == Kind::kNil; }

  // Each accessor expects its own kind; the others answer a neutral value (false, 0, empty).
  bool AsBool() const;
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
  double AsFloat() const;
  const std::string& AsString() const;  // strings and blobs
  const Array& AsArray() const;
  const Map& AsMap() const;

  // The first entry of a map with this key, or null.
  const DevValue* Find(std::string_view key) const;

  // Compact JSON-like text for messages and the command line: blobs print as b"<hex>".
  std::string ToText() const;

  bool operator==(const DevValue& other) const = default;

 private:
  struct BlobBytes {
    std::string bytes;
    bool operator==(const BlobBytes& other) const = default;
  };
  using Data = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, BlobBytes,
                            Array, Map>;

  explicit DevValue(Data data) : data_(std::move(data)) {}

  Data data_;
};

// Lets GoogleTest print values in failure messages.
void PrintTo(const DevValue& value, std::ostream* out);

}  // namespace vek
