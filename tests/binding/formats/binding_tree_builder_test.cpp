#include "binding/formats/binding_tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_page_manager.h"
#include "binding/binding_result.h"
#include "binding/formats/json_reader.h"
#include "binding/formats/message_pack_reader.h"
#include "binding/formats/yaml_reader.h"
#include "tests/binding/formats/property_text.h"
#include "tests/support/same_hash_texts.h"

namespace vek {
namespace {

// Names that agree on their first eight or sixteen bytes, differ only in length or hold NUL
// bytes: the builder orders them once, at the close, exactly as inserting them one by one does.
TEST(BindingTreeBuilder, OrdersGatheredMembersAsInsertionDoes) {
  std::vector<std::string> names = {"member10", "member1", "member100", "member2", "",
                                    "abcdefgh", "abcdefghijklmnop", "abcdefghijklmnopq",
                                    "abcdefghijklmnopa", "abcdefg", "abcdefgh\0", "abc\0d",
                                    "abc", "zz", "\xff", "\x01"};
  names[10] = std::string("abcdefgh\0", 9);
  names[11] = std::string("abc\0d", 5);
  for (int i = 0; i < 40; ++i) names.push_back("long-shared-prefix-" + std::to_string(i * 7919 % 97));
  const size_t someNames = names.size();
  // Enough for the large-object sort: names agreeing on 8, 16 and more bytes, with NULs.
  for (int i = 0; i < 400; ++i) {
    const std::string number = std::to_string(i * 7919 % 1000);
    names.push_back("member" + number);
    if (i % 3 == 0) names.push_back("abcdefghijklmnop" + number);
    if (i % 7 == 0) names.push_back(std::string("abcdefgh\0", 9) + number);
  }
  for (size_t count : {someNames, size_t{5}, size_t{16}, size_t{17}, names.size()}) {
    BindingResult built;
    {
      BindingTreeBuilder builder(built, BindingTreeBuilder::Options{});
      ASSERT_TRUE(builder.StartStructure());
      for (size_t i = 0; i < count; ++i) {
        builder.Key(names[i]);
        builder.Place().SetSigned(static_cast<int64_t>(i));
      }
      builder.EndStructure();
    }
    BindingProperty inserted;
    inserted.MakeStructure();
    for (size_t i = 0; i < count; ++i) inserted[names[i]].SetSigned(static_cast<int64_t>(i));
    EXPECT_EQ(MemberNames(built), MemberNames(inserted)) << count;
    EXPECT_TRUE(built == inserted) << count;
  }
}

// However many names of one object agree on their first sixteen bytes, they are ordered by
// what follows, in time that grows with their number as with any other names.
TEST(BindingTreeBuilder, OrdersManyNamesSharingTheirFirstSixteenBytes) {
  constexpr int kCount = 100000;
  std::string text = "{";
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) {
    names.push_back("0123456789abcdef" + std::to_string(int64_t{i} * 7919 % kCount));
    text += (i == 0 ? "\"" : ",\"") + names.back() + "\":" + std::to_string(i);
  }
  text += "}";
  const BindingResult read = JsonToProperty(text);
  ASSERT_TRUE(read.Ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(MemberNames(read), names);
  EXPECT_EQ(read.Get("0123456789abcdef7919").GetUnsigned(0), 1u);
}

// A key repeated in an object after nested objects used the same name still reaches the
// object's own member: the nested objects give the name back when they close.
TEST(BindingTreeBuilder, RepeatedKeysAfterNestedUseOfTheSameName) {
  const BindingResult read = JsonToProperty(
      R"({"id":1,"inner":{"id":2,"deeper":{"id":3},"id":4},"list":[{"id":5},{"id":6}],"id":7})");
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Size(), 3u);
  EXPECT_EQ(read.Get("id").GetUnsigned(0), 7u);
  EXPECT_EQ(read.Get("inner").Size(), 2u);
  EXPECT_EQ(read.Get("inner").Get("id").GetUnsigned(0), 4u);
  EXPECT_EQ(read.Get("inner").Get("deeper").Get("id").GetUnsigned(0), 3u);
  EXPECT_EQ(read.Get("list").Get(1).Get("id").GetUnsigned(0), 6u);
}

// An error in the middle leaves the builder able to close what it holds; the names it marked
// are unmarked again, so a second reading into the same tree sees no stale marks.
TEST(BindingTreeBuilder, FinishClosesWhatIsOpenAndUnmarksNames) {
  BindingResult tree;
  {
    BindingTreeBuilder builder(tree, BindingTreeBuilder::Options{});
    ASSERT_TRUE(builder.StartStructure());
    builder.Key("a");
    ASSERT_TRUE(builder.StartCollection());
    builder.Place().SetSigned(1);
    builder.Place().SetSigned(2);
    ASSERT_TRUE(builder.StartStructure());
    builder.Key("a");
    builder.Place().SetBool(true);
    builder.Finish();
  }
  ASSERT_EQ(tree.Get("a").Size(), 3u);
  EXPECT_TRUE(tree.Get("a").Get(2).Get("a").GetBool(false));
  {
    BindingTreeBuilder builder(tree["b"], BindingTreeBuilder::Options{});
    ASSERT_TRUE(builder.StartStructure());
    builder.Key("a");
    builder.Place().SetSigned(5);
    builder.Key("a");
    builder.Place().SetSigned(6);
    builder.EndStructure();
  }
  EXPECT_EQ(tree.Get("b").Size(), 1u);
  EXPECT_EQ(tree.Get("b").Get("a").GetSigned(0), 6);
}

// Arrays and member runs of a tree read in one go lie in blocks of its arena; a tree changed
// after the read moves them to the heap as they grow and frees what it drops, ending equal to
// the same tree built by hand.
TEST(BindingTreeBuilder, TreeReadInOneGoChangesLikeOneBuiltByHand) {
  // Small arrays and objects share chunks; "big" and "wide" take blocks of their own, and
  // "wide" an array of runs.
  std::string text = R"({"list":[1,"two",{"x":3}],"b":2,"c":3,"d":4,"e":5,"f":{"g":[[1],[2]]},)";
  std::string big = R"("big":[0)";
  std::string wide = R"("wide":{"k0":0)";
  BindingProperty built;
  built["big"].Append().SetUnsigned(0);
  built["wide"]["k0"].SetUnsigned(0);
  for (int i = 1; i < 300; ++i) {
    big += "," + std::to_string(i);
    wide += R"(,"k)" + std::to_string(i) + R"(":)" + std::to_string(i);
    built["big"].Append().SetUnsigned(i);
    built["wide"]["k" + std::to_string(i)].SetUnsigned(i);
  }
  text += big + "]," + wide + "}}";
  BindingResult read = JsonToProperty(text);
  ASSERT_TRUE(read.Ok());
  built["list"].Append().SetUnsigned(1);
  built["list"].Append().SetString(std::string("two"));
  built["list"].Append()["x"].SetUnsigned(3);
  for (const char* name : {"b", "c", "d", "e"}) built[name].SetUnsigned(name[0] - 'a' + 1);
  built["f"]["g"].Append().Append().SetUnsigned(1);
  built["f"]["g"].Append().Append().SetUnsigned(2);
  ASSERT_TRUE(read == built);

  for (BindingProperty* tree : {static_cast<BindingProperty*>(&read), &built}) {
    BindingProperty& changed = *tree;
    for (int i = 0; i < 300; ++i) {
      changed["list"].Append().SetSigned(i);
      changed["big"].Append().SetSigned(i);
      changed["wide"]["added" + std::to_string(i)].SetSigned(i);
      changed["member" + std::to_string(i * 7919 % 1000)].SetSigned(i);
      changed["f"]["g"][0u].Append().SetSigned(i);
    }
    changed["f"]["g"] = BindingProperty();
    changed["c"] = changed["list"];
  }
  EXPECT_EQ(MemberNames(read), MemberNames(built));
  EXPECT_TRUE(read == built);
  const BindingProperty copy = read;
  EXPECT_TRUE(copy == built);
}

// A read tree's names and member nodes lie in its arena's blocks. Dropping them one by one
// (a member added and its object reset, a name released to no reference, the same text
// interned again) loses nothing else, and the table counts what is left.
TEST(BindingTreeBuilder, ReadNamesAndMembersDropOneByOne) {
  BindingResult read =
      JsonToProperty(R"({"a":{"x":"one","y":{"z":"two"}},"b":["one","three"],"c":"four"})");
  ASSERT_TRUE(read.Ok());
  const PropertyArena& arena = *read.Arena();
  EXPECT_EQ(arena.NameCount(), 10u);
  read["a"]["w"].SetString("five");
  EXPECT_EQ(arena.NameCount(), 12u);
  read["a"] = BindingProperty();  // x, y, z, w, "two" and "five" go; "one" stays for b
  EXPECT_EQ(arena.NameCount(), 6u);
  read["b"][1u].SetString("one");  // "three" goes
  read["c"].SetString("four");
  EXPECT_EQ(arena.NameCount(), 5u);
  read["d"].SetString("three");
  EXPECT_EQ(arena.NameCount(), 7u);

  BindingProperty built;
  built["a"];
  built["b"].Append().SetString("one");
  built["b"].Append().SetString("one");
  built["c"].SetString("four");
  built["d"].SetString("three");
  EXPECT_TRUE(read == built);
  read = BindingProperty();
  EXPECT_TRUE(read.IsEmpty());
}

// A small body's tree takes its first blocks and its first name table from room in its arena's
// own heap block. Bodies whose names and members outgrow that room, during the read or after
// it, read and change like trees built by hand, and their arenas go without a stray free.
TEST(BindingTreeBuilder, SmallBodiesOutgrowTheirArenasOwnRoom) {
  for (int keys : {1, 12, 24, 25, 40, 120}) {
    std::string text = "{";
    BindingProperty built;
    for (int i = 0; i < keys; ++i) {
      const std::string key = "key" + std::to_string(i);
      const std::string value = "a text longer than a string holds itself " + std::to_string(i);
      text += (i == 0 ? "\"" : ",\"") + key + "\":[\"" + value + "\"]";
      built[key].Append().SetString(value);
    }
    text += "}";
    BindingResult read = JsonToProperty(text);
    ASSERT_TRUE(read.Ok()) << text;
    ASSERT_TRUE(read == built) << text;
    EXPECT_EQ(read.Arena()->NameCount(), 2u * keys);

    for (BindingProperty* tree : {static_cast<BindingProperty*>(&read), &built}) {
      for (int i = 0; i < 100; ++i) (*tree)["added" + std::to_string(i)].SetString("value");
      (*tree)["key0"] = BindingProperty();
    }
    EXPECT_TRUE(read == built) << text;
    EXPECT_EQ(read.Arena()->NameCount(), 2u * keys + 100u);
  }
}

// A large tree read in one go carves its blocks (names, member nodes, runs, arrays) from heap
// chunks of up to 64 KB: the only pages of the page manager it holds are its arena's pages of
// slots.
TEST(BindingTreeBuilder, LargeTreesCarveTheirBlocksFromHeapChunks) {
  std::string text = "{";
  BindingProperty built;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "key" + std::to_string(i);
    text += (i == 0 ? "\"" : ",\"") + key + "\":[" + std::to_string(i) + ",{\"n\":\"" + key + "\"}]";
    BindingProperty& member = built[key];
    member.Append().SetUnsigned(i);
    member.Append()["n"].SetString(key);
  }
  text += "}";
  const BindingPageManager& manager = BindingPageManager::Instance();
  auto pagesInUse = [&] {
    return manager.BlockCount() * BindingPageBlock::kPageCount - manager.FreePageCount();
  };
  const size_t pagesBefore = pagesInUse();
  BindingResult read = JsonToProperty(text);
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(pagesInUse() - pagesBefore, read.Arena()->PageCount());
  EXPECT_EQ(read.Arena()->NameCount(), 20001u);
  EXPECT_TRUE(read == built);
}

// An object whose keys all share one hash, and an array of the same texts, in each reader:
// every key is a member of its own with its own value, in text order, and each text of the
// array shares the entry of its key.
TEST(BindingTreeBuilder, KeysSharingOneHashAreMembersOfTheirOwn) {
  const std::vector<std::string> texts = test_support::SameHashTexts(9);  // 512 texts
  std::string json = "{\"keys\":{";
  std::string yaml = "keys:\n";
  std::string messagePack = "\x82\xA4keys\xDE";
  messagePack += static_cast<char>(texts.size() >> 8);
  messagePack += static_cast<char>(texts.size() & 0xFF);
  for (size_t i = 0; i < texts.size(); ++i) {
    json += (i == 0 ? "\"" : ",\"") + texts[i] + "\":" + std::to_string(i);
    yaml += "  " + texts[i] + ": " + std::to_string(i) + "\n";
    messagePack += "\xD9" + std::string(1, static_cast<char>(texts[i].size())) + texts[i];
    messagePack += "\xCD" + std::string(1, static_cast<char>(i >> 8)) + static_cast<char>(i & 0xFF);
  }
  json += "},\"texts\":[";
  yaml += "texts:\n";
  messagePack += "\xA5texts\xDC";
  messagePack += static_cast<char>(texts.size() >> 8);
  messagePack += static_cast<char>(texts.size() & 0xFF);
  for (size_t i = 0; i < texts.size(); ++i) {
    json += (i == 0 ? "\"" : ",\"") + texts[i] + "\"";
    yaml += "  - " + texts[i] + "\n";
    messagePack += "\xD9" + std::string(1, static_cast<char>(texts[i].size())) + texts[i];
  }
  json += "]}";
  std::vector<std::string> sorted = texts;
  std::sort(sorted.begin(), sorted.end());

  for (const char* format : {"JSON", "MessagePack", "YAML"}) {
    BindingResult read;
    if (format == std::string_view("JSON")) read = JsonToProperty(json);
    if (format == std::string_view("YAML")) YamlToProperty(read, yaml);
    if (format == std::string_view("MessagePack")) {
      uint32_t consumed = 0;
      ParseMessagePack(read, &consumed, reinterpret_cast<const uint8_t*>(messagePack.data()),
                       static_cast<uint32_t>(messagePack.size()));
      EXPECT_EQ(consumed, messagePack.size());
    }
    ASSERT_TRUE(read.Ok()) << format << ": " << read.ErrorText();
    const BindingProperty& keys = read.Get("keys");
    EXPECT_EQ(MemberNames(keys), sorted) << format;
    const BindingProperty& array = read.Get("texts");
    ASSERT_EQ(array.Size(), texts.size()) << format;
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(keys.HasField(texts[i])) << format << " " << i;
      EXPECT_EQ(keys.Get(texts[i]).AsInt64(-1), static_cast<int64_t>(i)) << format << " " << i;
      EXPECT_EQ(array.Get(static_cast<uint32_t>(i)).AsString(), texts[i]) << format << " " << i;
    }
    EXPECT_EQ(read.Arena()->NameCount(), texts.size() + 2) << format;  // and "keys", "texts"
  }
}

}  // namespace
}  // namespace vek
