#include "davud/model/cow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "davud/model/clip_list.h"

namespace cow_test_detail {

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

// Long lists span many chunks: every edit is checked against a plain vector
// doing the same, and the copy taken before the edits must not change.
TEST(CowList, LongListsEditLikeAVectorAndKeepTheirCopies) {
  constexpr int kCount = 3000;
  std::vector<int> model;
  CowList<int> list;
  for (int i = 0; i < kCount; ++i) {
    model.push_back(i);
    list.push_back(i);
  }
  const CowList<int> kept = list;
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const auto at = static_cast<std::size_t>(random() % (model.size() + 1));
    switch (random() % 4) {
      case 0:
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), -step);
        list.insert(at, -step);
        break;
      case 1:
        if (at < model.size()) {
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          list.erase(at);
        }
        break;
      case 2:
        if (at < model.size()) {
          model[at] += 1;
          list.mut(at) += 1;
        }
        break;
      default:
        model.push_back(step);
        list.push_back(step);
    }
  }
  ASSERT_EQ(list.size(), model.size());
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), model);
  for (std::size_t i = 0; i < model.size(); i += 97) EXPECT_EQ(list[i], model[i]) << i;
  // Random access through iterators, both ways.
  auto it = list.end();
  for (std::size_t i = model.size(); i-- > 0;) EXPECT_EQ(*--it, model[i]);
  EXPECT_EQ(*(list.begin() + 1234), model[1234]);
  EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(model.size()));

  EXPECT_EQ(list.retain([](int x) { return x % 3 != 0; }), static_cast<std::size_t>(std::count_if(
                                                               model.begin(), model.end(), [](int x) { return x % 3 == 0; })));
  std::erase_if(model, [](int x) { return x % 3 == 0; });
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), model);
  list.stable_sort([](int a, int b) { return a < b; });
  std::stable_sort(model.begin(), model.end());
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), model);
  list.truncate(1000);
  model.resize(1000);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), model);

  std::vector<int> first(kCount);
  for (int i = 0; i < kCount; ++i) first[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), first);
}

TEST(CowList, OneWriteCopiesOneChunk) {
  CowList<int> a;
  for (int i = 0; i < 10 * static_cast<int>(CowList<int>::kChunk); ++i) a.push_back(i);
  CowList<int> b = a;
  b.mut(5 * CowList<int>::kChunk + 3) = -1;
  b.insert(7 * CowList<int>::kChunk, -2);
  std::size_t shared = 0;
  for (std::size_t c = 0; c < b.chunk_count(); ++c) {
    for (std::size_t k = 0; k < a.chunk_count(); ++k) shared += b.chunk_identity(c) == a.chunk_identity(k) ? 1 : 0;
  }
  EXPECT_EQ(shared, a.chunk_count() - 2);
  const davud_model::ChunkChanges changes = davud_model::chunk_changes(a, b);
  EXPECT_EQ(changes.gone, (std::vector<std::size_t>{5, 7}));
  EXPECT_EQ(changes.added, (std::vector<std::size_t>{5, 7}));
  EXPECT_TRUE(davud_model::chunk_changes(a, CowList<int>(a)).added.empty());
  EXPECT_TRUE(a.shares_element(b, 0));
  EXPECT_FALSE(a.shares_element(b, 5 * CowList<int>::kChunk + 3));
}

// The clip list's summaries follow its writes: order, reach and the place
// a clip goes, against a walk over every clip.
TEST(ClipList, SummariesFollowWrites) {
  using davud_model::ClipId;
  using davud_model::SourceId;
  using davud_model::clip::Clip;
  davud_model::clip::ClipList clips;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    clips.push_back(Clip::audio(ClipId{i + 1}, "c", SourceId{1}, 0, static_cast<std::int64_t>(i) * 100, 50));
  }
  const davud_model::clip::ClipList kept = clips;
  EXPECT_TRUE(davud_model::clip::in_order(clips));
  const Clip probe = Clip::audio(ClipId{5000}, "p", SourceId{1}, 0, 100'050, 10);
  EXPECT_EQ(davud_model::clip::upper_position(clips, probe), 1001U);
  // A long clip written in place reaches past all others; one moved back breaks the order.
  clips.mut(10).length = 1'000'000;
  std::vector<std::size_t> about;
  davud_model::clip::visit_about(clips, 150'000, 150'000, [&](std::size_t i, const Clip& c) {
    if (c.start <= 150'000 && c.end() >= 150'000) about.push_back(i);
  });
  EXPECT_EQ(about, (std::vector<std::size_t>{10, 1500}));
  EXPECT_TRUE(davud_model::clip::in_order(clips));
  clips.mut(1700).start = 5;
  EXPECT_FALSE(davud_model::clip::in_order(clips));
  EXPECT_TRUE(davud_model::clip::in_order(kept));
  about.clear();
  davud_model::clip::visit_about(kept, 150'000, 150'000, [&](std::size_t i, const Clip& c) {
    if (c.start <= 150'000 && c.end() >= 150'000) about.push_back(i);
  });
  EXPECT_EQ(about, (std::vector<std::size_t>{1500}));
}

// same_values_as reads only what was copied: it agrees with == on values
// that equal themselves, and counts a shared NaN as unchanged.
TEST(CowList, SameValuesAsReadsOnlyWhatWasCopied) {
  CowList<double> a;
  for (int i = 0; i < 2000; ++i) a.push_back(i);
  a.mut(1500) = std::nan("");
  CowList<double> b = a;
  EXPECT_TRUE(b.same_values_as(a));
  EXPECT_FALSE(b == a);  // the NaN
  b.mut(3) = 3.0;        // copied, same value
  EXPECT_TRUE(b.same_values_as(a));
  b.mut(700) = -1.0;
  EXPECT_FALSE(b.same_values_as(a));
  CowList<double> c = a;
  c.erase(10);
  c.insert(1900, 10.0);  // every element between now lies one place off
  EXPECT_FALSE(c.same_values_as(a));
  c.erase(1900);
  c.insert(10, 10.0);
  EXPECT_TRUE(c.same_values_as(a));
}

}  // namespace cow_test_detail
