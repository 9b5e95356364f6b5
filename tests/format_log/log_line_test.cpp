/*
 * Turns fixed records into text and compares the result with exact strings, mostly without any
 * manager or target. Whole lines go through one helper that also checks the returned length and
 * the terminator, while group lists, timestamps and level names are formatted by direct calls.
 * Parts that vary by run, such as the thread id, are computed for the comparison or matched only
 * by shape. Several cases use very small buffers to fix where text is cut.
 */
#include "format_log/log_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/thread_id.h"

namespace vek {
namespace {

// The time fields below 10 make missing zero padding visible, and the two default groups make the
// separator between tags appear.
LogRecord MakeRecord(const char* message, int32_t level = kLogLevelError,
                     uint64_t groups = kLogGroupDbg | kLogGroupNet) {
  return LogRecord{{2024, 1, 2, 3, 4, 5, 6}, level, groups, message};
}

std::string Line(const char* format, const LogRecord& record, uint32_t size = kLogLineSize) {
  // The filler is not zero, so a terminator found at the returned length was written by the
  // formatter. The length check is needed as well: at index size the string would supply a
  // terminator of its own.
  std::string out(size, '\x7f');
  const uint32_t length = FormatLogLine(out.data(), size, format, record);
  EXPECT_LT(length, size);
  EXPECT_EQ(out[length], '\0');
  out.resize(length);
  return out;
}

// The printed form of %p depends on the C library, so the expected text is built the same way at
// run time and not spelled out.
std::string ThreadText() {
  char thread[32];
  snprintf(thread, sizeof thread, "%p",
           reinterpret_cast<void*>(static_cast<uintptr_t>(platform::CurrentThreadId())));
  return thread;
}

TEST(FormatLogLine, ExpandsEachCode) {
  struct Case {
    const char* format;
    const char* message;
    std::string line;
  };
  // A '#' before a character that is no code disappears and the character stays: "#X#M" with "m"
  // gives "Xm". In the same way "##" gives a single '#'.
  const Case cases[] = {
      {"#M", "abc", "abc\n"},
      {"#M", "abc\n", "abc\n"},  // a message that ends with a newline gets none added
      {"#M", "", "\n"},
      {"", "abc", "\n"},
      {"#D| #L| #G| #M", "msg", "2024-01-02T03:04:05.006|  ERROR| DBG;NET| msg\n"},
      {"##", "m", "#\n"},
      {"#X#M", "m", "Xm\n"},
      {"a#", "m", "a\n"},  // a trailing '#' ends the walk
      {"[#L]", "m", "[ ERROR]\n"},
      {"#E", "m", std::string(LogModuleName()) + "\n"},
      {"#T", "m", ThreadText() + "\n"},
      {"#M#M", "ab", "abab\n"},
      {"plain text", "m", "plain text\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.format, MakeRecord(c.message)), c.line) << c.format;
}

// A null message leaves the surrounding format text in place, and a null format acts like an empty
// one, leaving just the newline.
TEST(FormatLogLine, NullMessageAndFormatWriteNothingForThem) {
  EXPECT_EQ(Line("<#M>", MakeRecord(nullptr)), "<>\n");
  EXPECT_EQ(Line(nullptr, MakeRecord("m")), "\n");
}

TEST(FormatLogLine, HighResolutionSecondsHaveSixAndThreeDigits) {
  const std::string line = Line("#H", MakeRecord("m"));
  // The value depends on the clock, so only its shape is checked. regex_match has to cover the
  // entire line, so extra digits fail.
  EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]{6}\\.[0-9]{3}\n"))) << line;
}

TEST(FormatLogLine, LongLineIsCutAndStillEndsWithOneNewline) {
  const std::string message(5000, 'a');
  const std::string line = Line("#M", MakeRecord(message.c_str()));
  // The size counts the terminator and one byte is kept for the newline, which leaves size - 2
  // characters of the message.
  EXPECT_EQ(line.size(), kLogLineSize - 1);
  EXPECT_EQ(line, std::string(kLogLineSize - 2, 'a') + "\n");

  // A newline at the cut is kept and no other is added.
  const std::string atCut = std::string(kLogLineSize - 3, 'b') + "\nrest";
  // The message's own newline is the last character that fits, after size - 3 letters, so the
  // result is one shorter than the cut line above.
  EXPECT_EQ(Line("#M", MakeRecord(atCut.c_str())), std::string(kLogLineSize - 3, 'b') + "\n");

  // Small rooms.
  EXPECT_EQ(Line("#M", MakeRecord("abcdef"), 5), "abc\n");
  // With two bytes, the newline and the terminator take all the room. Five bytes leave space for
  // three letters.
  EXPECT_EQ(Line("#M", MakeRecord("abcdef"), 2), "\n");
  char one[1] = {'x'};
  // One byte holds just the terminator, so even the newline is given up and the length is 0.
  EXPECT_EQ(FormatLogLine(one, 1, "#M", MakeRecord("abc")), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST(FormatLogGroups, ListsTagsOfSetBitsLowestFirst) {
  struct Case {
    uint64_t mask;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {kLogGroupDbg, "DBG"},
      {kLogGroupNet | kLogGroupDbg, "DBG;NET"},
      {0xFF, "DBG;GEN;XTR;PRF;MEM;DSK;NET;TST"},
      {1ull << 63, "???"},
  };
  for (const Case& c : cases) {
    char out[300];
    EXPECT_EQ(FormatLogGroups(out, sizeof out, c.mask), strlen(c.text));
    EXPECT_STREQ(out, c.text) << c.mask;
  }
}

TEST(FormatLogGroups, StopsWhenTheRoomRunsOut) {
  // Six bytes hold five characters and the terminator, so the cut can fall inside a tag.
  char out[6];
  FormatLogGroups(out, sizeof out, kLogGroupDbg | kLogGroupGen);
  EXPECT_STREQ(out, "DBG;G");
  char two[2];
  FormatLogGroups(two, sizeof two, kLogGroupDbg | kLogGroupGen);
  EXPECT_STREQ(two, "D");
}

TEST(FormatLogTimestamp, BothForms) {
  const int32_t time[7] = {2024, 1, 2, 3, 4, 5, 6};
  char out[64];
  EXPECT_EQ(FormatLogTimestamp(out, sizeof out, time), 23u);
  EXPECT_STREQ(out, "2024-01-02T03:04:05.006");
  // The file form has '-' where the other has ':' and leaves out the milliseconds, which makes it
  // 19 characters and not 23.
  EXPECT_EQ(FormatLogFileTimestamp(out, sizeof out, time), 19u);
  EXPECT_STREQ(out, "2024-01-02T03-04-05");
  char small[8];
  // The result counts the characters written, 7 of 23 here, unlike snprintf, which reports the
  // full length.
  EXPECT_EQ(FormatLogTimestamp(small, sizeof small, time), 7u);
  EXPECT_STREQ(small, "2024-01");
}

// A fixed width keeps the columns after the level aligned. Values outside 0 to 3, negative ones
// included, get a placeholder of the same width.
TEST(LogLevelName, SixCharactersRightAligned) {
  EXPECT_STREQ(LogLevelName(0), "  OKAY");
  EXPECT_STREQ(LogLevelName(1), "  WARN");
  EXPECT_STREQ(LogLevelName(2), " ERROR");
  EXPECT_STREQ(LogLevelName(3), "ALWAYS");
  EXPECT_STREQ(LogLevelName(4), "   ???");
  EXPECT_STREQ(LogLevelName(-1), "   ???");
}

TEST(LogLocalTime, FieldsAreInRange) {
  int32_t time[7];
  LogLocalTime(time);
  EXPECT_GE(time[0], 2024);
  EXPECT_GE(time[1], 1);
  EXPECT_LE(time[1], 12);
  EXPECT_GE(time[2], 1);
  EXPECT_LE(time[2], 31);
  EXPECT_LE(time[3], 23);
  EXPECT_LE(time[4], 59);
  // The second may be 60, which the C library allows for a leap second.
  EXPECT_LE(time[5], 60);
  EXPECT_GE(time[6], 0);
  EXPECT_LE(time[6], 999);
}

}  // namespace
}  // namespace vek
