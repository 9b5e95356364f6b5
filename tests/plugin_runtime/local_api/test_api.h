// Records, enumeration and a module with one handler of every route signature shape, shared
// by the route declaration and endpoint table tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/type_declaration.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"

namespace vek {
namespace test_api {

// The values are neither ascending nor consecutive and one is negative, so code that mistakes a
// value for a position in the list gives a wrong result.
enum class Colour : int32_t { Red = 5, Green = -1, Blue = 0 };

struct Item {
  int32_t id = 0;
  std::string label;
  // Red is 5, so a default Item differs from one filled with zero bytes.
  Colour colour = Colour::Red;
};

struct Action {
  int64_t count = 0;
  std::vector<Item> items;
};

struct Nothing {};

// Has a type id below, but DeclareTypes leaves it out, so its id leads to no declaration in a
// registry filled there.
struct Undeclared {
  int32_t x = 0;
};

}  // namespace test_api

// A specialisation must stand in a namespace enclosing the template, so test_api is closed here
// and reopened below. Each id must be different, because nested types are found by it.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<test_api::Colour> = 0x7E571201;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<test_api::Item> = 0x7E571202;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<test_api::Action> = 0x7E571203;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<test_api::Nothing> = 0x7E571204;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<test_api::Undeclared> = 0x7E571205;

namespace test_api {

// Leaves first, so nested types are found by id.
inline void DeclareTypes(BindingRegistry& registry) {
  DeclareEnumeration<Colour>(registry, "TestColour")
      .Value("Red", Colour::Red)
      .Value("Green", Colour::Green)
      .Value("Blue", Colour::Blue);
  DeclareStructure<Item>(registry, "TestItem")
      .Field("id", &Item::id)
      .Field("label", &Item::label, "The label")
      .Field("colour", &Item::colour);
  DeclareStructure<Action>(registry, "TestAction")
      .Field("count", &Action::count)
      .Field("items", &Action::items);
  DeclareStructure<Nothing>(registry, "TestNothing");
}

// A module whose handlers record the last call.
struct Module {
  // Overwritten by each handler, with arguments added after spaces: Patch with id 3 and a count of
  // 7 leaves "Patch 3 7".
  std::string lastCall;

  RouteResult<Item> GetItem() {
    lastCall = "GetItem";
    return Item{};
  }
  RouteResult<std::vector<Item>> ListItems() {
    lastCall = "ListItems";
    return std::vector<Item>{};
  }
  HandlerResult Reset() {
    lastCall = "Reset";
    return HandlerResult{};
  }
  void Drop() { lastCall = "Drop"; }
  bool IsActive() {
    lastCall = "IsActive";
    return true;
  }
  RouteResult<Item> ItemById(int32_t id) {
    lastCall = "ItemById " + std::to_string(id);
    return Item{};
  }
  // The id types differ in range: 4294967296 fits here but not in ItemById, and
  // 18446744073709551615 fits only Promote.
  RouteResult<Item> ItemByLongId(int64_t id) {
    lastCall = "ItemByLongId " + std::to_string(id);
    return Item{};
  }
  HandlerResult Promote(uint64_t id) {
    lastCall = "Promote " + std::to_string(id);
    return HandlerResult{};
  }
  HandlerResult Search(std::string token) {
    lastCall = "Search " + token;
    return HandlerResult{};
  }
  // Only the count is recorded; the items leave no trace in lastCall.
  HandlerResult Perform(Action action) {
    lastCall = "Perform " + std::to_string(action.count);
    return HandlerResult{};
  }
  HandlerResult Patch(int32_t id, Action action) {
    lastCall = "Patch " + std::to_string(id) + " " + std::to_string(action.count);
    return HandlerResult{};
  }
};

}  // namespace test_api
}  // namespace vek
