/*
 * Checks which route MatchRoutes picks for a method and a path. Declare builds the routes together
 * with the entries they point to, and Choose resets the match, runs the search and turns the
 * chosen function pointer back into a position. The cases cover the method check, the choice
 * between several fitting routes by the length of their captures, and routes limited to GET and
 * HEAD.
 */
#include "plugin_runtime/local_api/route_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_runtime/local_api/route_entry.h"

namespace vek {
namespace {

// Function records are only compared by address here.
BindingFunctionInfo* Tag(int n) {
  // The number itself becomes the address, so the pointer must not be dereferenced. Numbering
  // starts at 1, since 0 would be a null pointer.
  return reinterpret_cast<BindingFunctionInfo*>(uintptr_t(n));
}

struct Declared {
  const char* routeTemplate;
  HttpMethod method;
};

class MatchRoutesTest : public ::testing::Test {
 protected:
  // Routes hold plain pointers to their entries, so both lists are cleared together. The entries
  // sit behind unique_ptr and keep their addresses when entries_ grows.
  void Declare(std::vector<Declared> declared) {
    entries_.clear();
    routes_.clear();
    for (const Declared& d : declared) {
      auto entry = std::make_unique<RouteEntry>();
      entry->method = d.method;
      // The size is read before the route is added, so the first route gets 1, the second 2, and
      // so on.
      routes_.emplace_back(Tag(static_cast<int>(routes_.size()) + 1), entry.get(), d.routeTemplate);
      entries_.push_back(std::move(entry));
    }
  }

  // The 1-based position of the chosen route, 0 for none.
  int Choose(HttpMethod method, const char* path, bool ignoreMethod = false) {
    // Starting from a fresh match keeps captures and pointers of an earlier search out of this
    // one.
    match_ = RouteMatch();
    match_.method = method;
    match_.path = path;
    if (!MatchRoutes(match_, routes_, ignoreMethod)) return 0;
    return static_cast<int>(reinterpret_cast<uintptr_t>(match_.function));
  }

  std::vector<std::unique_ptr<RouteEntry>> entries_;
  std::vector<Route> routes_;
  RouteMatch match_;
};

TEST_F(MatchRoutesTest, MethodMustFitUnlessTheRouteTakesAny) {
  Declare({{"/a", HttpMethod::Post}});
  EXPECT_EQ(Choose(HttpMethod::Post, "/a"), 1);
  EXPECT_EQ(Choose(HttpMethod::Get, "/a"), 0);
  // Any works as a wildcard on the route's side only: a request with Any does not fit a Post
  // route, unless the method is ignored as in the next check.
  EXPECT_EQ(Choose(HttpMethod::Any, "/a"), 0);
  EXPECT_EQ(Choose(HttpMethod::Get, "/a", true), 1);
  Declare({{"/a", HttpMethod::Any}});
  for (HttpMethod method :
       {HttpMethod::Any, HttpMethod::Delete, HttpMethod::Put, HttpMethod::Custom}) {
    EXPECT_EQ(Choose(method, "/a"), 1);
  }
}

TEST_F(MatchRoutesTest, CustomMethodNamesMustBeEqual) {
  Declare({{"/a", HttpMethod::Custom}});
  // Declare sets no custom name, so it is written into the entry afterwards. The comparison is
  // case-sensitive, and "brew" below does not fit "BREW".
  entries_[0]->customMethod = "BREW";
  match_ = RouteMatch();
  match_.method = HttpMethod::Custom;
  match_.path = "/a";
  match_.customMethod = "BREW";
  EXPECT_TRUE(MatchRoutes(match_, routes_, false));
  match_ = RouteMatch();
  match_.method = HttpMethod::Custom;
  match_.path = "/a";
  match_.customMethod = "brew";
  EXPECT_FALSE(MatchRoutes(match_, routes_, false));
}

TEST_F(MatchRoutesTest, RouteWithoutEntryFitsEveryMethod) {
  // The route is added directly because Declare gives each route an entry. Without one there is no
  // method to compare, and the match succeeds with a null entry that its user has to expect.
  routes_.emplace_back(Tag(1), nullptr, "/a");
  EXPECT_EQ(Choose(HttpMethod::Patch, "/a"), 1);
  EXPECT_EQ(match_.entry, nullptr);
}

TEST_F(MatchRoutesTest, ChoiceBetweenFittingRoutes) {
  struct Case {
    std::vector<Declared> routes;
    const char* path;
    int chosen;
    const char* id;
  };
  // For "/abc", "/{id}c" captures "ab" and "/ab{id}" captures "c"; one character beats two, so the
  // second route wins. With "/{id}bc" the captures are "a" and "c", equally long, and the first
  // stays. A null id means that the match must have no captures.
  const Case cases[] = {
      // The first fitting route, a later one only when its captures are shorter in total.
      {{{"/t/{id}", HttpMethod::Get}, {"/t/{+id}", HttpMethod::Get}}, "/t/abc", 1, "abc"},
      {{{"/{id}/c", HttpMethod::Get}, {"/a/{id}", HttpMethod::Get}}, "/a/c", 1, "a"},
      {{{"/{id}c", HttpMethod::Get}, {"/ab{id}", HttpMethod::Get}}, "/abc", 2, "c"},
      {{{"/{id}bc", HttpMethod::Get}, {"/ab{id}", HttpMethod::Get}}, "/abc", 1, "a"},  // equal
      {{{"/{id}", HttpMethod::Get}, {"/abc", HttpMethod::Get}, {"/a{id}", HttpMethod::Get}},
       "/abc",
       2,
       nullptr},
      // A chosen route without captures ends the scan.
      {{{"/abc", HttpMethod::Get}, {"/{id}", HttpMethod::Get}}, "/abc", 1, nullptr},
      // Routes whose method does not fit are passed over.
      {{{"/{id}", HttpMethod::Post}, {"/{id}", HttpMethod::Get}}, "/x", 2, "x"},
      {{{"/b", HttpMethod::Get}, {"/c", HttpMethod::Get}}, "/a", 0, nullptr},
  };
  for (const Case& c : cases) {
    Declare(c.routes);
    EXPECT_EQ(Choose(HttpMethod::Get, c.path), c.chosen) << c.path;
    if (c.id != nullptr) {
      // Comparing the whole map also shows that captures of a route that lost the choice do not
      // remain.
      EXPECT_EQ(match_.captures, (RouteCaptureMap{{"id", c.id}})) << c.path;
    } else {
      EXPECT_TRUE(match_.captures.empty()) << c.path;
    }
    // Positions start at 1 and 0 means no match, so the index is shifted by one and skipped for 0.
    if (c.chosen > 0) {
      EXPECT_EQ(match_.entry, entries_[c.chosen - 1].get()) << c.path;
    }
  }
}

TEST_F(MatchRoutesTest, GetOnlyRoutesAnswerOnlyGetAndHead) {
  Declare({{"/a", HttpMethod::Any}});
  // With this name set, the entry's Any no longer lets a POST through, while HEAD still fits. The
  // name is also passed on in the match.
  routes_[0].getOnlyName = "page";
  EXPECT_EQ(Choose(HttpMethod::Post, "/a"), 0);
  EXPECT_EQ(Choose(HttpMethod::Head, "/a"), 1);
  EXPECT_EQ(match_.getOnlyName, "page");
}

}  // namespace
}  // namespace vek
