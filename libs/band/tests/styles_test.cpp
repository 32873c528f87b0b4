#include "davud/band/styles.h"

#include <gtest/gtest.h>

#include "davud/band/progression.h"

namespace davud_band::styles {
namespace styles_test_detail {

TEST(Styles, CatalogueOrderAndNumbers) {
  const char* ids[] = {"pop",   "rock",  "funk",  "soul",    "rnb",    "gospel",    "hiphop", "lofi",  "trap",
                       "reggaeton", "house", "disco", "electronic", "jazz", "blues", "bossa", "samba", "country",
                       "reggae", "ballad", "cinematic", "metal", "eighties", "afrobeats", "latin", "orchestral"};
  ASSERT_EQ(all().size(), 26U);
  for (std::size_t i = 0; i < 26; ++i) EXPECT_EQ(all()[i].id, ids[i]);
  EXPECT_EQ(fallback().name, "Pop");
  const Style* rnb = style("rnb");
  ASSERT_TRUE(rnb);
  EXPECT_EQ(rnb->tempo, 84);
  EXPECT_EQ(rnb->swing, 60.0F);
  EXPECT_EQ(rnb->feel, 0.5F);
  EXPECT_EQ(rnb->color, 0.8F);
  EXPECT_EQ(rnb->fill_kind, 5);
  EXPECT_TRUE(rnb->sevenths);
  EXPECT_TRUE(rnb->ghost_notes);
  const Style* cinematic = style("cinematic");
  EXPECT_EQ(cinematic->bass_kind, 3);
  EXPECT_EQ(cinematic->strings_kind, 1);
  EXPECT_TRUE(cinematic->synth_bass);
  EXPECT_EQ(style("metal")->feel, -0.15F);
}

TEST(Styles, PatternsFitTheirGrid) {
  for (const Style& s : all()) {
    SCOPED_TRACE(s.id);
    std::size_t bar = s.triplet ? 12 : 16;
    EXPECT_FALSE(s.grooves.empty());
    EXPECT_FALSE(s.bass.empty());
    EXPECT_FALSE(s.comp.empty());
    EXPECT_FALSE(s.strum.empty());
    auto check = [&](std::string_view pattern) {
      std::string st = steps(pattern);
      EXPECT_EQ(st.size() % bar, 0U) << pattern;
    };
    for (const Groove& g : s.grooves)
      for (const auto& lane : g.lanes) check(lane.second);
    for (const auto* list : {&s.bass, &s.comp, &s.strum})
      for (const Comp& c : *list) check(c.pattern);
  }
  const Style* pop = style("pop");
  ASSERT_EQ(pop->comp.size(), 3U);
  EXPECT_EQ(pop->comp[1].pattern, "C.c.C.c.C.c.C.c.");
  EXPECT_EQ(pop->comp[1].energy, 0.55F);
  EXPECT_EQ(pop->comp[1].gate, 0.8F);
  ASSERT_EQ(style("latin")->grooves[0].lanes.size(), 5U);
  EXPECT_EQ(style("latin")->grooves[0].lanes[0].first, 75);
}

TEST(Styles, EveryProgressionReadsInItsMode) {
  for (const Style& s : all()) {
    for (std::string_view text : s.major) EXPECT_TRUE(theory::progression(text, {0, false})) << s.id << ": " << text;
    for (std::string_view text : s.minor) EXPECT_TRUE(theory::progression(text, {9, true})) << s.id << ": " << text;
  }
}

TEST(Styles, LookUpByIdAndByTypedName) {
  const std::pair<const char*, const char*> by_id[] = {
      {"forro", "samba"}, {"mpb", "bossa"}, {"sertanejo", "country"}, {"brazilian_soul", "soul"},
      {"orchestral", "orchestral"}, {"Rock", nullptr}, {"chill", nullptr},
  };
  for (const auto& [text, id] : by_id) {
    const Style* s = style(text);
    EXPECT_EQ(s ? s->id : "none", id ? id : "none") << text;
  }
  const std::pair<const char*, const char*> typed[] = {
      {"  Jazz Swing ", "jazz"}, {"R&B / NEO SOUL", "rnb"}, {"chill", "lofi"}, {"80s", "eighties"},
      {"orchestral", "cinematic"}, {"Reggaetón", "reggaeton"}, {"CLÁSSICA", "orchestral"}, {"polka", nullptr},
  };
  for (const auto& [text, id] : typed) {
    const Style* s = find(text);
    EXPECT_EQ(s ? s->id : "none", id ? id : "none") << text;
  }
}

TEST(Styles, StepsDropUnicodeWhiteSpace) {
  EXPECT_EQ(steps("x..x x..."), "x..xx...");
  EXPECT_EQ(steps("x..x x..x\nx..x"), "x..xx..xx..x");
  EXPECT_EQ(steps("x.\u00a0.x\u2003o"), "x..xo");
  EXPECT_EQ(steps(" \t\n"), "");
}

}  // namespace styles_test_detail
}  // namespace davud_band::styles
