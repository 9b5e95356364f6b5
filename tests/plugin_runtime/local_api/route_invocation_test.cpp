/*
 * Runs handlers through their bindings, from property values to a HandlerResult. ParseArguments
 * turns the values into a block of native arguments, Invoke calls the handler with that block and
 * converts what it returns, and FreeArguments releases the block. The Run helper keeps these three
 * in order for most tests. The cases cover conversion errors, bindings without a route entry,
 * structures the registry doesn't know, and how function bindings differ from route bindings.
 */
#include "plugin_runtime/local_api/route_invocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/type_declaration.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/function_binding.h"
#include "plugin_runtime/local_api/route_binding.h"
#include "plugin_runtime/local_api/route_declaration.h"

namespace vek {
namespace invocation_test {

struct Pair {
  int32_t left = 0;
  std::string right;
};

}  // namespace invocation_test

// This specialisation must come before the first use that would instantiate the template for Pair,
// and it can't be written inside invocation_test, so that namespace is closed above it.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<invocation_test::Pair> = 0x1A70C001;

namespace {

using invocation_test::Pair;

class RouteInvocationTest : public ::testing::Test {
 protected:
  // The field names given here are the keys under which Pair is read from and written to a
  // property, so the tests use "left" and "right" exactly as spelled.
  void SetUp() override {
    DeclareStructure<Pair>(registry_, "InvocationPair")
        .Field("left", &Pair::left)
        .Field("right", &Pair::right);
  }

  // Binds, invokes and frees through the binding as the dispatcher does.
  template <typename Binding>
  HandlerResult Run(Binding& binding, std::vector<BindingProperty> values) {
    HandlerResult result;
    BoundArguments arguments;
    arguments.values = std::move(values);
    // The handle is freed below on both ways through, including after a failed conversion, so a
    // binding has to accept in FreeArguments whatever ParseArguments returned.
    void* handle = binding.ParseArguments(result, arguments, 1);
    // After a failed conversion the handler must not run, and result keeps the error text that
    // ParseArguments put there.
    if (result.Ok()) binding.Invoke(result, nullptr, handle, 1);
    binding.FreeArguments(handle);
    return result;
  }

  static BindingProperty Text(const char* text) {
    BindingProperty value;
    value.SetString(text);
    return value;
  }

  ApiRegistry registry_;
  std::vector<std::string> tags_;
};

TEST_F(RouteInvocationTest, ArgumentsAreConvertedInOrderAndTheFirstFailureStays) {
  int calls = 0;
  const RouteContext context{&registry_, &tags_};
  RouteEntry* entry = AddRoute<HttpMethod::Patch>(context, "/i/{id}",
                                                  [&](int32_t, Pair) {
                                                    ++calls;
                                                    return HandlerResult(EmptyHandlerResult);
                                                  })
                          .AddPathArgument("id")
                          .AddBodyArgument("data")
                          .Entry();
  RouteBindingBase& binding = *entry->binding;

  BindingProperty pair;
  // "right" is left unset on purpose: a missing field does not make the structure fail to convert.
  // The text "12" likewise becomes the int32_t 12.
  pair["left"].SetSigned(int64_t{3});
  EXPECT_TRUE(Run(binding, {Text("12"), pair}).Ok());
  EXPECT_EQ(calls, 1);

  // Both values are unusable here, yet the message speaks of 'id' alone, because the first failure
  // is kept.
  EXPECT_EQ(Run(binding, {Text("x"), BindingProperty()}).ErrorText(),
            "Value x for 'id' of type int32 is in an incorrect format");
  EXPECT_EQ(Run(binding, {Text("1"), BindingProperty()}).ErrorText(),
            "A value for 'data' is required.");
  // Passing too few values is reported in the same way as passing an empty one.
  EXPECT_EQ(Run(binding, {Text("1")}).ErrorText(), "A value for 'data' is required.");
  // Still one call, so none of the three failed conversions reached the handler.
  EXPECT_EQ(calls, 1);
}

TEST_F(RouteInvocationTest, BindingWithoutEntryFindsTheStructureByItsType) {
  Pair received;
  // The binding is built by hand with a null entry and lives on the stack. It must then find
  // Pair's descriptor through the registry by the C++ type, as there is no argument record to take
  // it from.
  RouteBinding<HandlerResult(Pair)> binding(nullptr, &registry_, [&](Pair pair) {
    received = pair;
    return HandlerResult(EmptyHandlerResult);
  });
  BindingProperty pair;
  pair["right"].SetString("r");
  EXPECT_TRUE(Run(binding, {pair}).Ok());
  EXPECT_EQ(received.right, "r");
  // Without an entry an argument has no name.
  EXPECT_EQ(Run(binding, {BindingProperty()}).ErrorText(), "A value for '' is required.");
}

TEST_F(RouteInvocationTest, RouteResultsOfStructuresAndVectors) {
  const RouteContext context{&registry_, &tags_};
  RouteEntry* entry =
      AddRoute<HttpMethod::Get>(context, "/pairs", []() -> RouteResult<std::vector<Pair>> {
        // This is a list with one Pair, left = 1 and right = "a", so the converted value has left
        // at index 0.
        return std::vector<Pair>{{1, "a"}};
      }).Entry();
  const HandlerResult listed = Run(*entry->binding, {});
  ASSERT_TRUE(listed.Ok()) << listed.ErrorText();
  EXPECT_EQ(listed.value.Get(0).Get("left").GetSigned(0), 1);

  // Adding the route works without the structure being declared. The failure shows up when the
  // result is converted, after the handler has run.
  ApiRegistry bare;  // knows no InvocationPair
  const RouteContext bareContext{&bare, &tags_};
  RouteEntry* bareEntry =
      AddRoute<HttpMethod::Get>(bareContext, "/pair", []() -> RouteResult<Pair> {
        return Pair{};
      }).Entry();
  EXPECT_EQ(Run(*bareEntry->binding, {}).ErrorText(),
            "Couldn't convert native value because it's an unregistered structure.");
}

// A function binding converts just the value inside a RouteResult. The refusal is lost, the status
// stays 0, and the caller sees a default Pair.
TEST_F(RouteInvocationTest, FunctionBindingConvertsTheValueAlone) {
  const RouteContext context{&registry_, &tags_};
  AddRoute<HttpMethod::Get>(context, "/refused", []() -> RouteResult<Pair> {
    ApiResponse response = ApiResponse::NotFound("");
    response.meta.status = 418;
    return response;
  });
  AddRoute<HttpMethod::Get>(context, "/none", []() { return true; });
  FunctionBindingBase& refused = *registry_.FindFunction("GetRefused")->binding;
  const HandlerResult result = Run(refused, {});
  EXPECT_TRUE(result.Ok());  // the response is not looked at
  EXPECT_EQ(result.meta.status, 0);
  // The fallback is 1 and the expected number 0, so a missing field could not pass for the default
  // value of left.
  EXPECT_EQ(result.value.Get("left").GetSigned(1), 0);

  // Without arguments a function binding hands out one shared block, a route binding its own.
  FunctionBindingBase& none = *registry_.FindFunction("GetNone")->binding;
  HandlerResult ignored;
  BoundArguments arguments;
  void* first = none.ParseArguments(ignored, arguments, 0);
  void* second = none.ParseArguments(ignored, arguments, 0);
  EXPECT_EQ(first, second);
  none.FreeArguments(first);
  RouteBindingBase& route = *registry_.FindRouteEntry(registry_.FindFunction("GetNone"))->binding;
  // A route binding makes a block of its own even without arguments, so this one has to be given
  // back separately.
  void* own = route.ParseArguments(ignored, arguments, 0);
  EXPECT_NE(own, first);
  route.FreeArguments(own);
  EXPECT_EQ(route.ArgumentType(), StaticTypeOf<void>());
}

TEST_F(RouteInvocationTest, ResultShapes) {
  const RouteContext context{&registry_, &tags_};
  int calls = 0;
  RouteEntry* nothing = AddRoute<HttpMethod::Delete>(context, "/x", [&]() { ++calls; }).Entry();
  RouteEntry* flag = AddRoute<HttpMethod::Get>(context, "/x", []() { return false; }).Entry();
  RouteEntry* handled =
      AddRoute<HttpMethod::Post>(
          context, "/x",
          [](std::string text) { return HandlerResult(ApiResponse::Error(400, text)); })
          .AddBodyArgument("text")
          .Entry();

  // Run() starts from a fresh result, so the steps are written out here to pass in one whose
  // status is already set. A handler returning void must leave it alone.
  HandlerResult before;
  before.meta.status = 9;
  BoundArguments none;
  void* handle = nothing->binding->ParseArguments(before, none, 0);
  nothing->binding->Invoke(before, nullptr, handle, 0);
  nothing->binding->FreeArguments(handle);
  EXPECT_EQ(before.meta.status, 9);  // left as it was
  EXPECT_EQ(calls, 1);

  const HandlerResult boolean = Run(*flag->binding, {});
  EXPECT_EQ(boolean.value.Kind(), BindingPropertyKind::Bool);
  // The fallback is true, so false can come only from the stored value.
  EXPECT_FALSE(boolean.value.GetBool(true));

  // The handler passes its argument on as the error text, so this follows the value in and the
  // text and status out again.
  const HandlerResult error = Run(*handled->binding, {Text("Bad input")});
  EXPECT_EQ(error.ErrorText(), "Bad input");
  EXPECT_EQ(error.meta.status, 400);
}

}  // namespace
}  // namespace vek
