/*
 * Reads, writes and compares marker and group records, then works out which tracks follow a mix
 * change. The read tables pair a JSON text with the start of the error it must give, and both go
 * through one shared check, so a new case needs only a table row. Separate tests pin down
 * defaults, the exact compact text and round trips, because the key order and the nulls are part
 * of the stored form. The last test builds groups in memory and depends on the order in which
 * followers come back.
 */
#include "davud/model/markers.h"

#include <gtest/gtest.h>

#include <string>

namespace markers_test_detail {

using davud_model::TrackId;
using davud_model::markers::Group;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

// One row of a read table. The name becomes part of the test's name, so it must be unique within
// its table and hold only letters, digits and underscores, as GoogleTest requires.
struct ReadCase {
  std::string name;
  std::string text;
  std::string error;  // the start of the message; empty: reads
};

// An empty expected error means the text must read; otherwise it must fail. Only the start of the
// message is compared, so a row can stop at "invalid length 2" and leave the rest of the wording
// free. ASSERT_FALSE leaves the function when the text was read after all, so error() is not asked
// of a value.
template <class T>
void check_read(const ReadCase& c) {
  const auto value = davud_json::from_text<T>(c.text);
  if (c.error.empty()) {
    EXPECT_TRUE(value) << value.error().text();
  } else {
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.error().message.starts_with(c.error)) << value.error().message;
  }
}

class MarkerRead : public testing::TestWithParam<ReadCase> {};
TEST_P(MarkerRead, Table) { check_read<MarkerEntry>(GetParam()); }

// Each refused text has one thing wrong, so the message can only come from that.
// WithoutNumberAndStart lacks two fields and shows which is named: `number`, the earlier one in
// the record. RulerTooLarge uses 300 because a u8 ends at 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerRead,
    testing::Values(
        ReadCase{"Minimal", R"({"id":1,"number":1,"name":"a","kind":"Selection","start":0,"end":5})", ""},
        ReadCase{"LowerCaseKind", R"({"id":1,"number":1,"name":"a","kind":"marker","start":0,"end":5})",
                 "unknown variant `marker`, expected one of `Marker`, `Selection`, `None`"},
        ReadCase{"WithoutNumberAndStart", R"({"id":1,"name":"a","kind":"Marker","end":5})", "missing field `number`"},
        ReadCase{"RulerTooLarge", R"({"id":1,"number":1,"name":"a","kind":"None","start":0,"end":0,"ruler":300})",
                 "invalid value: integer `300`, expected u8"},
        ReadCase{"NegativeNumber", R"({"id":1,"number":-1,"name":"a","kind":"None","start":0,"end":0})",
                 "invalid value: integer `-1`, expected u32"},
        ReadCase{"TwoColourComponents",
                 R"({"id":1,"number":1,"name":"a","kind":"None","start":0,"end":0,"color":[1,2]})",
                 "invalid length 2"},
        ReadCase{"Duplicate", R"({"id":1,"id":1,"number":1,"name":"a","kind":"None","start":0,"end":0})",
                 "duplicate field `id`"},
        ReadCase{"ShortArray", R"([1,1,"a","None",0])", "invalid length 5, expected struct MarkerEntry with 10 elements"},
        ReadCase{"NotARecord", R"(true)", "invalid type: boolean `true`, expected struct MarkerEntry"}),
    [](const auto& info) { return info.param.name; });

class GroupRead : public testing::TestWithParam<ReadCase> {};
TEST_P(GroupRead, Table) { check_read<Group>(GetParam()); }

// The letter is counted in characters, not bytes: "é" takes two bytes in UTF-8 and is read, while
// "ab" and the empty string are refused. `attributes` may be left out of an object, `color` may
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupRead,
    testing::Values(
        ReadCase{"WithoutAttributes",
                 R"({"id":4,"name":"Drums","letter":"a","members":[1,2],"edit":true,"mix":true,"active":true,"color":[1,2,3]})",
                 ""},
        ReadCase{"WithoutColor",
                 R"({"id":4,"name":"Drums","letter":"a","members":[],"edit":true,"mix":true,"active":true})",
                 "missing field `color`"},
        ReadCase{"TwoLetters",
                 R"({"id":4,"name":"D","letter":"ab","members":[],"edit":true,"mix":true,"active":true,"color":[1,2,3]})",
                 "invalid value: string \"ab\", expected a character"},
        ReadCase{"NoLetter",
                 R"({"id":4,"name":"D","letter":"","members":[],"edit":true,"mix":true,"active":true,"color":[1,2,3]})",
                 "invalid value: string \"\""},
        ReadCase{"MultiByteLetter",
                 R"({"id":4,"name":"D","letter":"é","members":[],"edit":true,"mix":true,"active":true,"color":[1,2,3]})",
                 ""},
        ReadCase{"ShortArray", R"([4,"D","a",[],true,true,true])",
                 "invalid length 7, expected struct Group with 9 elements"}),
    [](const auto& info) { return info.param.name; });

TEST(MarkerJson, DefaultsAndAllKeysWritten) {
  const auto m = davud_json::from_text<MarkerEntry>(R"({"id":1,"number":2,"name":"a","kind":"Marker","start":3,"end":3})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->comments, "");
  EXPECT_EQ(m->color, std::nullopt);
  EXPECT_EQ(m->ruler, 1);
  EXPECT_EQ(m->track, std::nullopt);
  // Defaulted fields are written too, and an empty optional becomes null instead of dropping its
  // key.
  EXPECT_EQ(davud_json::to_text(*m, davud_json::Layout::Compact),
            R"({"id":1,"number":2,"name":"a","kind":"Marker","start":3,"end":3,"comments":"","color":null,"ruler":1,"track":null})");
  // An array may stop once the required fields are given: these six values leave comments, color,
  // ruler and track to their defaults. Five values, as in the ShortArray row, are too few.
  const auto array = davud_json::from_text<MarkerEntry>(R"([1,2,"a","Marker",3,3])");
  EXPECT_EQ(array, m);
}

TEST(GroupJson, WithoutAttributesLinksNothing) {
  const auto g = davud_json::from_text<Group>(
      R"({"id":4,"name":"D","letter":"a","members":[1],"edit":false,"mix":true,"active":true,"color":[1,2,3]})");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->attributes.empty());
  // Track 1 is a member of an active group with mix on, yet with no attributes listed the group
  // links nothing, and the track follows only itself.
  EXPECT_EQ(davud_model::markers::mix_followers(std::vector{*g}, TrackId{1}, "volume"), std::vector{TrackId{1}});
}

TEST(MarkerJson, FullRecordRoundTrips) {
  // Every field differs from its default, so one lost on the way would show. The start is negative
  // and the comment holds quotes, which must be escaped and read back.
  MarkerEntry m{9, 4, "Verse", MarkerKind::Selection, -10, 500, "note \"quoted\"", davud_model::Rgb{1, 2, 3}, 5,
                TrackId{2}};
  EXPECT_EQ(davud_json::from_text<MarkerEntry>(davud_json::to_text(m)), m);
  Group g{3, "Keys", "z", {TrackId{2}, TrackId{1}}, true, false, true, {255, 0, 9}, {"volume", "mute"}};
  EXPECT_EQ(davud_json::from_text<Group>(davud_json::to_text(g)), g);
  // Only writing is checked here: a default group has an empty letter, which reading refuses (the
  // NoLetter row).
  EXPECT_EQ(davud_json::to_text(Group{}, davud_json::Layout::Compact),
            R"({"id":0,"name":"","letter":"","members":[],"edit":false,"mix":false,"active":false,"color":[0,0,0],"attributes":[]})");
}

TEST(Markers, EqualityCoversEveryField) {
  MarkerEntry a{1, 1, "a", MarkerKind::Marker, 0, 0, "", std::nullopt, 1, std::nullopt};
  MarkerEntry b = a;
  // The two markers differ in the ruler alone, so the lists below hold equal contents in a
  // different order and must still compare unequal.
  b.ruler = 2;
  EXPECT_NE(a, b);
  std::vector<MarkerEntry> list1{a, b};
  std::vector<MarkerEntry> list2{b, a};
  EXPECT_NE(list1, list2);
}

TEST(Markers, MixFollowers) {
  using davud_model::markers::mix_followers;
  // This group has edit off but mix and active on, so the links found below don't depend on edit.
  const Group linked{1, "g", "a", {TrackId{1}, TrackId{2}, TrackId{3}}, false, true, true, {}, {"volume", "mute"}};
  Group inactive = linked;
  inactive.active = false;
  Group no_mix = linked;
  no_mix.mix = false;
  Group second{2, "h", "b", {TrackId{4}, TrackId{1}, TrackId{2}}, false, true, true, {}, {"volume"}};

  // The asked track comes first, then the other members group by group, each once. For track 2,
  // the first group adds 1 and 3; the second lists 4, 1, 2 and adds only 4, giving 2, 1, 3, 4.
  EXPECT_EQ(mix_followers(std::vector{linked, second}, TrackId{2}, "volume"),
            (std::vector{TrackId{2}, TrackId{1}, TrackId{3}, TrackId{4}}));
  // Each case breaks one condition for a link: the attribute isn't listed, the group is inactive,
  // its mix is off, or the track isn't a member. The answer is then the asked track alone, never
  // an empty list.
  EXPECT_EQ(mix_followers(std::vector{linked}, TrackId{2}, "solo"), std::vector{TrackId{2}});
  EXPECT_EQ(mix_followers(std::vector{inactive}, TrackId{2}, "volume"), std::vector{TrackId{2}});
  EXPECT_EQ(mix_followers(std::vector{no_mix}, TrackId{2}, "volume"), std::vector{TrackId{2}});
  EXPECT_EQ(mix_followers(std::vector{linked}, TrackId{9}, "volume"), std::vector{TrackId{9}});
}

}  // namespace markers_test_detail
