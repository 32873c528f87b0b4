#include "davud/model/cow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using davud_model::Cow;
using davud_model::CowList;

TEST(Cow, CopiesShareUntilWritten) {
  Cow<std::string> a(std::string("abc"));
  Cow<std::string> b = a;
  EXPECT_TRUE(a.shares_with(b));
  b.mut() += "d";
  EXPECT_FALSE(a.shares_with(b));
  EXPECT_EQ(*a, "abc");
  EXPECT_EQ(*b, "abcd");
  // The only holder is written in place.
  std::string* before = &b.mut();
  b.mut() += "e";
  EXPECT_EQ(&b.mut(), before);
}

TEST(Cow, MovedFromHolderStaysUsable) {
  Cow<std::string> a(std::string("x"));
  Cow<std::string> b = std::move(a);
  EXPECT_EQ(*a, "x");  // NOLINT: moving shares on purpose
  EXPECT_EQ(*b, "x");
}

TEST(Cow, EqualityIsByValue) {
  Cow<double> nan(std::nan(""));
  Cow<double> same = nan;
  EXPECT_FALSE(nan == same);  // a NaN equals nothing, not even a holder that shares it
  EXPECT_TRUE(Cow<int>(3) == Cow<int>(3));
}

TEST(CowList, WritingOneElementCopiesOnlyThatElement) {
  CowList<std::string> a{"one", "two", "three"};
  CowList<std::string> b = a;
  EXPECT_TRUE(a.shares_with(b));
  b.mut(1) = "TWO";
  EXPECT_FALSE(a.shares_with(b));
  EXPECT_TRUE(a.shares_element(b, 0));
  EXPECT_FALSE(a.shares_element(b, 1));
  EXPECT_TRUE(a.shares_element(b, 2));
  EXPECT_EQ(a[1], "two");
  EXPECT_EQ(b[1], "TWO");
}

TEST(CowList, StructuralEditsLeaveTheOtherCopyAlone) {
  CowList<int> a{5, 3, 9, 1};
  CowList<int> b = a;
  b.push_back(7);
  b.erase(0);
  b.insert(0, 4);
  b.stable_sort([](int x, int y) { return x < y; });
  EXPECT_EQ(b.retain([](int x) { return x != 9; }), 1U);
  b.truncate(3);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{5, 3, 9, 1}));
  EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 3, 4}));
  // Sorting an already sorted list keeps it shared.
  CowList<int> c = b;
  c.stable_sort([](int x, int y) { return x < y; });
  EXPECT_TRUE(c.shares_with(b));
}

}  // namespace
