// The assistant's fixed readings: text folding, track roles from names,
// delivery targets, report rounding, progress fractions, the default
// working set and how inserts are built and placed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "assist_fixture.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/assist/role.h"

namespace assist_tables_test {

namespace as = davud_engine::cmd::assist;
using as::Role;
using davud_model::mixer::Insert;
using davud_model::track::TrackKind;

// The folding covers the accented vowels listed plus Ç and Ñ, each giving one plain lower-case
// letter, so the ten forms of A give ten "a". Ø, Å, Æ, Ý, Greek and Cyrillic come back as they
// were, capitals included. Digits and punctuation stay, and a lone first byte of a two-byte
// character passes through instead of being dropped or read past.
TEST(AssistFoldTest, Cases) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"Violão", "violao"},   {"ÉTÉ", "ete"},         {"Øresund", "Øresund"}, {"ÀÁÂÃÄàáâãä", "aaaaaaaaaa"},
      {"Çç", "cc"},           {"ÈÉÊËèéêë", "eeeeeeee"}, {"ÌÍÎÏìíîï", "iiiiiiii"}, {"Ññ", "nn"},
      {"ÒÓÔÕÖòóôõö", "oooooooooo"}, {"ÙÚÛÜùúûü", "uuuuuuuu"}, {"Å Æ Ý", "Å Æ Ý"}, {"ΑΒΓ Жж", "ΑΒΓ Жж"},
      {"MIX 2 - Final!", "mix 2 - final!"}, {"", ""}, {"\xC3", "\xC3"},
  };
  for (const auto& c : cases) EXPECT_EQ(as::fold(c.text), c.folded) << c.text;
}

TEST(AssistRoleTest, NamesGiveRoles) {
  struct Case {
    const char* name;
    Role::Value role;
  };
  // The rows pin how loosely a name may match. "OH L" is Cymbals but "Ohm" is Other, so the short
  // form has to stand as a word, while "Tomato" still counts as Drums. Hyphens, underscores and a
  // long dash separate words, a digit may follow directly ("Gtr2"), and accents are folded first
  // ("ÓRGÃO"). Names that fit several roles, such as "Double Bass" or "Synth Pad", fix which role
  // wins, so reordering the matching rules shows up here.
  const Case cases[] = {
      {"Lead Vocal", Role::LeadVocal},   {"Backing Vox", Role::BackingVocals}, {"Vox Dobra", Role::BackingVocals},
      {"BV 2", Role::BackingVocals},     {"Background Vocals", Role::LeadVocal}, {"Double Bass", Role::BackingVocals},
      {"Synth Pad", Role::Pad},          {"Hi-Hat", Role::Cymbals},            {"Hi-Hat_L", Role::Cymbals},
      {"OH L", Role::Cymbals},           {"Ohm", Role::Other},                 {"Tom 1", Role::Drums},
      {"Tomato", Role::Drums},           {"Kick In", Role::Kick},              {"BD", Role::Kick},
      {"Clap", Role::Snare},             {"Gtr2", Role::Guitar},               {"Keyboard", Role::Keys},
      {"Strings", Role::Pad},            {"808 Sub", Role::Bass},              {"Violão", Role::Guitar},
      {"ÓRGÃO", Role::Keys},             {"Voc", Role::Other},                 {"", Role::Other},
      {"--__!!", Role::Other},           {"Snare Top", Role::Snare},           {"SD", Role::Snare},
      {"Bass DI", Role::Bass},           {"Baixo", Role::Bass},                {"Piano L", Role::Keys},
      {"Rhodes", Role::Keys},            {"Riser FX", Role::Effects},          {"Sax Solo", Role::Lead},
      {"Arp 1", Role::Lead},             {"Conga", Role::Drums},               {"Voz Principal", Role::LeadVocal},
      {"Coro", Role::BackingVocals},     {"Guitarra—Ritmo", Role::Guitar},     {"LV", Role::LeadVocal},
      {"Noise", Role::Effects},          {"Ambient Wash", Role::Pad},          {"Shaker", Role::Cymbals},
  };
  for (const auto& c : cases) EXPECT_EQ(Role::of(c.name).value, c.role) << c.name;
}

TEST(AssistRoleTest, DisplayNames) {
  // The position in this array is the numeric value of the role. A role added to the enum needs
  // its name at the same index here, and the array must hold at least kCount entries or the loop
  // reads past its end.
  const char* names[] = {"lead vocal", "backing vocals", "kick", "snare", "cymbals", "drums", "bass",
                         "guitar",     "keys",           "pad",  "lead",  "effects", "other"};
  for (std::size_t i = 0; i < Role::kCount; ++i)
    EXPECT_EQ(Role{static_cast<Role::Value>(i)}.name(), names[i]) << i;
}

TEST(AssistMasterTargetTest, Names) {
  struct Case {
    const char* name;
    const char* label;
    float lufs;
    float ceiling;
  };
  // Names are matched after folding and after trimming white space at both ends, so "Spotify ",
  // "Àpple" and "\tpodcast\n" are found. Several names share one target, and the label returned is
  // the target's own and not the text asked for.
  const Case cases[] = {
      {"spotify", "Spotify", -14, -1},          {"Spotify ", "Spotify", -14, -1},
      {"youtube", "YouTube", -14, -1},          {"YT", "YouTube", -14, -1},
      {"Apple Music", "Apple Music", -16, -1},  {"Àpple", "Apple Music", -16, -1},
      {"itunes", "Apple Music", -16, -1},       {"amazon", "Amazon Music", -14, -2},
      {"amazon music", "Amazon Music", -14, -2}, {"tidal", "Tidal / Deezer", -14, -1},
      {"Deezer", "Tidal / Deezer", -14, -1},    {"cd", "CD / loud", -9, -0.3F},
      {"loud", "CD / loud", -9, -0.3F},         {"alto", "CD / loud", -9, -0.3F},
      {"club", "club", -8, -0.3F},              {"DJ", "club", -8, -0.3F},
      {"festa", "club", -8, -0.3F},             {"balada", "club", -8, -0.3F},
      {"broadcast", "broadcast (EBU R128)", -23, -1}, {"tv", "broadcast (EBU R128)", -23, -1},
      {"radio", "broadcast (EBU R128)", -23, -1}, {"EBU", "broadcast (EBU R128)", -23, -1},
      {"\tpodcast\n", "podcast", -16, -1},
  };
  for (const auto& c : cases) {
    const auto target = as::master_target(c.name);
    // Stops the test at the first name without a target, since the lines below dereference the
    // optional.
    ASSERT_TRUE(target.has_value()) << c.name;
    EXPECT_EQ(target->label, c.label) << c.name;
    EXPECT_EQ(target->lufs, c.lufs) << c.name;
    EXPECT_EQ(target->ceiling, c.ceiling) << c.name;
  }
  // Only whole names count: there is no correction of spelling, no joining of two known names ("cd
  // loud") and no collapsing of the double space inside "apple  music". Blank text gives no target
  // either.
  for (const char* unknown : {"", "  ", "spotfy", "apple  music", "cd loud", "streaming"})
    EXPECT_FALSE(as::master_target(unknown).has_value()) << unknown;
}

TEST(AssistRound1Test, Cases) {
  struct Case {
    double x;
    double rounded;
  };
  // Rounds to one decimal with halves going away from zero: 0.05 gives 0.1 and -0.05 gives -0.1,
  // while -0.94 stays at -0.9. A carry crosses the whole number, as in -9.96 to -10.0. Whatever is
  // not finite, plus infinity included, becomes -144.0, so a report always has a plain number to
  // print.
  const Case cases[] = {{-0.96, -1.0}, {-0.94, -0.9}, {-9.96, -10.0}, {0.05, 0.1}, {-0.05, -0.1},
                        {-64.96, -65.0}, {12.34, 12.3}, {0.0, 0.0},
                        {std::numeric_limits<double>::infinity(), -144.0},
                        {-std::numeric_limits<double>::infinity(), -144.0},
                        {std::numeric_limits<double>::quiet_NaN(), -144.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(as::round1(c.x), c.rounded) << c.x;
}

TEST(AssistProgressTest, Fractions) {
  struct Case {
    std::uint32_t done;
    std::uint32_t total;
    float fraction;
  };
  // A total of 0 gives 0 whatever has been done, which avoids a division by zero, and more done
  // than the total (9 of 4) stops at 1.
  const Case cases[] = {{0, 0, 0.0F}, {5, 0, 0.0F}, {0, 4, 0.0F}, {1, 4, 0.25F}, {4, 4, 1.0F}, {9, 4, 1.0F},
                        {1, 3, 1.0F / 3.0F}};
  for (const auto& c : cases) {
    as::Progress progress;
    // The counters are written directly, so that pairs such as 5 of 0 can be tried.
    progress.done = c.done;
    progress.total = c.total;
    EXPECT_FLOAT_EQ(progress.fraction(), c.fraction) << c.done << "/" << c.total;
  }
}

TEST(AssistProgressTest, StepsCancelAndFinish) {
  as::Progress progress;
  EXPECT_EQ(progress.doing(), "");
  // The result of start tells the caller whether to go on: true until someone cancels.
  EXPECT_TRUE(progress.start("Kick"));
  EXPECT_EQ(progress.doing(), "Kick");
  // The amount of work is given in 64 bits but kept in 32, so 2^40 has to saturate at the largest
  // value. Plain narrowing would leave 0, which reads as no progress at all.
  progress.begin(std::uint64_t{1} << 40);
  EXPECT_EQ(progress.total.load(), std::numeric_limits<std::uint32_t>::max());
  // A step with nothing to count must still end as complete: begin(0) and then finish leave 1 of
  // 1, so the fraction is 1 and not the 0 that a total of 0 gives.
  progress.begin(0);
  progress.finish();
  EXPECT_EQ(progress.done.load(), 1U);
  EXPECT_EQ(progress.total.load(), 1U);
  EXPECT_FLOAT_EQ(progress.fraction(), 1.0F);
  // Cancelling comes from another thread, as a window would do it. The join makes sure the cancel
  // has happened before start is asked again.
  std::thread window([&] { progress.cancel(); });
  window.join();
  // After a cancel, start answers false but still records the name, so doing() tells which step
  // was stopped.
  EXPECT_FALSE(progress.start("the mix"));
  EXPECT_EQ(progress.doing(), "the mix");
}

TEST(AssistDefaultTracksTest, OnlyActiveUnmutedSoundTracks) {
  assist_fixture::Project p;
  const auto audio = p.add("a", {});
  const auto midi = p.add("m", {}, 0, TrackKind::Midi);
  const auto instrument = p.add("i", {}, 0, TrackKind::Instrument);
  // "muted" and "off" are added exactly as "a" is, so the flag alone is what keeps each of them
  // out.
  p.at(p.add("muted", {})).mixer.mute = true;
  p.at(p.add("off", {})).inactive = true;
  for (const auto kind : {TrackKind::Aux, TrackKind::Master, TrackKind::Vca, TrackKind::Folder, TrackKind::Video})
    p.add("other", {}, 0, kind);
  // The vectors are compared element by element, so the result must also keep the order in which
  // the tracks were added.
  EXPECT_EQ(as::default_tracks(p.session), (std::vector<davud_model::TrackId>{audio, midi, instrument}));
}

TEST(AssistInsertTest, MakeInsertClampsAndDefaults) {
  // An unknown processor gives no insert, and ids are case-sensitive: "EQ_7BAND" is not
  // "eq_7band".
  EXPECT_FALSE(as::make_insert("vst3:thing", {}).has_value());
  EXPECT_FALSE(as::make_insert("EQ_7BAND", {}).has_value());
  const std::pair<std::string_view, float> values[] = {
      {"hpf_freq", 1e9F}, {"ratio", std::numeric_limits<float>::quiet_NaN()}, {"nonsense", 3.0F}, {"hpf_on", 1.0F}};
  const auto eq = as::make_insert("eq_7band", values);
  ASSERT_TRUE(eq.has_value());
  const auto* info = davud_dsp::plugin_info("eq_7band");
  ASSERT_NE(info, nullptr);
  // Each parameter the registry lists is filled in, not just those passed, so the sizes agree and
  // "nonsense" adds no entry. The 1e9 for "hpf_freq" is brought down to the registry's maximum.
  EXPECT_EQ(eq->params.size(), info->params.size());
  EXPECT_EQ(eq->params.at("hpf_freq"), info->param("hpf_freq")->max);
  EXPECT_EQ(eq->params.at("hpf_on"), 1.0F);
  EXPECT_FALSE(eq->params.contains("nonsense"));
  // NaN compares false with both bounds, so clamping alone would let it through; it has to be
  // replaced by the parameter's default.
  const std::pair<std::string_view, float> nan_ratio[] = {{"ratio", std::numeric_limits<float>::quiet_NaN()}};
  const auto comp = as::make_insert("compressor", nan_ratio);
  ASSERT_TRUE(comp.has_value());
  EXPECT_EQ(comp->params.at("ratio"), davud_dsp::plugin_info("compressor")->param("ratio")->default_value);
}

TEST(AssistInsertTest, PutInsertReplacesSameProcessorElseFirstEmpty) {
  // Slots 0 and 2 are taken, 1 and 3 are empty. The free slot 1 lies before the equaliser in slot
  // 2, which tells replacing apart from simply taking the first empty slot.
  std::vector<std::optional<Insert>> slots(4);
  slots[0] = Insert::create("chorus");
  slots[2] = Insert::create("eq_7band");
  slots[2]->params["hpf_freq"] = 400.0F;
  slots[2]->preset = "mine";
  const std::pair<std::string_view, float> cut[] = {{"hpf_freq", 90.0F}};
  ASSERT_TRUE(as::put_insert(slots, "eq_7band", cut));
  EXPECT_EQ(slots[2]->params.at("hpf_freq"), 90.0F);
  // Replacing builds the insert anew, so the preset name that belonged to the old values must not
  // survive.
  EXPECT_NE(slots[2]->preset, "mine");
  EXPECT_FALSE(slots[1].has_value());
  // With no compressor present the first gap, slot 1, is used; the tape machine then gets slot 3
  // and the list is full.
  ASSERT_TRUE(as::put_insert(slots, "compressor", {}));
  EXPECT_EQ(slots[1]->plugin, "compressor");
  ASSERT_TRUE(as::put_insert(slots, "tape_machine", {}));
  EXPECT_EQ(slots[3]->plugin, "tape_machine");
  EXPECT_FALSE(as::put_insert(slots, "maximizer", {}));  // every slot holds another processor
  // A list without slots is refused and not grown.
  std::vector<std::optional<Insert>> none;
  EXPECT_FALSE(as::put_insert(none, "eq_7band", {}));
  EXPECT_FALSE(as::put_insert(slots, "no_such", {}));
}

}  // namespace assist_tables_test
