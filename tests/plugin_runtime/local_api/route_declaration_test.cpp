/*
 * Checks how a route declared in C++ becomes records in an ApiRegistry. AddRoute derives a
 * function name from the method and the path template, then ties together a function record, a
 * route entry and bindings that hold the handler, and hands back a builder that names the
 * arguments. The fixture declares the test types first, because a route whose structure is unknown
 * to the registry gets a null descriptor. Its tests read the records back by derived name, and
 * some run the stored handler through CallRoute. The last tests use their own registries to watch
 * handler lifetimes and the clearing of entries.
 */
#include "plugin_runtime/local_api/route_declaration.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin_runtime/local_api/test_api.h"

namespace vek {
namespace {

using test_api::Action;
using test_api::Item;

// A character that is neither letter nor digit is dropped and makes the next letter a capital,
// while "{" also inserts "By". So "/lobby/members/{id}/promote" ends in "LobbyMembersByIdPromote".
TEST(MakeFunctionName, BuildsCamelCaseNamesFromPrefixAndPath) {
  struct Case {
    const char* prefix;
    const char* path;
    const char* name;
  };
  // The lower rows pin the edge cases. In "a{}b" the empty braces still give "By", and the capital
  // they ask for falls on the "b". In "/v1/2nd" the digit uses up the capital, so the "n" stays
  // small. A null prefix with a null path gives an empty name, not a crash.
  const Case cases[] = {
      {"GET", "/vek-lobby-team-builder/v1/lobby", "GetVekLobbyTeamBuilderV1Lobby"},
      {"POST", "/vek-lobby-team-builder/v1/lobby/members/{id}/promote",
       "PostVekLobbyTeamBuilderV1LobbyMembersByIdPromote"},
      {"PATCH", "/vek-lobby-team-builder/champ-select/v1/session/actions/{id}",
       "PatchVekLobbyTeamBuilderChampSelectV1SessionActionsById"},
      {"GET", "/vek-lobby-team-builder/v1/tb-enabled-features",
       "GetVekLobbyTeamBuilderV1TbEnabledFeatures"},
      {"", "vek-lobby-team-builder", "VekLobbyTeamBuilder"},
      {"DELETE", "/a", "DeleteA"},
      {"gEt", "/x", "GetX"},  // the prefix's rest is lower-cased
      {"", "/already/CamelCase", "AlreadyCamelCase"},
      {"", "weird!+._chars", "WeirdChars"},
      {"", "/x/{id}y", "XByIdy"},  // "}" leaves the flag as it was
      {"", "a{}b", "AByB"},
      {"", "/{+rest}", "ByRest"},
      {"", "/v1/2nd", "V12nd"},
      {"", "", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeFunctionName(c.prefix, c.path), c.name) << (c.path ? c.path : "null");
  }
}

TEST(MakeRouteFunctionName, PrefixesTheMethodsNameExceptForAnyAndCustom) {
  struct Case {
    HttpMethod method;
    const char* name;
  };
  // The last row casts a number outside the named methods. Like Any and Custom it adds no prefix,
  // so "/a/b" becomes plain "AB".
  const Case cases[] = {
      {HttpMethod::Delete, "DeleteAB"}, {HttpMethod::Get, "GetAB"},
      {HttpMethod::Head, "HeadAB"},     {HttpMethod::Options, "OptionsAB"},
      {HttpMethod::Patch, "PatchAB"},   {HttpMethod::Post, "PostAB"},
      {HttpMethod::Put, "PutAB"},       {HttpMethod::Any, "AB"},
      {HttpMethod::Custom, "AB"},       {static_cast<HttpMethod>(9), "AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeRouteFunctionName(c.method, "/a/b"), c.name);
}

TEST(HttpMethodName, NamesTheSevenMethods) {
  // The position in this array is the numeric code of the method, so the test also fixes the
  // enumerators' values: 1 is DELETE, 2 is GET, up to 7 for PUT. Reordering the enum would break
  // it. Codes 0, 8 and 9 have no name and give an empty string.
  const char* names[] = {"", "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT", "", ""};
  for (uint32_t code = 0; code < 10; ++code) {
    EXPECT_STREQ(HttpMethodName(static_cast<HttpMethod>(code)), names[code]) << code;
  }
  // A code far out of range must give the empty string too, so it can't be used as a table index
  // without a bounds check.
  EXPECT_STREQ(HttpMethodName(static_cast<HttpMethod>(0xFFFFFFFF)), "");
}

class RouteDeclarationTest : public ::testing::Test {
 protected:
  // The types have to be in the registry before a test adds its routes, otherwise the struct
  // arguments and results checked below would carry null descriptors.
  RouteDeclarationTest() { test_api::DeclareTypes(registry_); }

  // The context holds plain pointers to the fixture's members, so the registry and the tags must
  // outlive its use.
  RouteContext Context() { return RouteContext{&registry_, &tags_}; }

  BindingFunctionInfo* Function(const char* name) { return registry_.FindFunction(name); }
  // An unknown name gives a null function record, and looking up the entry of a null record gives
  // null again. Tests can therefore check just the entry for null.
  RouteEntry* Entry(const char* name) { return registry_.FindRouteEntry(Function(name)); }

  // Runs the handler a route's binding holds.
  template <typename Signature, typename... Args>
  void CallRoute(const char* name, Args... args) {
    // Signature must be exactly the one deduced from the handler when the route was added.
    // Function() hands back an untyped pointer, so the cast below cannot notice a mismatch, and
    // calling through the wrong std::function type is undefined.
    RouteEntry* entry = Entry(name);
    // A failed assertion returns from this helper alone; the calling test carries on with its next
    // statement.
    ASSERT_NE(entry, nullptr) << name;
    auto* handler = static_cast<std::function<Signature>*>(entry->binding->Function());
    (*handler)(args...);
  }

  ApiRegistry registry_;
  std::vector<std::string> tags_ = {"Plugins", "Plugin test"};
  // Member handlers keep a pointer to this object. The calls checked here leave their name and
  // arguments as text in lastCall, which shows which member ran and with what values.
  test_api::Module module_;
};

TEST_F(RouteDeclarationTest, ARouteGetsAFunctionRecordAnEntryAndABinding) {
  // The builder calls name the handler's parameters in order: "id" goes to the first one, int32_t,
  // and "data" to the second, the Action. Swapping the two calls would attach the names and
  // locations to the wrong parameters.
  AddRoute<HttpMethod::Patch>(Context(), "/test/v1/actions/{id}",
                              MakeMemberRouteHandler(&module_, &test_api::Module::Patch))
      .AddPathArgument("id")
      .AddBodyArgument("data");

  BindingFunctionInfo* function = Function("PatchTestV1ActionsById");
  ASSERT_NE(function, nullptr);
  ASSERT_EQ(function->arguments.size(), 2u);
  EXPECT_EQ(function->arguments[0].name, "id");
  EXPECT_EQ(function->arguments[0].type.kind, BindingTypeKind::Int32);
  EXPECT_EQ(function->arguments[1].name, "data");
  EXPECT_EQ(function->arguments[1].type.kind, BindingTypeKind::Struct);
  EXPECT_EQ(function->arguments[1].type.descriptor, registry_.FindTypeByName("TestAction"));
  // Each argument points back at the function record that owns it.
  EXPECT_EQ(function->arguments[1].function, function);
  EXPECT_EQ(function->returnType.kind, BindingTypeKind::Object);
  EXPECT_EQ(function->tags, tags_);
  EXPECT_NE(function->binding, nullptr);  // the function binding, never called

  RouteEntry* entry = registry_.FindRouteEntry(function);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->function, function);
  EXPECT_EQ(entry->path, "/test/v1/actions/{id}");
  EXPECT_EQ(entry->method, HttpMethod::Patch);
  EXPECT_EQ(entry->customMethod, "");
  EXPECT_EQ(entry->routeFlag, 0);
  EXPECT_TRUE(entry->routeStringLists.empty());
  // The locations run parallel to the arguments, so index 0 describes "id" and index 1 describes
  // "data".
  EXPECT_EQ(entry->argumentLocations,
            (std::vector<ArgumentLocation>{ArgumentLocation::Path, ArgumentLocation::Body}));

  ASSERT_NE(entry->binding, nullptr);
  EXPECT_EQ(entry->binding->Entry(), entry);
  EXPECT_EQ(entry->binding->Registry(), &registry_);
  // Without an index, ArgumentType() gives the type of void for a route binding; with an index it
  // gives the descriptor of that parameter.
  EXPECT_EQ(entry->binding->ArgumentType(), StaticTypeOf<void>());
  EXPECT_STREQ(entry->binding->ArgumentName(1), "data");
  // An index past the last argument gives an empty name and does not fail.
  EXPECT_STREQ(entry->binding->ArgumentName(2), "");
  EXPECT_EQ(entry->binding->ArgumentType(1), registry_.FindTypeByName("TestAction"));

  // The template arguments repeat the handler's signature, and the 3 and the Action's 7 must both
  // reach the member for "Patch 3 7" to appear.
  CallRoute<HandlerResult(int32_t, Action)>("PatchTestV1ActionsById", 3, Action{7, {}});
  EXPECT_EQ(module_.lastCall, "Patch 3 7");
}

TEST_F(RouteDeclarationTest, EveryHandlerShapeGetsItsDeclaredTypes) {
  using test_api::Module;
  const auto* item = registry_.FindTypeByName("TestItem");
  const auto* action = registry_.FindTypeByName("TestAction");
  // The two vectors run in parallel, one element per parameter. A null in argumentTypes means that
  // the parameter is not a structure and so has no descriptor.
  struct Case {
    const char* name;
    std::vector<BindingTypeKind> arguments;
    std::vector<const BindingTypeDescriptor*> argumentTypes;
    TypeRef result;
  };
  const RouteContext context = Context();
  AddRoute<HttpMethod::Get>(context, "/t/item", MakeMemberRouteHandler(&module_, &Module::GetItem));
  AddRoute<HttpMethod::Get>(context, "/t/items",
                            MakeMemberRouteHandler(&module_, &Module::ListItems));
  AddRoute<HttpMethod::Post>(context, "/t/reset", MakeMemberRouteHandler(&module_, &Module::Reset));
  AddRoute<HttpMethod::Delete>(context, "/t", MakeMemberRouteHandler(&module_, &Module::Drop));
  AddRoute<HttpMethod::Get>(context, "/t/active",
                            MakeMemberRouteHandler(&module_, &Module::IsActive));
  // The extra path parts a, b, c and d keep the names apart. Names come from the method and the
  // path alone, so a second GET on "/t/{id}" would otherwise meet the first one's name and be
  // ignored.
  AddRoute<HttpMethod::Get>(context, "/t/a/{id}",
                            MakeMemberRouteHandler(&module_, &Module::ItemById));
  AddRoute<HttpMethod::Get>(context, "/t/b/{id}",
                            MakeMemberRouteHandler(&module_, &Module::ItemByLongId));
  AddRoute<HttpMethod::Post>(context, "/t/c/{id}",
                             MakeMemberRouteHandler(&module_, &Module::Promote));
  AddRoute<HttpMethod::Post>(context, "/t/search",
                             MakeMemberRouteHandler(&module_, &Module::Search));
  AddRoute<HttpMethod::Post>(context, "/t/perform",
                             MakeMemberRouteHandler(&module_, &Module::Perform));
  AddRoute<HttpMethod::Patch>(context, "/t/d/{id}",
                              MakeMemberRouteHandler(&module_, &Module::Patch));

  using K = BindingTypeKind;
  // Results are written as kind, element kind and descriptor. For a list the descriptor belongs to
  // the element, so a vector of items is {Vector, Struct, item}. A handler that returns void
  // leaves the whole TypeRef at its defaults, as in the DeleteT row.
  const Case cases[] = {
      {"GetTItem", {}, {}, {K::Struct, K::None, item}},
      {"GetTItems", {}, {}, {K::Vector, K::Struct, item}},
      {"PostTReset", {}, {}, {K::Object, K::None, nullptr}},
      {"DeleteT", {}, {}, {}},
      {"GetTActive", {}, {}, {K::Bool, K::None, nullptr}},
      {"GetTAById", {K::Int32}, {nullptr}, {K::Struct, K::None, item}},
      {"GetTBById", {K::Int64}, {nullptr}, {K::Struct, K::None, item}},
      {"PostTCById", {K::UInt64}, {nullptr}, {K::Object, K::None, nullptr}},
      {"PostTSearch", {K::String}, {nullptr}, {K::Object, K::None, nullptr}},
      {"PostTPerform", {K::Struct}, {action}, {K::Object, K::None, nullptr}},
      {"PatchTDById", {K::Int32, K::Struct}, {nullptr, action}, {K::Object, K::None, nullptr}},
  };
  for (const Case& c : cases) {
    const BindingFunctionInfo* function = Function(c.name);
    ASSERT_NE(function, nullptr) << c.name;
    ASSERT_EQ(function->arguments.size(), c.arguments.size()) << c.name;
    for (size_t i = 0; i < c.arguments.size(); ++i) {
      EXPECT_EQ(function->arguments[i].type.kind, c.arguments[i]) << c.name << " " << i;
      EXPECT_EQ(function->arguments[i].type.descriptor, c.argumentTypes[i]) << c.name << " " << i;
      EXPECT_EQ(function->arguments[i].name, "") << c.name;  // never named
      EXPECT_EQ(function->arguments[i].optional, 0);
    }
    EXPECT_EQ(function->returnType.kind, c.result.kind) << c.name;
    EXPECT_EQ(function->returnType.elementKind, c.result.elementKind) << c.name;
    EXPECT_EQ(function->returnType.descriptor, c.result.descriptor) << c.name;
    // The lookup takes a pointer to a non-const record, hence the cast; nothing is changed through
    // it here.
    const RouteEntry* entry = registry_.FindRouteEntry(const_cast<BindingFunctionInfo*>(function));
    ASSERT_NE(entry, nullptr) << c.name;
    // With no builder calls, each parameter still gets a location, but it stays Any. The expected
    // vector has one element per argument and is empty for handlers without parameters.
    EXPECT_EQ(entry->argumentLocations,
              std::vector<ArgumentLocation>(c.arguments.size(), ArgumentLocation::Any));
  }

  // The bindings hold working copies of their handlers.
  CallRoute<RouteResult<Item>(int64_t)>("GetTBById", int64_t{1} << 40);
  // 1 << 40 does not fit in 32 bits, so the full number shows that the id was not narrowed on its
  // way to the member.
  EXPECT_EQ(module_.lastCall, "ItemByLongId 1099511627776");
  CallRoute<HandlerResult(uint64_t)>("PostTCById", ~uint64_t{0});
  // The largest uint64_t would print as -1 if it passed through a signed type.
  EXPECT_EQ(module_.lastCall, "Promote 18446744073709551615");
  CallRoute<HandlerResult(std::string)>("PostTSearch", std::string("tok"));
  EXPECT_EQ(module_.lastCall, "Search tok");
  CallRoute<void()>("DeleteT");
  EXPECT_EQ(module_.lastCall, "Drop");
}

// The kind follows from the C++ type alone, so it is Struct even for a type the registry doesn't
// know. The descriptor needs a registry lookup, which finds nothing here, and the route is added
// all the same.
TEST_F(RouteDeclarationTest, ATypeDeclaredAfterTheRouteLeavesTheDescriptorNull) {
  AddRoute<HttpMethod::Post>(Context(), "/t/u",
                             [](test_api::Undeclared) { return HandlerResult{}; });
  AddRoute<HttpMethod::Get>(Context(), "/t/u", [] { return RouteResult<test_api::Undeclared>{}; });
  EXPECT_EQ(Function("PostTU")->arguments[0].type.kind, BindingTypeKind::Struct);
  EXPECT_EQ(Function("PostTU")->arguments[0].type.descriptor, nullptr);
  EXPECT_EQ(Function("GetTU")->returnType.descriptor, nullptr);
}

// The method prefix is what keeps the three function names apart, so one path can carry a route
// per method.
TEST_F(RouteDeclarationTest, OneTemplateWithThreeMethodsGivesThreeRoutes) {
  std::vector<std::string> calls;
  const char* path = "/vek-lobby-team-builder/v1/lobby";
  // The lambdas refer to the local vector, so they may be run only while this test is still going,
  // although the registry holds them for longer.
  AddRoute<HttpMethod::Get>(Context(), path, [&] { calls.push_back("get"); });
  AddRoute<HttpMethod::Post>(Context(), path, [&] { calls.push_back("post"); });
  AddRoute<HttpMethod::Delete>(Context(), path, [&] { calls.push_back("delete"); });

  const char* names[] = {"GetVekLobbyTeamBuilderV1Lobby", "PostVekLobbyTeamBuilderV1Lobby",
                         "DeleteVekLobbyTeamBuilderV1Lobby"};
  const HttpMethod methods[] = {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete};
  for (int i = 0; i < 3; ++i) {
    RouteEntry* entry = Entry(names[i]);
    ASSERT_NE(entry, nullptr) << names[i];
    EXPECT_EQ(entry->method, methods[i]);
    CallRoute<void()>(names[i]);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"get", "post", "delete"}));
  EXPECT_EQ(registry_.CopyRouteEntries().size(), 3u);
}

// The slash is cut from the stored path but has no effect on the name. "/t/two//" loses one slash
// and is stored as "/t/two/", and "/" is kept because cutting it would leave nothing.
TEST_F(RouteDeclarationTest, OneTrailingSlashIsDroppedFromTemplatesLongerThanOneCharacter) {
  struct Case {
    const char* path;
    const char* name;
    const char* stored;
  };
  const Case cases[] = {
      {"/", "Get", "/"},
      {"/t/one/", "GetTOne", "/t/one"},
      {"/t/two//", "GetTTwo", "/t/two/"},
      {"/t/{id}/", "GetTById", "/t/{id}"},
      {"", "Get", ""},  // the same name as "/": not a route of its own
  };
  // All templates are added before any is checked, so that the empty one, which comes last, meets
  // the name "Get" already taken by "/".
  for (const Case& c : cases) AddRoute<HttpMethod::Get>(Context(), c.path, [] {});
  for (const Case& c : cases) {
    RouteEntry* entry = Entry(c.name);
    ASSERT_NE(entry, nullptr) << c.path;
    // The row with the empty template is left out here, since its name leads to the entry of "/".
    // The check after the loop covers that entry.
    if (c.path[0] != '\0') {
      EXPECT_EQ(entry->path, c.stored) << c.path;
    }
  }
  EXPECT_EQ(Entry("Get")->path, "/");
}

// Names and not paths decide what counts as a second declaration. "/t/a-b/{id}" and "/t/a/b/{id}/"
// both give PostTABById, so the second handler, its tags, its path and its extra parameter are all
// discarded, and the first route goes on working.
TEST_F(RouteDeclarationTest, ASecondDeclarationOfARouteNameChangesNothing) {
  std::string called;
  AddRoute<HttpMethod::Post>(Context(), "/t/a-b/{id}", [&](int32_t) {
    called = "first";
  }).AddPathArgument("id");
  // Different tags make it visible if the second declaration overwrote the first one's.
  std::vector<std::string> otherTags = {"other"};
  RouteBuilder second =
      AddRoute<HttpMethod::Post>(RouteContext{&registry_, &otherTags}, "/t/a/b/{id}/",
                                 [&](int32_t, std::string) { called = "second"; });
  EXPECT_TRUE(second.AlreadyRegistered());
  // The returned builder refers to the first route's entry. These calls must leave that entry's
  // argument names and locations alone, or "name" would replace "id".
  second.AddBodyArgument("name").AddBodyArgument("more");
  EXPECT_EQ(second.NextArgumentIndex(), 2u);  // still advances

  RouteEntry* entry = Entry("PostTABById");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(second.Entry(), entry);
  EXPECT_EQ(entry->path, "/t/a-b/{id}");
  EXPECT_EQ(entry->method, HttpMethod::Post);
  EXPECT_EQ(entry->argumentLocations, std::vector<ArgumentLocation>{ArgumentLocation::Path});
  ASSERT_EQ(entry->function->arguments.size(), 1u);
  EXPECT_EQ(entry->function->arguments[0].name, "id");
  EXPECT_EQ(entry->function->arguments[0].type.kind, BindingTypeKind::Int32);
  EXPECT_EQ(entry->function->tags, tags_);
  // The signature is the first lambda's, void(int32_t), because the binding still holds that
  // handler.
  CallRoute<void(int32_t)>("PostTABById", 1);
  EXPECT_EQ(called, "first");
  EXPECT_EQ(registry_.CopyRouteEntries().size(), 1u);
}

TEST_F(RouteDeclarationTest, ARouteForAnyMethodIsNamedFromItsPathAlone) {
  AddRoute<HttpMethod::Any>(Context(), "/t/anything", [] { return true; });
  RouteEntry* entry = Entry("TAnything");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->method, HttpMethod::Any);
  EXPECT_EQ(entry->function->returnType.kind, BindingTypeKind::Bool);
}

// Deduction fixes the number and types of the arguments, and the builder then fills in names and
// locations by position. Calling it less often than there are parameters leaves Any behind;
// calling it more often appends arguments without a deduced type.
TEST_F(RouteDeclarationTest, UnnamedParametersKeepAnyAndExtraNamesAddArguments) {
  AddRoute<HttpMethod::Post>(Context(), "/t/{id}", [](int32_t, std::string) {});
  EXPECT_EQ(Entry("PostTById")->argumentLocations,
            std::vector<ArgumentLocation>(2, ArgumentLocation::Any));

  // The handler has one parameter but three arguments are named. The first call fills index 0,
  // while the other two add indexes 1 and 2.
  AddRoute<HttpMethod::Put>(Context(), "/t/{id}", [](int32_t) {})
      .AddPathArgument("id")
      .AddBodyArgument("extra", "described")
      .AddBodyArgument("more");
  RouteEntry* entry = Entry("PutTById");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->argumentLocations,
            (std::vector<ArgumentLocation>{ArgumentLocation::Path, ArgumentLocation::Body,
                                           ArgumentLocation::Body}));
  const std::vector<BindingArgumentInfo>& arguments = entry->function->arguments;
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0].type.kind, BindingTypeKind::Int32);
  EXPECT_EQ(arguments[1].name, "extra");
  EXPECT_EQ(arguments[1].description, "described");
  EXPECT_EQ(arguments[1].type.kind, BindingTypeKind::None);  // no parameter to deduce from
  EXPECT_EQ(arguments[2].name, "more");
  // Appended arguments must point back at the record just as the deduced ones do.
  for (const BindingArgumentInfo& argument : arguments)
    EXPECT_EQ(argument.function, entry->function);
}

// The explicit type does not override the deduced one. The handler takes an int64_t, so type stays
// Int64, and the String is kept in declared.
TEST_F(RouteDeclarationTest, ADeclaredArgumentTypeIsKeptBesideTheDeducedOne) {
  const TypeRef declared{BindingTypeKind::String};
  AddRoute<HttpMethod::Get>(Context(), "/t/{id}", [](int64_t) {
  }).AddPathArgument("id", "", &declared);
  // This refers into the record's vector, so it is valid only as long as no further argument is
  // added.
  const BindingArgumentInfo& argument = Function("GetTById")->arguments[0];
  EXPECT_EQ(argument.type.kind, BindingTypeKind::Int64);
  EXPECT_EQ(argument.declared.kind, BindingTypeKind::String);
}

// AddMemberRoute takes the object and the member directly and has no method parameter here; the
// entry comes out as a Post, which also gives the name its prefix.
TEST_F(RouteDeclarationTest, AMemberRouteIsAPostCallingTheMemberOnTheObject) {
  AddMemberRoute(Context(), "/t/perform", &module_, &test_api::Module::Perform)
      .AddBodyArgument("action");
  RouteEntry* entry = Entry("PostTPerform");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->method, HttpMethod::Post);
  EXPECT_EQ(entry->function->tags, tags_);
  CallRoute<HandlerResult(Action)>("PostTPerform", Action{42, {}});
  EXPECT_EQ(module_.lastCall, "Perform 42");
}

TEST_F(RouteDeclarationTest, AnExistingFunctionRecordWithoutAnEntryIsReusedUnchanged) {
  // This puts a function record under the name that the route below will derive, but with no
  // arguments, no binding and no route entry.
  BindingFunctionInfo* existing = registry_.RegisterFunction("GetTPlain", 0, false);
  RouteBuilder builder = AddRoute<HttpMethod::Get>(Context(), "/t/plain/", [](int32_t) {});
  // AlreadyRegistered() depends on the route entry and not on the function record, so the builder
  // is still able to fill in this route.
  EXPECT_FALSE(builder.AlreadyRegistered());
  builder.AddPathArgument("id");
  EXPECT_EQ(Function("GetTPlain"), existing);
  EXPECT_EQ(existing->binding, nullptr);  // the record keeps what it had
  RouteEntry* entry = registry_.FindRouteEntry(existing);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->binding, nullptr);
  EXPECT_EQ(entry->path, "/t/plain");
  EXPECT_EQ(entry->argumentLocations, std::vector<ArgumentLocation>{ArgumentLocation::Path});
  ASSERT_EQ(existing->arguments.size(), 1u);
  EXPECT_EQ(existing->arguments[0].name, "id");
  // The reused record does take the tags and the named argument from the route; it is its own
  // binding that stays null, while the new entry gets one.
  EXPECT_EQ(existing->tags, tags_);
}

// A moved-from builder has neither function nor entry, so later calls on it have nothing to write
// to. The route stays reachable through the builder that was moved to.
TEST_F(RouteDeclarationTest, MovingABuilderClearsTheSource) {
  RouteBuilder first = AddRoute<HttpMethod::Get>(Context(), "/t/m", [] {});
  RouteBuilder second(std::move(first));
  EXPECT_EQ(first.Function(), nullptr);
  EXPECT_EQ(first.Entry(), nullptr);
  EXPECT_EQ(second.Function(), Function("GetTM"));
  EXPECT_EQ(second.Entry(), Entry("GetTM"));
  first.SetPath("/elsewhere").SetMethod(HttpMethod::Put).AddBodyArgument("x");  // harmless
  EXPECT_EQ(Entry("GetTM")->path, "/t/m");
}

// A handler whose copies share one counter, so the test sees when every copy is gone.
struct CountedHandler {
  // The number behind the pointer is not used; what matters is use_count(), which is one for the
  // test's own pointer plus one for each living copy of the handler.
  std::shared_ptr<int> counter;
  HandlerResult operator()(int32_t) const { return HandlerResult{}; }
};

TEST(ApiRegistryRoutes, BindingsHoldHandlerCopiesThatGoWithTheRegistry) {
  auto counter = std::make_shared<int>(0);
  {
    // The inner scope destroys the registry before the last check, which then sees whether both
    // bindings let go of their copies.
    ApiRegistry registry;
    AddRoute<HttpMethod::Post>(RouteContext{&registry, nullptr}, "/t/{id}",
                               CountedHandler{counter});
    EXPECT_EQ(counter.use_count(), 3);  // the test's, the route binding's, the function binding's
    BindingFunctionInfo* function = registry.FindFunction("PostTById");
    ASSERT_NE(function, nullptr);
    // A null tags pointer in the context is accepted and leaves the record without tags.
    EXPECT_TRUE(function->tags.empty());
    auto* held = static_cast<std::function<HandlerResult(int32_t)>*>(
        registry.FindRouteEntry(function)->binding->Function());
    // target() gives null unless the std::function holds exactly a CountedHandler, so this also
    // relies on the handler being stored without a wrapper around it.
    EXPECT_EQ(held->target<CountedHandler>()->counter, counter);
  }
  EXPECT_EQ(counter.use_count(), 1);
}

TEST(ApiRegistryRoutes, ClearingRouteEntriesRemovesTheirFunctionRecords) {
  auto counter = std::make_shared<int>(0);
  ApiRegistry registry;
  AddRoute<HttpMethod::Get>(RouteContext{&registry, nullptr}, "/t/{id}", CountedHandler{counter});
  AddRoute<HttpMethod::Put>(RouteContext{&registry, nullptr}, "/t/{id}", CountedHandler{counter});
  // Read after both routes were added, so that the difference below comes from the clearing alone.
  const uint32_t changes = registry.ChangeCounter();
  registry.ClearRouteEntries();
  EXPECT_TRUE(registry.CopyRouteEntries().empty());
  EXPECT_EQ(registry.FindFunction("GetTById"), nullptr);
  EXPECT_EQ(registry.FindFunction("PutTById"), nullptr);
  // Clearing two routes raises the counter by two, not by one for the whole call.
  EXPECT_EQ(registry.ChangeCounter(), changes + 2);
  // Each route held two copies of its handler, one per binding. All four are gone and just the
  // test's own pointer remains.
  EXPECT_EQ(counter.use_count(), 1);
}

// A bare entry takes its number of locations from the record's three arguments. It has no binding
// and accepts any method until something sets them.
TEST(ApiRegistryRoutes, CreatingAnEntryGivesOneAnyLocationPerArgument) {
  ApiRegistry registry;
  BindingFunctionInfo* function = registry.RegisterFunction("Three", 3, false);
  RouteEntry* entry = registry.CreateRouteEntry(function);
  EXPECT_EQ(registry.FindRouteEntry(function), entry);
  EXPECT_EQ(entry->argumentLocations, std::vector<ArgumentLocation>(3, ArgumentLocation::Any));
  EXPECT_EQ(entry->binding, nullptr);
  EXPECT_EQ(entry->method, HttpMethod::Any);
  EXPECT_EQ(registry.FindRouteEntry(nullptr), nullptr);
  // A second entry for the same record replaces the first.
  RouteEntry* replacement = registry.CreateRouteEntry(function);
  EXPECT_EQ(registry.FindRouteEntry(function), replacement);
  EXPECT_EQ(registry.CopyRouteEntries().size(), 1u);
}

}  // namespace
}  // namespace vek
