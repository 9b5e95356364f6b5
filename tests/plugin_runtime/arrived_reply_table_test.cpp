// The early-reply table: arrival order, replacement under one key, and the bound that keeps
// replies nobody asked for from growing it without end.
#include "plugin_runtime/arrived_reply_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

using ::testing::ElementsAre;

// Sets the payload alone; it serves as the mark by which the tests tell replies apart.
PluginServiceProxyResponse ReplyWith(const std::string& payload) {
  PluginServiceProxyResponse reply;
  reply.payload = payload;
  return reply;
}

// Turns the table into "key=payload" strings in its iteration order, oldest first, so one match
// checks order and contents together.
std::vector<std::string> Contents(const ArrivedReplyTable& table) {
  std::vector<std::string> entries;
  for (const auto& [key, reply] : table) entries.push_back(key + "=" + reply.payload);
  return entries;
}

TEST(ArrivedReplyTable, KeepsArrivalOrderAndALaterReplyReplacesAndRenewsItsKey) {
  ArrivedReplyTable table;
  table.Store("a", ReplyWith("1"));
  table.Store("b", ReplyWith("2"));
  // Storing "a" again moves it behind "b" as well as changing its payload, so it now counts as the
  // newest.
  table.Store("a", ReplyWith("3"));
  EXPECT_THAT(Contents(table), ElementsAre("b=2", "a=3"));
  ASSERT_NE(table.Find("a"), nullptr);
  EXPECT_EQ(table.Find("a")->payload, "3");
  EXPECT_EQ(table.Find("c"), nullptr);
}

TEST(ArrivedReplyTable, ErasingAnEntryForgetsItsKey) {
  ArrivedReplyTable table;
  table.Store("a", ReplyWith("1"));
  table.Store("b", ReplyWith("2"));
  table.Erase(table.begin());
  EXPECT_EQ(table.Find("a"), nullptr);
  // The key must be gone from the lookup as well as from the order: "a" goes in as a new entry at
  // the end, behind "b".
  table.Store("a", ReplyWith("4"));
  EXPECT_THAT(Contents(table), ElementsAre("b=2", "a=4"));
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.Find("b"), nullptr);
}

TEST(ArrivedReplyTable, PastItsCapacityTheOldestRepliesGo) {
  ArrivedReplyTable table(3);
  // With room for three, "d" pushes out "a" and "e" pushes out "b", leaving c, d, e.
  for (const char* key : {"a", "b", "c", "d", "e"}) table.Store(key, ReplyWith(key));
  EXPECT_THAT(Contents(table), ElementsAre("c=c", "d=d", "e=e"));
  EXPECT_EQ(table.Find("a"), nullptr);
  EXPECT_EQ(table.size(), 3u);
}

TEST(ArrivedReplyTable, TheDefaultCapacityHoldsManyStrayReplies) {
  ArrivedReplyTable table;
  // Ten more than fit: keys "0" to "9" are dropped, so "10" becomes the oldest one left.
  for (size_t i = 0; i < kMaxArrivedServiceProxyResponses + 10; ++i) {
    table.Store(std::to_string(i), ReplyWith(""));
  }
  EXPECT_EQ(table.size(), kMaxArrivedServiceProxyResponses);
  EXPECT_EQ(table.begin()->first, "10");
}

}  // namespace
}  // namespace vek
