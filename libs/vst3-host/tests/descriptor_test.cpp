/*
 * Pins the stored form of plug-in descriptors, of the lists of found and guarded bundles, and the
 * rules for comparing paths. The tests start from one valid sample, write it to JSON, alter one
 * thing and read it back. Field names, field order and error texts are compared literally, so a
 * change to any of them shows up here.
 */
#include "davud/vst3_host/descriptor.h"

#include <gtest/gtest.h>

namespace vst3_descriptor_test {

using davud_vst3_host::Vst3Descriptor;
using nlohmann::ordered_json;

// A complete, valid descriptor; the other tests break or empty one part of it at a time.
Vst3Descriptor sample() {
  Vst3Descriptor d;
  d.id = "vst3:00112233445566778899AABBCCDDEEFF";
  d.class_id = "00112233445566778899AABBCCDDEEFF";
  d.name = "Gain";
  d.vendor = "Maker";
  d.version = "1.0";
  d.sdk_version = "VST 3.7.2";
  d.sub_categories = {"Fx", "Delay"};
  d.category = davud_dsp::Category::Delay;
  d.is_instrument = false;
  d.path = "/usr/lib/vst3/Gain.vst3";
  return d;
}

TEST(Vst3Descriptor, ObjectAndArrayFormsRead) {
  const auto written = davud_vst3_host::to_json(sample());
  ASSERT_TRUE(written);
  // The whole text is compared because the order of the fields matters too: the array form has no
  // names and finds each field by its position.
  EXPECT_EQ(written->dump(),
            R"({"id":"vst3:00112233445566778899AABBCCDDEEFF","class_id":"00112233445566778899AABBCCDDEEFF","name":"Gain",)"
            R"("vendor":"Maker","version":"1.0","sdk_version":"VST 3.7.2","sub_categories":["Fx","Delay"],)"
            R"("category":"Delay","is_instrument":false,"path":"/usr/lib/vst3/Gain.vst3"})");
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(*written), sample());
  // Built from the object's values in written order, which is the order the array reader expects.
  ordered_json array = ordered_json::array();
  for (const auto& [key, value] : written->items()) array.push_back(value);
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(array), sample());

  Vst3Descriptor bare = sample();
  bare.sub_categories.clear();
  const auto bare_json = davud_vst3_host::to_json(bare);
  // An empty list is written as [] and not left out, so reading it back gives an equal descriptor.
  EXPECT_EQ((*bare_json)["sub_categories"], ordered_json::array());
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(*bare_json), bare);
}

// An unknown key in an object is ignored and gone after the next write, but a missing field is an
// error that names it. The array form is stricter, since positions are all it has: any length
// other than 10 is refused.
TEST(Vst3Descriptor, ReadErrors) {
  ordered_json extra = *davud_vst3_host::to_json(sample());
  extra["later"] = 1;
  const auto read = davud_vst3_host::descriptor_from_json(extra);
  ASSERT_TRUE(read);
  EXPECT_FALSE(davud_vst3_host::to_json(*read)->contains("later"));

  ordered_json missing = *davud_vst3_host::to_json(sample());
  missing.erase("is_instrument");
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(missing).error(), "missing field `is_instrument`");

  const ordered_json object = *davud_vst3_host::to_json(sample());
  ordered_json nine = ordered_json::array();
  for (const auto& [key, value] : object.items()) nine.push_back(value);
  // Copied while nine still holds all ten values; one is then added here and one removed there,
  // giving 11 and 9.
  ordered_json eleven = nine;
  eleven.push_back(1);
  nine.erase(nine.size() - 1);
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(nine).error(),
            "invalid length 9, expected struct Vst3Descriptor with 10 elements");
  EXPECT_EQ(davud_vst3_host::descriptor_from_json(eleven).error(), "invalid length 11, expected fewer elements in array");

  ordered_json bad_category = *davud_vst3_host::to_json(sample());
  bad_category["category"] = "Looper";
  EXPECT_FALSE(davud_vst3_host::descriptor_from_json(bad_category));
  EXPECT_FALSE(davud_vst3_host::descriptor_from_json(ordered_json(3)));

  Vst3Descriptor broken = sample();
  // The byte 0xFF cannot occur in UTF-8, which JSON text requires. The error must come from
  // to_json, because dumping such a string would throw later.
  broken.path = std::string("/p/\xFF.vst3");
  EXPECT_EQ(davud_vst3_host::to_json(broken).error(), "path contains invalid UTF-8 characters");
}

// Two levels are checked: the outer one says whether reading worked, the inner one whether there
// is a list. null means no list at all, while [] is a list that holds nothing; treating them alike
// would lose that difference.
TEST(Vst3Descriptor, FoundListNullIsAbsentEmptyIsPresent) {
  const auto absent = davud_vst3_host::found_from_json(ordered_json(nullptr));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  const auto empty = davud_vst3_host::found_from_json(ordered_json::array());
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());
  const auto guarded = davud_vst3_host::guarded_from_json(ordered_json::parse(R"([["/a.vst3","hung"]])"));
  ASSERT_TRUE(guarded);
  EXPECT_EQ(davud_vst3_host::guarded_to_json(*guarded).dump(), R"([["/a.vst3","hung"]])");
}

// Both kinds of slash separate, and repeated or trailing ones and "." parts do not count. Letter
// case and a leading slash do.
TEST(Vst3Descriptor, PathEquality) {
  using davud_vst3_host::same_path;
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/v/a.vst3", "/v/a.vst3", true},     {"/v/a.vst3", "\\v\\a.vst3", true}, {"/v//a.vst3/", "/v/a.vst3", true},
      {"/v/./a.vst3", "/v/a.vst3", true},   {"/v/A.vst3", "/v/a.vst3", false},  {"v/a.vst3", "/v/a.vst3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
    if (c.same) {
      // Equal paths must hash alike, or a hash set keyed by path would miss an entry it holds.
      // Different paths may share a hash, so that is not tested.
      EXPECT_EQ(davud_vst3_host::PathHash{}(c.a), davud_vst3_host::PathHash{}(c.b));
    }
  }
}

}  // namespace vst3_descriptor_test
