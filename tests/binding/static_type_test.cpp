/*
 * Checks the run-time records that stand for C++ types, each holding a numeric id and a display
 * name. Two families exist: the plain one names a record by its id in hexadecimal, the named one
 * by the type's own spelling, and both give the same id for the type. Tests compare record
 * addresses as well as contents, because callers can tell types apart by pointer only while a type
 * has a single record per family. The id table's compile-time checks are tried on small tables,
 * and the last tests cover the kind names and the type reference.
 */
#include "binding/static_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding/binding_property.h"
#include "binding/member_static_type.h"

namespace vek {
namespace static_type_test {

// Types without a row in the table, which name their ids as a plugin's records do.
struct GameState {};
enum class Warning : int32_t { None = 0 };

}  // namespace static_type_test

// Both specializations sit in vek itself, since an explicit specialization cannot be declared
// inside the unnamed namespace below. They must also come before the first use that would
// instantiate the primary template for these types.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<static_type_test::GameState> = 0x8028CE96;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<static_type_test::Warning> = 0xC61A1B12;

namespace {

using static_type_test::GameState;
using static_type_test::Warning;

TEST(StaticType, ARecordIsBuiltOnceAndNamedByItsId) {
  const StaticType* first = StaticTypeOf<std::string>();
  EXPECT_EQ(StaticTypeOf<std::string>(), first);
  // Compares addresses, not characters: name points into the record's own text buffer.
  EXPECT_EQ(first->name, first->text);
  EXPECT_STREQ(first->name, "#2757680B");
}

TEST(StaticType, TheTellingIdsAreFixed) {
  struct Case {
    const StaticType* record;
    uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {StaticTypeOf<void>(), 0x1BE7EF8E, "#1BE7EF8E"},
      {RequestInfoTypeId(), 0x466F9860, "#466F9860"},
      {RequestInfoTypeIdAlt(), 0x89462EBF, "#89462EBF"},
      {StaticTypeOf<BindingProperty>(), 0xAF98C378, "#AF98C378"},
      {StaticTypeOf<int32_t>(), 0x1C4DE261, "#1C4DE261"},
      {StaticTypeOf<bool>(), 0x6AB1187C, "#6AB1187C"},
      {StaticTypeOf<std::string>(), 0x2757680B, "#2757680B"},
      {StaticTypeOf<GameState>(), 0x8028CE96, "#8028CE96"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record->id, c.id) << c.text;
    EXPECT_STREQ(c.record->name, c.text);
  }
  // The id that means no type is the id of void, not zero.
  EXPECT_EQ(StaticTypeOf<void>()->id, kNoTypeId);
  EXPECT_EQ(NamedStaticTypeOf<BindingProperty>()->id, 0xAF98C378u);
}

TEST(StaticType, TheDisplayTextKeepsLeadingZeros) {
  const StaticType low(0x0811AF29u);
  const StaticType high(0xAF98C378u);
  const StaticType zero(0u);
  EXPECT_STREQ(low.name, "#0811AF29");
  EXPECT_STREQ(high.name, "#AF98C378");
  EXPECT_STREQ(zero.name, "#00000000");
  // The hash sign and eight digits fill indexes 0 to 8, so the terminator lands in the tenth byte.
  EXPECT_EQ(low.text[9], '\0');
}

TEST(StaticType, TheNamedFamilySharesTheIdAndNamesTheType) {
  const StaticType* plain = StaticTypeOf<GameState>();
  const StaticType* named = NamedStaticTypeOf<GameState>();
  EXPECT_NE(plain, named);
  EXPECT_EQ(plain->id, named->id);
  EXPECT_STRNE(plain->name, named->name);
  // Seeks a substring, so whatever the spelling has around the qualified name is left open.
  EXPECT_NE(std::strstr(named->name, "vek::static_type_test::GameState"), nullptr) << named->name;
  EXPECT_STREQ(named->name, StaticType::Name<GameState>());
  const char zeros[10] = {};
  // A named record leaves its text buffer zeroed, since its name points to the spelling instead.
  EXPECT_EQ(std::memcmp(named->text, zeros, sizeof zeros), 0);
  EXPECT_NE(std::strstr(NamedStaticTypeOf<bool>()->name, "bool"), nullptr);
}

TEST(StaticType, ATypeOutsideTheTableHasOneRecordForLookupsAndMembers) {
  // Equal pointers mean one shared record, which is stronger than two records with equal ids.
  EXPECT_EQ(MemberStaticTypeOf<GameState>(), StaticTypeOf<GameState>());
  EXPECT_EQ(MemberStaticTypeOf<Warning>(), StaticTypeOf<Warning>());
  EXPECT_EQ(MemberTypeIdOf<GameState>(), 0x8028CE96u);
}

TEST(StaticType, EveryRowOfTheTableHasItsOwnId) {
  // The table holds the 24 records of the plain family and the two request identities.
  EXPECT_EQ(StaticTypeIds::kSize, 26u);
  // A set drops duplicates, so its size matches the table's only if no id occurs twice.
  std::set<uint32_t> ids(std::begin(StaticTypeIds::kIds), std::end(StaticTypeIds::kIds));
  EXPECT_EQ(ids.size(), StaticTypeIds::kSize);
  // Records of distinct types differ even where the types are related.
  EXPECT_NE(StaticTypeOf<std::string>()->id, StaticTypeOf<std::optional<std::string>>()->id);
  EXPECT_NE(StaticTypeOf<int32_t>()->id, StaticTypeOf<std::vector<int32_t>>()->id);
  EXPECT_NE(StaticTypeOf<int32_t>()->id, StaticTypeOf<uint32_t>()->id);
}

// The checks the build makes on the real table, tried on tables that break them.
TEST(StaticType, TheTableChecksRefuseSharedIdsAndRepeatedTypes) {
  using Good = StaticTypeTable<StaticTypeRow<int, 1>, StaticTypeRow<long, 2>>;
  using SharedId = StaticTypeTable<StaticTypeRow<int, 1>, StaticTypeRow<long, 1>>;
  using RepeatedType = StaticTypeTable<StaticTypeRow<int, 1>, StaticTypeRow<int, 2>>;
  // These conditions are evaluated while compiling, so a broken check stops the build instead of
  // failing a run.
  static_assert(Good::IdsAreDistinct() && Good::TypesAreDistinct());
  static_assert(!SharedId::IdsAreDistinct());
  static_assert(!RepeatedType::TypesAreDistinct());
  // kRowsOf counts a type's rows, giving 0 for char, which this table lacks.
  static_assert(Good::kIdOf<long> == 2 && Good::kRowsOf<char> == 0);
  SUCCEED();
}

TEST(StaticType, ConcurrentFirstRequestsGetOneRecord) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes its own element without a lock and
  // nothing reallocates.
  std::vector<const StaticType*> plain(kThreads), named(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it; the vectors are
    // captured by reference and outlive the joined threads.
    threads.emplace_back([&, i] {
      plain[i] = StaticTypeOf<Warning>();
      named[i] = NamedStaticTypeOf<Warning>();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(plain[i], plain[0]);
    EXPECT_EQ(named[i], named[0]);
  }
  EXPECT_STREQ(plain[0]->name, "#C61A1B12");
}

TEST(TypeKindName, NamesTheNineteenKinds) {
  const char* names[] = {"",       "bool",   "int8",   "uint8",  "int16",    "uint16", "int32",
                         "uint32", "int64",  "uint64", "float",  "double",   "string", "object",
                         "blob",   "vector", "enum",   "struct", "callback", "map"};
  // Kind 0 has the empty name and kinds 1 to 19 the real ones, hence twenty entries.
  for (uint32_t kind = 0; kind < 20; ++kind) EXPECT_STREQ(TypeKindName(kind), names[kind]);
  EXPECT_STREQ(TypeKindName(20u), "");
  EXPECT_STREQ(TypeKindName(0xFFFFFFFFu), "");
  EXPECT_STREQ(TypeKindName(BindingTypeKind::Map), "map");
}

TEST(TypeRef, IsSetByItsKindAlone) {
  TypeRef ref;
  EXPECT_FALSE(ref.IsSet());
  ref.elementKind = BindingTypeKind::Int32;
  // The pointer is not followed here; it just has to be non-null to show that a descriptor alone
  // does not set the reference.
  ref.descriptor = reinterpret_cast<const BindingTypeDescriptor*>(&ref);
  EXPECT_FALSE(ref.IsSet());
  ref.kind = BindingTypeKind::Vector;
  EXPECT_TRUE(ref.IsSet());
#if UINTPTR_MAX == 0xFFFFFFFFu
  static_assert(sizeof(TypeRef) == 12);
#else
  static_assert(sizeof(TypeRef) == 16);
#endif
}

}  // namespace
}  // namespace vek
