// A process locale whose character classes lower bytes other than A to Z (a Turkish or Latin-1
// one: "I" to 0xFD, 0xC4 to 0xE4), set for one test's scope, for tests of code that must not
// follow a locale a host may set. Installed locales differ between machines: available() says
// whether one could be set.
#pragma once

#include <clocale>
#include <string>

namespace vek::test_support {

class SingleByteLocale {
 public:
  SingleByteLocale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    saved_ = current != nullptr ? current : "C";
    for (const char* name : {"tr_TR.ISO-8859-9", "tr_TR.iso88599", "de_DE.ISO-8859-1",
                             "de_DE.iso88591", "en_US.ISO-8859-1", "en_US.iso88591"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr) {
        name_ = name;
        return;
      }
    }
  }
  ~SingleByteLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  SingleByteLocale(const SingleByteLocale&) = delete;
  SingleByteLocale& operator=(const SingleByteLocale&) = delete;

  bool available() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  std::string saved_;
  std::string name_;
};

}  // namespace vek::test_support
