/*
 * Fixes the behaviour of BindingProperty, a value that is empty, a scalar, a text, a blob, an
 * enum, a collection or a structure, with its tree's storage in an arena held by the root. The
 * tests build trees through the writing operators, which create or replace what they need, and
 * read them back through Get, which changes nothing. Several tests compare addresses and arenas
 * and not just values, since sharing, moving and stable references are part of the contract. The
 * memory test near the end reads process-wide counters and so depends on no other tree still
 * holding pages.
 */
#include "binding/binding_property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/binding_page_manager.h"
#include "binding/static_type.h"
#include "format_log/allocator_hooks.h"

namespace vek {
namespace {

using Kind = BindingPropertyKind;

// Gives the names in iteration order, so comparing the result checks both which members exist and
// how they are sorted.
std::vector<std::string> MemberNames(const BindingProperty& value) {
  std::vector<std::string> names;
  for (const auto& member : Members(value)) names.push_back(member.Name());
  return names;
}

// {"name": "Ann", "tags": ["x", "y"], "nested": {"n": 1, "s": "Ann"}, "blob": 01 02}
BindingProperty SampleTree() {
  // Each call builds a new tree, so a test can change one and compare it with the result of
  // another call.
  BindingProperty tree;
  tree["name"].SetString("Ann");
  tree["tags"].Append().SetString("x");
  tree["tags"].Append().SetString("y");
  tree["nested"]["n"].SetUnsigned(1);
  // The same text as the member "name", so that the sample contains a text used twice and a copy
  // has sharing to preserve.
  tree["nested"]["s"].SetString("Ann");
  tree["blob"].SetBlob(BindingBlob{1, 2});
  return tree;
}

// Counts the pages of all blocks less the free ones. A spare block whose pages are all free adds
// as much as it takes away, so it counts as nothing in use.
size_t PagesInUse() {
  const BindingPageManager& manager = BindingPageManager::Instance();
  return manager.BlockCount() * BindingPageBlock::kPageCount - manager.FreePageCount();
}

// Each counter is 64 bits wide and split over two words, the low one first: words 10 and 1 give
// 4294967296 + 10 = 4294967306. The widening has to come before the shift, because shifting a
// 32-bit value by 32 is undefined.
uint64_t LiveHeapBytes() {
  uint32_t words[12];
  ReadMemoryCounters(words);
  const uint64_t allocated = uint64_t{words[4]} | uint64_t{words[5]} << 32;
  const uint64_t freed = uint64_t{words[8]} | uint64_t{words[9]} << 32;
  return allocated - freed;
}

TEST(BindingKindName, NamesEveryKindAndNothingElse) {
  const char* names[] = {"empty",  "bool", "signed", "unsigned",   "float",
                         "string", "blob", "enum",   "collection", "structure"};
  // The position in the list is the number of the kind, so reordering the enumeration fails here
  // even if every name survives. The value 10 below is the first one past the end.
  for (uint32_t kind = 0; kind < 10; ++kind) EXPECT_STREQ(BindingKindName(kind), names[kind]);
  EXPECT_STREQ(BindingKindName(10u), "");
  EXPECT_STREQ(BindingKindName(255u), "");
  EXPECT_STREQ(BindingKindName(Kind::Structure), "structure");
}

TEST(BindingProperty, ADefaultValueIsAnEmptyRootWithoutArena) {
  BindingProperty value;
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(value.Kind(), Kind::Empty);
  EXPECT_EQ(value.Size(), 0u);
  EXPECT_EQ(value.Arena(), nullptr);
  // True although there is no arena yet: the flag marks a root, and the arena is only made once
  // some content needs one.
  EXPECT_TRUE(value.OwnsArena());
  EXPECT_EQ(value.GetSigned(7), 7);
}

TEST(BindingProperty, StrictReadersGiveThePayloadOnlyForTheirOwnKind) {
  // Enum records refer to the type by address, and the last check of the loop compares that
  // address.
  static const StaticType enumType(0x12345678u);
  const std::string otherText = "default";
  const BindingBlob otherBlob = {9};
  const BindingEnumRecord otherEnum = {-3, nullptr};
  struct Case {
    Kind kind;
    std::function<void(BindingProperty&)> set;
    uint32_t size;
  };
  // The third column is Size(): 1 for scalars and enums, bytes for texts and blobs, elements or
  // members for the rest. The signed and unsigned numbers do not fit in 32 bits, so a truncated
  // payload would show. Writing to index 1 makes two elements.
  const Case cases[] = {
      {Kind::Bool, [](BindingProperty& v) { v.SetBool(true); }, 1},
      {Kind::Signed, [](BindingProperty& v) { v.SetSigned(int64_t{-5000000000}); }, 1},
      {Kind::Unsigned, [](BindingProperty& v) { v.SetUnsigned(~uint64_t{0}); }, 1},
      {Kind::Float, [](BindingProperty& v) { v.SetFloat(2.5); }, 1},
      {Kind::String, [](BindingProperty& v) { v.SetString("text"); }, 4},
      {Kind::Blob,
       [](BindingProperty& v) {
         v.SetBlob(BindingBlob{1, 2, 3});
       },
       3},
      {Kind::Enum,
       [](BindingProperty& v) {
         v.SetEnum({7, &enumType});
       },
       1},
      {Kind::Collection, [](BindingProperty& v) { v[1].SetBool(false); }, 2},
      {Kind::Structure, [](BindingProperty& v) { v["a"].SetBool(false); }, 1},
  };
  // Each value is read through every reader. Only the one for its own kind may give the payload;
  // the others must return the caller's default and not convert, not even between signed and
  // unsigned.
  for (const Case& c : cases) {
    BindingProperty value;
    c.set(value);
    const char* name = BindingKindName(c.kind);
    EXPECT_EQ(value.Kind(), c.kind) << name;
    EXPECT_EQ(value.Size(), c.size) << name;
    EXPECT_EQ(value.GetBool(false), c.kind == Kind::Bool) << name;
    EXPECT_EQ(value.GetSigned(11), c.kind == Kind::Signed ? -5000000000 : 11) << name;
    EXPECT_EQ(value.GetUnsigned(12), c.kind == Kind::Unsigned ? ~uint64_t{0} : 12u) << name;
    EXPECT_EQ(value.GetFloat(13.0), c.kind == Kind::Float ? 2.5 : 13.0) << name;
    const std::string* text = value.GetString(&otherText);
    EXPECT_EQ(*text, c.kind == Kind::String ? "text" : "default") << name;
    const BindingBlob* blob = value.GetBlob(&otherBlob);
    EXPECT_EQ(*blob, c.kind == Kind::Blob ? BindingBlob({1, 2, 3}) : otherBlob) << name;
    const BindingEnumRecord* record = value.GetEnum(&otherEnum);
    EXPECT_EQ(record->value, c.kind == Kind::Enum ? 7 : -3) << name;
    EXPECT_EQ(record->type, c.kind == Kind::Enum ? &enumType : nullptr) << name;
  }
}

TEST(BindingProperty, ScalarsNeedNoArena) {
  BindingProperty value;
  value.SetBool(true);
  value.SetSigned(-1);
  value.SetUnsigned(1);
  value.SetFloat(1.5f);  // widened
  EXPECT_EQ(value.GetFloat(0), 1.5);
  // Four writes of different kinds leave no arena behind, so scalars are held in the value itself.
  EXPECT_EQ(value.Arena(), nullptr);
}

TEST(BindingProperty, TheInt32OverloadSignExtends) {
  BindingProperty value;
  value.SetSigned(int32_t{-1});
  EXPECT_EQ(value.Kind(), Kind::Signed);
  EXPECT_EQ(value.GetSigned(0), -1);
  // Had the 32-bit -1 been widened without its sign, the stored number would be 4294967295 and not
  // all ones.
  EXPECT_EQ(static_cast<uint64_t>(value.GetSigned(0)), ~uint64_t{0});
  EXPECT_EQ(value.GetUnsigned(5), 5u);
  EXPECT_EQ(value.Size(), 1u);
}

// A null pointer counts as the empty text, so the result is of kind String and not Empty, and
// nothing has to be allocated for it.
TEST(BindingProperty, EmptyAndNullTextsShareTheEmptyNameWithoutArena) {
  BindingProperty empty;
  BindingProperty null;
  BindingProperty fromString;
  empty.SetString("");
  null.SetString(static_cast<const char*>(nullptr));
  fromString.SetString(std::string());
  for (const BindingProperty* value : {&empty, &null, &fromString}) {
    EXPECT_EQ(value->Kind(), Kind::String);
    EXPECT_EQ(value->Size(), 0u);
    EXPECT_EQ(value->Arena(), nullptr);
    EXPECT_EQ(*value->GetString(nullptr), "");
  }
  EXPECT_TRUE(empty == null);
  EXPECT_TRUE(null == fromString);
}

// The arena stores each distinct text once. A new text is taken over from the argument, leaving
// that empty, while a text already stored leaves the argument as it was. Callers therefore cannot
// count on a moved string being emptied.
TEST(BindingProperty, SetStringFromAnRvalueMovesOnlyANewText) {
  BindingProperty tree;
  std::string text(30, 'q');
  tree[0].SetString(std::move(text));
  EXPECT_TRUE(text.empty());
  std::string same(30, 'q');
  tree[1].SetString(std::move(same));
  EXPECT_EQ(same, std::string(30, 'q'));  // the name existed: left unchanged
  // Compares pointers, not contents: both elements refer to the same stored string.
  EXPECT_EQ(tree.Get(0).GetString(nullptr), tree.Get(1).GetString(nullptr));
  EXPECT_EQ(tree.Arena()->NameCount(), 1u);
}

TEST(BindingProperty, RepeatedTextsAreStoredOncePerTree) {
  BindingProperty tree;
  for (int i = 0; i < 100; ++i) {
    tree[i]["summonerName"].SetString("Ann");
    tree[i]["cellId"].SetUnsigned(i);
  }
  EXPECT_EQ(tree.Arena()->NameCount(), 3u);  // "summonerName", "Ann", "cellId"
  // Resetting an element gives up its use of the names. Once the last user is gone the text leaves
  // the arena, although the 100 empty elements remain.
  for (int i = 0; i < 100; ++i) tree[i].Reset();
  EXPECT_EQ(tree.Arena()->NameCount(), 0u);
}

TEST(BindingProperty, SetStringAcceptsTheTextOfTheValueItReplaces) {
  BindingProperty value;
  value.SetString(std::string(50, 'n'));
  // The argument refers to the very text that the call replaces, so the setter must secure the new
  // text before it lets go of the old one.
  value.SetString(*value.GetString(nullptr));
  EXPECT_EQ(*value.GetString(nullptr), std::string(50, 'n'));

  BindingProperty tree;
  tree[0].SetString(std::string(50, 'm'));
  const std::string& inside = *tree.Get(0).GetString(nullptr);
  tree.SetString(inside);  // the text lives in the collection being reset
  EXPECT_EQ(*tree.GetString(nullptr), std::string(50, 'm'));
}

TEST(BindingProperty, TextsKeepNulBytes) {
  BindingProperty value;
  const std::string text("a\0b", 3);
  value.SetString(text);
  EXPECT_EQ(value.Size(), 3u);
  EXPECT_EQ(*value.GetString(nullptr), text);
  BindingProperty other;
  // Differs from the first text only after the NUL, so a comparison that stopped there would call
  // them equal.
  other.SetString(std::string("a\0c", 3));
  EXPECT_FALSE(value == other);
}

TEST(BindingProperty, SetBlobTakesOverAnRvalueAndCopiesAConstVector) {
  BindingProperty value;
  BindingBlob bytes = {1, 2, 3};
  const uint8_t* storage = bytes.data();
  value.SetBlob(std::move(bytes));
  EXPECT_TRUE(bytes.empty());
  // The same address shows that the vector's buffer was taken over and not copied.
  EXPECT_EQ(value.GetBlob(nullptr)->data(), storage);

  const BindingBlob kept = {4, 5};
  value.SetBlob(kept);
  EXPECT_EQ(*value.GetBlob(nullptr), kept);
  EXPECT_EQ(kept.size(), 2u);
  // The source is the blob being replaced, so its bytes must not be freed before they have been
  // copied.
  value.SetBlob(*value.GetBlob(nullptr));  // its own bytes
  EXPECT_EQ(*value.GetBlob(nullptr), kept);
}

TEST(BindingProperty, TheIndexOperatorAppendsEmptyElementsUpToTheIndex) {
  BindingProperty value;
  // Writing to index 3 of an empty value makes a collection with elements 0 to 3 and returns the
  // last. The three before it exist but are empty.
  BindingProperty& fourth = value[3];
  EXPECT_EQ(value.Kind(), Kind::Collection);
  EXPECT_EQ(value.Size(), 4u);
  EXPECT_EQ(&fourth, &value.Get(3));
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(value.Get(i).IsEmpty());
    // Elements are not roots: they use the arena of the tree they stand in and do not own it.
    EXPECT_FALSE(value.Get(i).OwnsArena());
    EXPECT_EQ(value.Get(i).Arena(), value.Arena());
  }

  BindingProperty three;
  for (int i = 0; i < 3; ++i) three.Append().SetSigned(i);
  // An index below the size only finds the element; nothing is appended.
  BindingProperty& second = three[1];
  EXPECT_EQ(three.Size(), 3u);
  EXPECT_EQ(second.GetSigned(-1), 1);
}

TEST(BindingProperty, ElementsSurviveGrowth) {
  BindingProperty value;
  for (int i = 0; i < 10000; ++i) {
    // Growth may move the elements, so this reference is used only until the next Append. The
    // three branches store a text, a structure and a collection in turn, to check that each kind
    // of payload survives such a move.
    BindingProperty& element = value.Append();
    if (i % 3 == 0)
      element.SetString(std::to_string(i));
    else if (i % 3 == 1)
      element["n"].SetSigned(i);
    else
      element.Append().SetSigned(i);
  }
  ASSERT_EQ(value.Size(), 10000u);
  for (int i = 0; i < 10000; ++i) {
    const BindingProperty& element = value.Get(i);
    if (i % 3 == 0)
      EXPECT_EQ(*element.GetString(nullptr), std::to_string(i));
    else if (i % 3 == 1)
      EXPECT_EQ(element.Get("n").GetSigned(-1), i);
    else
      EXPECT_EQ(element.Get(0u).GetSigned(-1), i);
  }
}

TEST(BindingProperty, NavigatingWritersReplaceAValueOfAnotherShape) {
  BindingProperty value;
  value["a"].SetSigned(1);
  // A value has one shape at a time, so an index on a structure discards its members. "a" is gone
  // for good, which is why only "b" is left after the change back.
  value[0].SetSigned(2);  // the structure becomes a collection
  EXPECT_EQ(value.Kind(), Kind::Collection);
  EXPECT_EQ(value.Size(), 1u);
  value["b"].SetSigned(3);  // and back
  EXPECT_EQ(value.Kind(), Kind::Structure);
  EXPECT_EQ(MemberNames(value), std::vector<std::string>{"b"});

  BindingProperty text;
  text.SetString("abc");
  text.Append().SetBool(true);  // the index Size() on a text of three bytes
  EXPECT_EQ(text.Kind(), Kind::Collection);
  // The text itself is dropped, and the new element at index 3 has three empty elements before it.
  EXPECT_EQ(text.Size(), 4u);
  EXPECT_TRUE(text.Get(3).GetBool(false));
}

TEST(BindingProperty, AMemberNameMayComeFromTheValueItReplaces) {
  BindingProperty value;
  value[0].SetString(std::string(40, 'k'));
  const std::string& name = *value.Get(0).GetString(nullptr);
  // The name lies inside the collection that this access turns into a structure, so it has to be
  // kept alive until the new member has it.
  value[name].SetSigned(1);
  EXPECT_EQ(MemberNames(value), std::vector<std::string>{std::string(40, 'k')});
}

TEST(BindingProperty, AppendMakesACollectionOfAnEmptyValue) {
  BindingProperty value;
  value.Append().SetSigned(1);
  value.Append().SetSigned(2);
  EXPECT_EQ(value.Kind(), Kind::Collection);
  EXPECT_EQ(value.Size(), 2u);
  EXPECT_EQ(value.Get(1).GetSigned(0), 2);
}

TEST(BindingProperty, ShapeOperationsKeepAValueOfTheirShape) {
  BindingProperty collection;
  collection.Append().SetSigned(1);
  collection.MakeCollection();
  EXPECT_EQ(collection.Size(), 1u);
  // Asking for the other shape empties the value, while asking for the shape it already has, as
  // above and below, keeps the content.
  collection.MakeStructure();
  EXPECT_EQ(collection.Kind(), Kind::Structure);
  EXPECT_EQ(collection.Size(), 0u);
  collection["x"].SetBool(true);
  collection.MakeStructure();
  EXPECT_TRUE(collection.HasField("x"));
  collection.SetFloat(1);
  collection.MakeCollection();
  EXPECT_EQ(collection.Kind(), Kind::Collection);
  EXPECT_EQ(collection.Size(), 0u);
}

TEST(BindingProperty, ReserveGrowsCollectionsOnlyAndRefusesTooManyElements) {
  BindingProperty text;
  text.SetString("abc");
  text.Reserve(10);
  EXPECT_EQ(text.Kind(), Kind::String);

  BindingProperty collection;
  collection.MakeCollection();
  collection.Reserve(1000);
  // With this one and the 999 that follow, the size reaches exactly the 1000 reserved.
  BindingProperty* first = &collection.Append();
  for (int i = 0; i < 999; ++i) collection.Append();
  EXPECT_EQ(&collection.Get(0), first);  // no reallocation within the reserve
  // The limit is checked before anything changes, so the elements are still there after the
  // exception.
  EXPECT_THROW(collection.Reserve(BindingProperty::kMaxElements + 1), std::length_error);
  EXPECT_EQ(collection.Size(), 1000u);
}

TEST(BindingProperty, LookupsOfMissingElementsAndMembersGiveTheSharedEmptyValue) {
  BindingProperty two;
  two.Append().SetSigned(1);
  two.Append().SetSigned(2);
  // Compares addresses: a lookup that fails returns one shared value and, unlike the index
  // operator, adds nothing. Using a name on a collection, or any lookup on a text, is such a
  // failure and not an error.
  EXPECT_EQ(&two.Get(5), &BindingProperty::SharedEmpty());
  EXPECT_EQ(&two.Get("x"), &BindingProperty::SharedEmpty());
  EXPECT_FALSE(two.HasField("x"));
  EXPECT_EQ(two.Size(), 2u);

  BindingProperty text;
  text.SetString("abc");
  EXPECT_EQ(&text.Get("abc"), &BindingProperty::SharedEmpty());
  EXPECT_EQ(&text.Get(0), &BindingProperty::SharedEmpty());
  EXPECT_EQ(*text.GetString(nullptr), "abc");

  BindingProperty structure;
  structure["a"].SetSigned(1);
  EXPECT_TRUE(structure.HasField("a"));
  EXPECT_TRUE(structure.HasField(std::string("a")));
  EXPECT_FALSE(structure.HasField("b"));
  // A null name is simply not found.
  EXPECT_FALSE(structure.HasField(nullptr));
  EXPECT_EQ(structure.Get(std::string("a")).GetSigned(0), 1);
  EXPECT_TRUE(BindingProperty::SharedEmpty().IsEmpty());
  EXPECT_EQ(BindingProperty::SharedEmpty().Arena(), nullptr);
}

TEST(BindingProperty, MembersIterateInUnsignedByteOrderOfTheirNames) {
  struct Case {
    std::vector<std::string> inserted, iterated;
  };
  // Upper case sorts first, as Z is 0x5A and a is 0x61. A name that begins another comes before
  // it, and the empty name is a valid member and comes first. The byte 0xC3 must sort after "zz";
  // compared as signed characters it would be negative and come first.
  const Case cases[] = {
      {{"b", "a"}, {"a", "b"}},
      {{"ab", "a", "Z"}, {"Z", "a", "ab"}},
      {{"ab", "a", "B", ""}, {"", "B", "a", "ab"}},
      {{"\xC3\xA9t\xC3\xA9", "zz", "abcdefghij", "abcdefghi"},
       {"abcdefghi", "abcdefghij", "zz", "\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    BindingProperty value;
    for (const std::string& name : c.inserted) value[name].SetBool(true);
    EXPECT_EQ(MemberNames(value), c.iterated);
  }
}

// Allows loops over members without first testing the kind, for both the constant and the writable
// iterators.
TEST(BindingProperty, MembersOfAValueThatIsNotAStructureAreAnEmptyRange) {
  BindingProperty value;
  value.SetSigned(1);
  EXPECT_TRUE(value.MembersBegin() == value.MembersEnd());
  const BindingProperty& constant = value;
  EXPECT_TRUE(constant.MembersBegin() == constant.MembersEnd());
}

TEST(BindingProperty, MembersCanBeWrittenThroughTheIterator) {
  BindingProperty value;
  value["a"].SetSigned(1);
  value["b"].SetSigned(2);
  // Only the values can change here. The names decide the order, so writing during the loop does
  // not disturb it.
  for (auto member = value.MembersBegin(); member != value.MembersEnd(); ++member) {
    member.Value().SetSigned(member.Value().GetSigned(0) * 10);
  }
  EXPECT_EQ(value.Get("a").GetSigned(0), 10);
  EXPECT_EQ(value.Get("b").GetSigned(0), 20);
}

TEST(BindingProperty, MemberReferencesStayValidAsMembersAreAdded) {
  BindingProperty value;
  // Unlike the elements of a collection, which may move when it grows, members stay where they
  // are, so this reference may be kept while others are added.
  BindingProperty& first = value["m"];
  for (int i = 0; i < 200; ++i) value[std::to_string(i)].SetSigned(i);
  first.SetString("still here");
  EXPECT_EQ(*value.Get("m").GetString(nullptr), "still here");
}

TEST(BindingProperty, LargeStructuresStayOrderedAndFindEveryMember) {
  struct Case {
    const char* what;
    std::function<int(int)> order;  // the i-th name inserted
  };
  constexpr int kCount = 5000;
  // The scattered order still reaches each number once, because 7919 has no factor in common with
  // 5000: it starts 0, 2919, 838. Together the three orders insert at the end, at the front and in
  // between.
  const Case cases[] = {
      {"ascending", [](int i) { return i; }},
      {"descending", [](int i) { return kCount - 1 - i; }},
      {"scattered", [](int i) { return (i * 7919) % kCount; }},
  };
  for (const Case& c : cases) {
    BindingProperty value;
    std::vector<BindingProperty*> members(kCount);
    for (int i = 0; i < kCount; ++i) {
      const int n = c.order(i);
      // The address is noted at insertion, to check after all 5000 insertions that no member has
      // moved.
      members[n] = &value["m" + std::to_string(n)];
      members[n]->SetSigned(n);
    }
    ASSERT_EQ(value.Size(), static_cast<uint32_t>(kCount)) << c.what;
    std::vector<std::string> expected;
    for (int n = 0; n < kCount; ++n) expected.push_back("m" + std::to_string(n));
    // The names are ordered as texts and not by number, so "m10" comes before "m2".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(MemberNames(value), expected) << c.what;
    for (int n = 0; n < kCount; ++n) {
      const std::string name = "m" + std::to_string(n);
      ASSERT_EQ(&value.Get(name), members[n]) << c.what << " " << name;  // never moved
      // The writing operator must find the existing member as well; the size checked after the
      // loop shows that it added none.
      ASSERT_EQ(&value[name], members[n]) << c.what << " " << name;
      EXPECT_EQ(members[n]->GetSigned(-1), n);
    }
    // Near misses: "m" begins every name, and "m5000" is one past the highest number.
    EXPECT_FALSE(value.HasField("m"));
    EXPECT_FALSE(value.HasField("m5000"));
    EXPECT_EQ(value.Size(), static_cast<uint32_t>(kCount));
    BindingProperty copy(value);
    EXPECT_TRUE(copy == value) << c.what;
    EXPECT_EQ(MemberNames(copy), expected) << c.what;
  }
}

TEST(BindingProperty, ACopyIsANewRootWithItsOwnArena) {
  BindingProperty source = SampleTree();
  BindingProperty copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_NE(copy.Arena(), source.Arena());
  EXPECT_TRUE(copy.OwnsArena());
  EXPECT_EQ(copy.Get("nested").Arena(), copy.Arena());
  // A text used several times in the source is stored once in the copy too.
  EXPECT_EQ(copy.Arena()->NameCount(), source.Arena()->NameCount());

  // Changes in the copy must not reach the source, neither to a nested text nor to the length of a
  // collection.
  copy["nested"]["s"].SetString("Bob");
  copy["tags"].Append();
  EXPECT_FALSE(copy == source);
  EXPECT_EQ(*source.Get("nested").Get("s").GetString(nullptr), "Ann");
  EXPECT_EQ(source.Get("tags").Size(), 2u);

  BindingProperty assigned;
  assigned.SetSigned(3);
  assigned = source;
  EXPECT_TRUE(assigned == source);
  assigned = assigned;  // NOLINT: self-assignment changes nothing
  EXPECT_TRUE(assigned == source);
}

TEST(BindingProperty, CopyingIntoAnElementAllocatesInItsTree) {
  BindingProperty source = SampleTree();
  BindingProperty tree;
  // The copy goes into the arena of the receiving tree, whatever arena the source uses, so the
  // tree does not depend on the source afterwards.
  tree[2].DeepCopyFrom(source);
  EXPECT_TRUE(tree.Get(2) == source);
  EXPECT_EQ(tree.Get(2).Get("nested").Arena(), tree.Arena());
  source.Reset();
  EXPECT_EQ(*tree.Get(2).Get("name").GetString(nullptr), "Ann");
}

TEST(BindingProperty, MovingOneRootIntoAnotherSwapsTheirArenas) {
  BindingProperty source = SampleTree();
  PropertyArena* sourceArena = source.Arena();
  BindingProperty target;
  target["old"].SetString("content");
  PropertyArena* targetArena = target.Arena();

  target = std::move(source);
  EXPECT_EQ(target.Arena(), sourceArena);
  // Two roots exchange arenas instead of copying their content. The target's former arena lives on
  // in the source, which is why its pointer can still be used for the name count below.
  EXPECT_EQ(source.Arena(), targetArena);
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_EQ(targetArena->NameCount(), 0u);  // the former content was freed into its arena
  EXPECT_TRUE(target == SampleTree());

  BindingProperty constructed(std::move(target));
  EXPECT_EQ(constructed.Arena(), sourceArena);
  EXPECT_TRUE(target.IsEmpty());
}

TEST(BindingProperty, MovingAnElementOutCopiesItAndLeavesAnEmptyElement) {
  BindingProperty tree;
  tree.Append().SetSigned(1);
  // A temporary root assigned to an element is copied into the tree's arena, since an element
  // cannot take over an arena of its own.
  tree.Append() = SampleTree();
  tree.Append().SetSigned(3);
  // The arena belongs to the whole tree and cannot leave with one element, so this move costs a
  // deep copy. The element is emptied but not removed, which keeps the indices of those after it.
  BindingProperty taken(std::move(tree[1]));
  EXPECT_TRUE(taken == SampleTree());
  EXPECT_NE(taken.Arena(), tree.Arena());
  EXPECT_EQ(tree.Size(), 3u);
  EXPECT_TRUE(tree.Get(1).IsEmpty());
  EXPECT_EQ(tree.Get(2).GetSigned(0), 3);

  BindingProperty root = SampleTree();
  tree[0] = std::move(root);  // a root into an element
  EXPECT_TRUE(tree.Get(0) == SampleTree());
  EXPECT_TRUE(root.IsEmpty());
}

TEST(BindingProperty, ResetKeepsTheArenaAndTheOwnsFlag) {
  BindingProperty tree = SampleTree();
  PropertyArena* arena = tree.Arena();
  tree.Reset();
  EXPECT_TRUE(tree.IsEmpty());
  // The arena is kept for later content, so a reset root can be filled again without making a new
  // one.
  EXPECT_EQ(tree.Arena(), arena);
  EXPECT_TRUE(tree.OwnsArena());
  EXPECT_EQ(arena->NameCount(), 0u);
}

// The source lies inside the payload that the destination's reset frees, or the destination
// inside the source.
TEST(BindingProperty, CopyingOrMovingWithinOneTreeIsSafeInEitherDirection) {
  // Each action runs on a fresh sample tree and is compared with a tree built step by step for the
  // expected result.
  struct Case {
    const char* what;
    std::function<void(BindingProperty&)> act;
    std::function<BindingProperty()> expected;
  };
  // Wherever source and target overlap, the source must be secured before the target is reset.
  // Copying the root into its child stores the tree as it was before the call, so the child's own
  // "nested" is the original one and the copy does not contain itself.
  const Case cases[] = {
      {"copy a grandchild into the root",
       [](BindingProperty& t) { t.DeepCopyFrom(t.Get("nested")); },
       [] { return BindingProperty(SampleTree().Get("nested")); }},
      {"copy-assign a child to the root", [](BindingProperty& t) { t = t["tags"]; },
       [] { return BindingProperty(SampleTree().Get("tags")); }},
      {"move a child into the root", [](BindingProperty& t) { t = std::move(t["nested"]); },
       [] { return BindingProperty(SampleTree().Get("nested")); }},
      {"move an element into its collection",
       [](BindingProperty& t) { t["tags"] = std::move(t["tags"][1]); },
       [] {
         BindingProperty e = SampleTree();
         // Element 1 of the sample's tags is "y". It replaces the collection it was standing in.
         e["tags"].SetString("y");
         return e;
       }},
      {"copy the root into a child", [](BindingProperty& t) { t["nested"].DeepCopyFrom(t); },
       [] {
         BindingProperty e = SampleTree();
         e["nested"] = SampleTree();
         return e;
       }},
      {"copy a sibling", [](BindingProperty& t) { t["copy"] = t["nested"]; },
       [] {
         BindingProperty e = SampleTree();
         e["copy"] = e["nested"];
         return e;
       }},
      {"move a sibling", [](BindingProperty& t) { t["moved"] = std::move(t["nested"]); },
       [] {
         BindingProperty e = SampleTree();
         e["moved"] = e["nested"];
         // Moving a member away leaves it in the structure with an empty value.
         e["nested"].Reset();
         return e;
       }},
      {"move the root into a child", [](BindingProperty& t) { t["nested"].MoveFrom(t); },
       [] { return BindingProperty(); }},
      {"move a value into itself", [](BindingProperty& t) { t["nested"].MoveFrom(t["nested"]); },
       [] { return SampleTree(); }},
  };
  for (const Case& c : cases) {
    // Moving the root into its own child ends with an empty tree: a moved source is emptied, and
    // here that takes the child with it.
    BindingProperty tree = SampleTree();
    c.act(tree);
    EXPECT_TRUE(tree == c.expected()) << c.what;
  }
}

TEST(BindingProperty, EqualityIsDeep) {
  static const StaticType typeA(1u);
  static const StaticType typeB(2u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(BindingProperty&)> a, b;
    bool equal;
  };
  auto set = [](auto f) { return std::function<void(BindingProperty&)>(f); };
  // Both the kind and the payload count, so a signed 1 is not an unsigned 1, and an enum also
  // compares its type. Floats compare as numbers: 0.0 equals -0.0 and NaN equals nothing. The bare
  // index accesses make two elements on one side and three on the other.
  const Case cases[] = {
      {"empty", set([](BindingProperty&) {}), set([](BindingProperty&) {}), true},
      {"kinds differ", set([](BindingProperty& v) { v.SetSigned(1); }),
       set([](BindingProperty& v) { v.SetUnsigned(1); }), false},
      {"bools", set([](BindingProperty& v) { v.SetBool(true); }),
       set([](BindingProperty& v) { v.SetBool(false); }), false},
      {"signed", set([](BindingProperty& v) { v.SetSigned(-2); }),
       set([](BindingProperty& v) { v.SetSigned(int32_t{-2}); }), true},
      {"NaN", set([nan](BindingProperty& v) { v.SetFloat(nan); }),
       set([nan](BindingProperty& v) { v.SetFloat(nan); }), false},
      {"zeros", set([](BindingProperty& v) { v.SetFloat(0.0); }),
       set([](BindingProperty& v) { v.SetFloat(-0.0); }), true},
      {"strings", set([](BindingProperty& v) { v.SetString("x"); }),
       set([](BindingProperty& v) { v.SetString(std::string("x")); }), true},
      {"string texts", set([](BindingProperty& v) { v.SetString("x"); }),
       set([](BindingProperty& v) { v.SetString("y"); }), false},
      {"blobs", set([](BindingProperty& v) {
         v.SetBlob(BindingBlob{1, 2});
       }),
       set([](BindingProperty& v) {
         v.SetBlob(BindingBlob{1, 2});
       }),
       true},
      {"blob bytes", set([](BindingProperty& v) {
         v.SetBlob(BindingBlob{1, 2});
       }),
       set([](BindingProperty& v) {
         v.SetBlob(BindingBlob{1, 3});
       }),
       false},
      {"enum values", set([](BindingProperty& v) {
         v.SetEnum({1, &typeA});
       }),
       set([](BindingProperty& v) {
         v.SetEnum({2, &typeA});
       }),
       false},
      {"enum types", set([](BindingProperty& v) {
         v.SetEnum({1, &typeA});
       }),
       set([](BindingProperty& v) {
         v.SetEnum({1, &typeB});
       }),
       false},
      {"enums", set([](BindingProperty& v) {
         v.SetEnum({1, &typeA});
       }),
       set([](BindingProperty& v) {
         v.SetEnum({1, &typeA});
       }),
       true},
      {"element counts", set([](BindingProperty& v) { v[1]; }),
       set([](BindingProperty& v) { v[2]; }), false},
      {"elements", set([](BindingProperty& v) { v[1].SetSigned(1); }),
       set([](BindingProperty& v) { v[1].SetSigned(2); }), false},
      {"member order of building", set([](BindingProperty& v) {
         // Members are kept in the order of their names, so the two ways of building give the same
         // structure.
         v["a"].SetSigned(1);
         v["b"].SetSigned(2);
       }),
       set([](BindingProperty& v) {
         v["b"].SetSigned(2);
         v["a"].SetSigned(1);
       }),
       true},
      {"member names", set([](BindingProperty& v) { v["a"].SetSigned(1); }),
       set([](BindingProperty& v) { v["b"].SetSigned(1); }), false},
      {"member values", set([](BindingProperty& v) { v["a"]["x"].SetSigned(1); }),
       set([](BindingProperty& v) { v["a"]["x"].SetSigned(2); }), false},
      {"empty collection and structure", set([](BindingProperty& v) { v.MakeCollection(); }),
       set([](BindingProperty& v) { v.MakeStructure(); }), false},
  };
  for (const Case& c : cases) {
    BindingProperty a;
    BindingProperty b;
    c.a(a);
    c.b(b);
    EXPECT_EQ(a == b, c.equal) << c.what;
    // Checked in both directions, since the comparison must not depend on which side is asked.
    EXPECT_EQ(b == a, c.equal) << c.what;
  }
  BindingProperty nanValue;
  nanValue.SetFloat(nan);
  // Even a value compared with itself is unequal if it holds NaN, so the comparison must not take
  // a shortcut for equal addresses.
  EXPECT_FALSE(nanValue == nanValue);
}

// Run twice by the memory test. It mixes distinct texts, repeated names, nested collections and
// blobs, so that each kind of storage is both used and given back.
void BuildAndDropALargeTree() {
  BindingProperty tree;
  for (int i = 0; i < 3000; ++i) {
    BindingProperty& cell = tree["cells"].Append();
    cell["summonerName"].SetString("player " + std::to_string(i));
    cell["cellId"].SetUnsigned(i);
    cell["spells"].Append().SetSigned(4);
    cell["blob"].SetBlob(BindingBlob(40, 1));
  }
  BindingProperty copy(tree);
  // Makes sure that the tree is large enough to spread over many pages; with a small one the test
  // would prove little.
  EXPECT_GT(PagesInUse(), 16u);
  // Frees one cell singly, so that the copy's arena already has gaps when it is dropped whole at
  // the end of the function.
  copy["cells"][7].Reset();
  tree["cells"].Reset();  // slot by slot, while the copy goes whole
}

TEST(BindingProperty, ATreeGivesBackAllItsMemory) {
  // A precondition and not a result: a tree elsewhere in the process that still held pages, such
  // as one in static storage, would make the counts below meaningless.
  ASSERT_EQ(PagesInUse(), 0u);
  BuildAndDropALargeTree();  // the page manager's own tables reach their size
  EXPECT_EQ(PagesInUse(), 0u);
  // Empty blocks are not all returned at once; up to this many are kept for reuse, though no page
  // in them is in use.
  EXPECT_LE(BindingPageManager::Instance().BlockCount(), BindingPageManager::kSpareBlocks);
  // Weighed without the spare blocks' records, whose number and sizes vary with the order in
  // which blocks were emptied.
  BindingPageManager::Instance().ReleaseSpareBlocks();
  const uint64_t liveBefore = LiveHeapBytes();
  BuildAndDropALargeTree();
  EXPECT_EQ(PagesInUse(), 0u);
  BindingPageManager::Instance().ReleaseSpareBlocks();
  EXPECT_EQ(BindingPageManager::Instance().BlockCount(), 0u);
  // Exact to the byte, so anything that allocates and keeps memory between the two readings fails
  // the test, even if it has nothing to do with the tree.
  EXPECT_EQ(LiveHeapBytes(), liveBefore);
}

TEST(BindingProperty, DeepTreesCopyCompareAndDestroy) {
  BindingProperty tree;
  BindingProperty* level = &tree;
  // Goes one level down in each round, through a structure member when i is even and a collection
  // element when it is odd, which puts the leaf 1000 levels below the root. Copying, comparing
  // and, at the end of the test, destroying must all cope with that depth.
  for (int i = 0; i < 1000; ++i) level = i % 2 == 0 ? &(*level)["n"] : &level->Append();
  level->SetString("leaf");
  BindingProperty copy(tree);
  EXPECT_TRUE(copy == tree);
}

}  // namespace
}  // namespace vek
