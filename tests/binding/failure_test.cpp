#include "binding/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "binding/binding_result.h"
#include "binding/formats/json_reader.h"
#include "binding/maybe_type.h"

namespace vek {
namespace {

// Keeps the order in which Members walks the tree, so comparing the result with a list checks the
// order of the names as well as the set.
std::vector<std::string> MemberNames(const BindingProperty& value) {
  std::vector<std::string> names;
  for (const auto& member : Members(value)) names.push_back(member.Name());
  return names;
}

TEST(BindingResult, ADefaultResultIsOkAndEmpty) {
  const BindingResult result;
  EXPECT_TRUE(result.Ok());
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(result.ErrorText(), "");
}

TEST(BindingResult, SetErrorLeavesOnlyTheErrorMemberAndResetOkClearsIt) {
  BindingResult result;
  // Set before the error, so the name check below would show "partial" if SetError merely added a
  // member to the tree.
  result["partial"].SetSigned(1);
  result.SetError("went wrong");
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(MemberNames(result), std::vector<std::string>{"error"});
  EXPECT_EQ(*result.Get("error").GetString(nullptr), "went wrong");
  EXPECT_EQ(result.ErrorText(), "went wrong");

  result.SetError(result.ErrorText() + " twice");  // a message made from its own text
  EXPECT_EQ(result.ErrorText(), "went wrong twice");
  // The argument is read straight out of the tree that the call rewrites; its text must come
  // through whole and not go with the old member.
  result.SetError(*result.Get("error").GetString(nullptr));
  EXPECT_EQ(result.ErrorText(), "went wrong twice");

  // Clears the flag and the tree together, unlike Reset in the next test, which empties the tree
  // and leaves the result a failure.
  result.ResetOk();
  EXPECT_TRUE(result.Ok());
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(result.ErrorText(), "");
}

TEST(BindingResult, TheErrorTextNeedsAFailureAndAStringErrorMember) {
  BindingResult failed;
  failed.SetError("x");
  // The flag still says failure, but the member is now a number: ErrorText gives the empty text
  // and does not turn 3 into "3".
  failed["error"].SetSigned(3);
  EXPECT_EQ(failed.ErrorText(), "");
  failed.Reset();
  EXPECT_FALSE(failed.Ok());
  EXPECT_EQ(failed.ErrorText(), "");

  // The converse case: a string member named "error" in a plain value. A result made from a plain
  // value is ok, so ErrorText ignores that member.
  BindingProperty value;
  value["error"].SetString("not a failure");
  const BindingResult ok(value);
  EXPECT_TRUE(ok.Ok());
  EXPECT_EQ(ok.ErrorText(), "");
  EXPECT_TRUE(ok == value);
  EXPECT_NE(ok.Arena(), value.Arena());  // a deep copy
}

TEST(BindingResult, CopiesAndMovesCarryTheOkFlag) {
  BindingResult failed;
  failed.SetError("boom");
  // Used again at the end of the test, where assigning it turns an ok target back into a failure.
  const BindingResult copy(failed);
  EXPECT_FALSE(copy.Ok());
  EXPECT_EQ(copy.ErrorText(), "boom");

  BindingResult moved(std::move(failed));
  EXPECT_FALSE(moved.Ok());
  EXPECT_EQ(moved.ErrorText(), "boom");
  // Only the tree of the source is checked after the move; the test asks nothing of its ok flag.
  EXPECT_TRUE(failed.IsEmpty());

  BindingResult target;
  // The target starts out ok and holding 5, so the assignment has to replace both the flag and the
  // value.
  target.SetSigned(5);
  target.MoveAssign(std::move(moved));
  EXPECT_FALSE(target.Ok());
  EXPECT_EQ(target.ErrorText(), "boom");

  // The flag has to travel the other way too: the target is a failure here and must become ok, not
  // just receive the 7.
  BindingResult ok;
  ok.SetSigned(7);
  target = std::move(ok);
  EXPECT_TRUE(target.Ok());
  EXPECT_EQ(target.GetSigned(0), 7);
  target = copy;
  EXPECT_FALSE(target.Ok());
  target.MoveAssign(std::move(target));  // itself: the value stays
  EXPECT_EQ(target.ErrorText(), "boom");
}

TEST(Failure, ADefaultFailureHasNoMessageAndAnEmptyText) {
  const Failure failure;
  EXPECT_EQ(failure.Code(), 0);
  EXPECT_EQ(failure.Message(), nullptr);
  EXPECT_TRUE(failure.Fields().empty());
  EXPECT_EQ(failure.ToString(), "");
}

TEST(Failure, APlainMessageRendersAsItselfAndWithItsCode) {
  EXPECT_EQ(Failure(std::string("Finalizing")).ToString(), "Finalizing");
  EXPECT_EQ(Failure::WithStaticMessage("Request already in flight").ToString(),
            "Request already in flight");

  Failure failure(std::string("Not found"));
  // Zero stands for no code: setting it stores no field. Setting 404 stores a signed 64-bit field
  // under kErrorCodeField, from which the text gets its " (404)".
  failure.SetCode(0);
  EXPECT_EQ(failure.Code(), 0);
  EXPECT_TRUE(failure.Fields().empty());
  failure.SetCode(404);
  EXPECT_EQ(failure.Code(), 404);
  // An ASSERT, because at() on the next line needs the key to be present.
  ASSERT_EQ(failure.Fields().count(kErrorCodeField), 1u);
  EXPECT_EQ(failure.Fields().at(kErrorCodeField), FailureFieldValue::Int64(404));
  // A code on its own keeps the text plain. Only a field other than the code turns it into JSON,
  // as the next tests show.
  EXPECT_EQ(failure.ToString(), "Not found (404)");
}

TEST(Failure, AddFieldReplacesAFieldOfTheSameName) {
  Failure failure(std::string("m"));
  failure.AddField("n", 1);
  failure.AddField("n", -2);
  ASSERT_EQ(failure.Fields().size(), 1u);
  EXPECT_EQ(failure.Fields().at("n"), FailureFieldValue::Int64(-2));
  EXPECT_EQ(failure.ToString(), R"({"message":"m","n":-2})");
}

TEST(Failure, AnyOtherFieldMakesTheTextJsonWithEveryValueByItsType) {
  // JSON has no notation for NaN or the infinities, so their rows expect null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    FailureFieldValue field;
    const char* text;
  };
  const Case cases[] = {
      {FailureFieldValue::String("LobbyMember"), R"({"message":"Failed","f":"LobbyMember"})"},
      {FailureFieldValue::String("q\"b\\s\n\x01"), R"({"message":"Failed","f":"q\"b\\s\n\u0001"})"},
      {FailureFieldValue::String(std::string("a\0b", 3)), R"({"message":"Failed","f":"a\u0000b"})"},
      {FailureFieldValue::Bool(true), R"({"message":"Failed","f":true})"},
      {FailureFieldValue::Bool(false), R"({"message":"Failed","f":false})"},
      {FailureFieldValue::Int64(-5000000000), R"({"message":"Failed","f":-5000000000})"},
      {FailureFieldValue::Uint64(UINT64_MAX), R"({"message":"Failed","f":18446744073709551615})"},
      {FailureFieldValue::Double(0.0), R"({"message":"Failed","f":0.0})"},
      {FailureFieldValue::Double(1.5), R"({"message":"Failed","f":1.5})"},
      {FailureFieldValue::Double(0.1), R"({"message":"Failed","f":0.1})"},
      {FailureFieldValue::Double(nan), R"({"message":"Failed","f":null})"},
      {FailureFieldValue::Double(-infinity), R"({"message":"Failed","f":null})"},
  };
  for (const Case& c : cases) {
    Failure failure(std::string("Failed"));
    // Written through the mutable table, so the value keeps the exact type the row gave it.
    failure.Fields()["f"] = c.field;
    EXPECT_EQ(failure.ToString(), c.text);
    // The comparison above proves only that the text is the expected one; parsing it proves that
    // the expected text is valid JSON.
    EXPECT_TRUE(JsonToProperty(failure.ToString()).Ok()) << c.text;
  }
}

TEST(Failure, TheCodeAndOtherFieldsAllGoIntoTheJson) {
  const Failure failure = MakeFailureWithCode(
      400, "Request not sent: Error converting parameters for {method} {url}: {error}", "POST",
      std::string("/vek-x/v1/y"), "bad \"value\"");
  EXPECT_EQ(failure.Code(), 400);
  const std::string text = failure.ToString();
  EXPECT_EQ(text.rfind(R"({"message":"Request not sent: Error converting parameters for POST )"
                       R"(/vek-x/v1/y: bad \"value\"",)",
                       0),
            0u)
      << text;
  const BindingResult json = JsonToProperty(text);
  ASSERT_TRUE(json.Ok()) << text;
  EXPECT_EQ(MemberNames(json),
            (std::vector<std::string>{"error", "errorCode_int", "message", "method", "url"}));
  EXPECT_EQ(json.Get("errorCode_int").GetUnsigned(0), 400u);
  EXPECT_EQ(*json.Get("method").GetString(nullptr), "POST");
  EXPECT_EQ(*json.Get("url").GetString(nullptr), "/vek-x/v1/y");
  EXPECT_EQ(*json.Get("error").GetString(nullptr), "bad \"value\"");
}

TEST(MakeFailure, BuildsTheMessageAndTheNamedFieldsFromItsTemplate) {
  struct Case {
    Failure failure;
    const char* message;
    FailureFieldTable fields;
  };
  // Passed below through c_str(), so a character pointer that is not a literal goes through the
  // template as well.
  const std::string text = "TbdGameDtoV1";
  // Placeholders such as %1 fill the message and leave no field; named ones such as {type} fill it
  // and also become string fields. The payload "{}" looks like a placeholder itself but must
  // appear unchanged. A null character pointer counts as the empty text, both in the message and
  // in its field.
  const Case cases[] = {
      {MakeFailure("Did not receive the expected method %1, instead received %2", "a",
                   std::string("b")),
       "Did not receive the expected method a, instead received b",
       {}},
      {MakeFailure("Received status %1 instead of expected status of OK from request to %2:%3",
                   std::string("500"), "teambuilder-draft", std::string("startMatchmakingV1")),
       "Received status 500 instead of expected status of OK from request to "
       "teambuilder-draft:startMatchmakingV1",
       {}},
      {MakeFailure("Failed to deserialize response payload \"{payload}\" to a {type}",
                   std::string("{}"), text.c_str()),
       "Failed to deserialize response payload \"{}\" to a TbdGameDtoV1",
       {{"payload", FailureFieldValue::String("{}")},
        {"type", FailureFieldValue::String("TbdGameDtoV1")}}},
      {MakeFailure("Failed to convert type {type} to BindingProperty for serialization",
                   "LobbyMember"),
       "Failed to convert type LobbyMember to BindingProperty for serialization",
       {{"type", FailureFieldValue::String("LobbyMember")}}},
      {MakeFailure("Error reading streamed response for {method} {url}: {error}", "GET",
                   std::string("/u"), std::string("boom")),
       "Error reading streamed response for GET /u: boom",
       {{"method", FailureFieldValue::String("GET")},
        {"url", FailureFieldValue::String("/u")},
        {"error", FailureFieldValue::String("boom")}}},
      {MakeFailure("Error converting response for {method} {url}: {error}", "GET",
                   std::string("/u"), static_cast<const char*>(nullptr)),
       "Error converting response for GET /u: ",
       {{"method", FailureFieldValue::String("GET")},
        {"url", FailureFieldValue::String("/u")},
        {"error", FailureFieldValue::String("")}}},
      {MakeFailureWithCode(503, "Error response for {method} {url}: {error}", "PUT",
                           std::string("/v"), "down"),
       "Error response for PUT /v: down",
       {{"errorCode_int", FailureFieldValue::Int64(503)},
        {"method", FailureFieldValue::String("PUT")},
        {"url", FailureFieldValue::String("/v")},
        {"error", FailureFieldValue::String("down")}}},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.failure.Message(), c.message);
    // Compares whole tables, so a field too many fails just as a missing one does.
    EXPECT_EQ(c.failure.Fields(), c.fields) << c.message;
  }
  EXPECT_EQ(cases[0].failure.ToString(), cases[0].message);  // no fields: the plain text
  // Row 3 is the {type} one; both indexes here depend on the order of the rows above.
  EXPECT_EQ(cases[3].failure.ToString(),
            R"({"message":"Failed to convert type LobbyMember to BindingProperty for )"
            R"(serialization","type":"LobbyMember"})");
}

TEST(Failure, CopiesKeepEverythingAndMovesEmptyTheFieldsOfTheSource) {
  // Gives the failure a message "x", a field a and a code, so a copy that dropped one of them
  // would show.
  Failure original = MakeFailureWithCode(400, "{a}", "x");
  const Failure copy(original);
  EXPECT_EQ(copy.ToString(), original.ToString());
  EXPECT_EQ(copy.Code(), 400);

  Failure moved(std::move(original));
  EXPECT_EQ(moved.ToString(), copy.ToString());
  // Only the fields are checked in the source; what becomes of its message is left open.
  EXPECT_TRUE(original.Fields().empty());

  Failure assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.ToString(), copy.ToString());
  EXPECT_TRUE(moved.Fields().empty());

  const Failure fixed = Failure::WithStaticMessage("static");
  const Failure fixedCopy(fixed);
  // EXPECT_EQ on two character pointers compares addresses, where EXPECT_STREQ would compare the
  // texts.
  EXPECT_EQ(fixedCopy.Message(), fixed.Message());  // the pointer itself
}

TEST(Failure, FormatShowsItsText) {
  EXPECT_EQ(Format("Unable to leave: %1", Failure(std::string("Finalizing"))),
            "Unable to leave: Finalizing");
  // The failure goes in as its ToString text, so one with a field shows up as JSON in the middle
  // of the line.
  EXPECT_EQ(Format("%1 / %2", MakeFailure("{type}", "T"), 7), R"({"message":"T","type":"T"} / 7)");
  EXPECT_EQ(Format("[%s]", Failure()), "[]");
}

// Counts live instances, to see which alternative a result destroys.
struct Counted {
  // Raised by all three constructors and lowered by the destructor. A moved-from instance still
  // counts until it is destroyed.
  static inline int live = 0;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& other) : value(other.value) { ++live; }
  Counted(Counted&& other) noexcept : value(other.value) {
    // Marks the source, so a test can tell a move from a copy.
    other.value = -1;
    ++live;
  }
  ~Counted() { --live; }
};

TEST(MaybeType, ADefaultResultIsAFailureWithAnEmptyText) {
  const MaybeType<Failure, std::string> result;
  EXPECT_TRUE(result.IsFailure());
  EXPECT_FALSE(result.HasValue());
  EXPECT_EQ(result.GetFailure().ToString(), "");
  const MaybeType<Failure, void> none;
  EXPECT_TRUE(none.IsFailure());
  using Outcome = MaybeType<Failure, void>;
  // With no value to pass in, a void result becomes a success through Success(); its default is a
  // failure like that of the others.
  EXPECT_TRUE(Outcome::Success().HasValue());
  EXPECT_EQ(Outcome(Failure(std::string("no"))).GetFailure().ToString(), "no");
}

TEST(MaybeType, HoldsTheAlternativeItWasGivenAndDestroysIt) {
  {
    MaybeType<Failure, Counted> value(Counted(3));
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(value.Value().value, 3);
    // The temporary Counted(3) is already gone, so only the instance inside the result is left.
    EXPECT_EQ(Counted::live, 1);
    MaybeType<Failure, Counted> failure(Failure(std::string("f")));
    EXPECT_EQ(Counted::live, 1);

    MaybeType<Failure, Counted> copy(value);
    EXPECT_EQ(Counted::live, 2);
    MaybeType<Failure, Counted> moved(std::move(value));
    EXPECT_EQ(moved.Value().value, 3);
    EXPECT_EQ(value.Value().value, -1);  // the value was moved

    // Three instances are live before this line, in value, copy and moved. Turning copy into a
    // failure must destroy its own, leaving 2.
    copy = std::move(failure);  // the whole result: now a failure
    EXPECT_TRUE(copy.IsFailure());
    EXPECT_EQ(copy.GetFailure().ToString(), "f");
    EXPECT_EQ(Counted::live, 2);
    // The way back: the failure in copy gives way to a new instance copied from moved, making 3
    // again.
    copy = moved;
    EXPECT_TRUE(copy.HasValue());
    EXPECT_EQ(Counted::live, 3);
  }
  // The inner block has ended and taken all its results with it. A count above zero would mean a
  // value that was not destroyed, one below zero a value destroyed twice.
  EXPECT_EQ(Counted::live, 0);
}

TEST(MaybeType, MovingAFailureEmptiesTheFieldsOfTheSource) {
  // The template leaves one field, x, so there is something for the move to take.
  MaybeType<Failure, int> source(MakeFailure("{x}", "1"));
  MaybeType<Failure, int> target(std::move(source));
  EXPECT_TRUE(target.IsFailure());
  EXPECT_EQ(target.GetFailure().Fields().size(), 1u);
  // The source does not switch to holding a value; it stays a failure whose fields are gone.
  EXPECT_TRUE(source.IsFailure());
  EXPECT_TRUE(source.GetFailure().Fields().empty());
}

TEST(MaybeTypeDeathTest, ReadingTheValueOfAFailureEndsTheProcess) {
#if defined(NDEBUG)
  GTEST_SKIP() << "the check is made in builds without NDEBUG";
#else
  // In this style the child process runs the test binary afresh instead of going on from a fork,
  // which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MaybeType<Failure, std::string> failed(Failure(std::string("no uuid")));
  // The text is a regular expression searched for in the child's error output, hence the escaped
  // parentheses.
  EXPECT_DEATH((void)failed.Value(), "MaybeType::Value\\(\\) read from a failure: no uuid");
  const MaybeType<Failure, int> neverFilled;  // a default result is a failure too
  // The failure's text is empty, so the line end must follow the colon and space directly.
  EXPECT_DEATH((void)neverFilled.Value(), "read from a failure: \n");
#endif
}

}  // namespace
}  // namespace vek
