// Smart session: studio order, tidied names, family colours, folders left
// in place, and the refusal when there is nothing to do.

#include <gtest/gtest.h>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist_session/organize.h"
#include "davud/engine/cmd/assist_session/routing.h"
#include "davud/engine/engine.h"

namespace assist_session_test {

namespace as = davud_engine::cmd::assist;
namespace ar = davud_engine::cmd::assist_session;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Runs assist.session on projects described by track names and kinds, then compares order, names,
// colours and counts with what is expected. The order follows from the key that studio_key gives
// each track, and the names from tidy_name; both are checked alone in the last two tests, which
// help to explain a failure in the earlier ones. The tracks carry no audio, so sox is not needed.
std::vector<std::string> names(const af::Session& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tracks) out.push_back(t.name);
  return out;
}

// The kind defaults to audio, so a table row can give just a name such as {"Kick"}.
struct Named {
  std::string name;
  TrackKind kind = TrackKind::Audio;
};

af::Project project(const std::vector<Named>& tracks) {
  af::Project p;
  for (const auto& t : tracks) p.add(t.name, {}, 0, t.kind);
  return p;
}

TEST(AssistSessionTest, StudioOrderAndCounts) {
  struct Case {
    const char* what;
    std::vector<Named> tracks;
    std::vector<std::string> order;
    // Counts tracks whose place changed. In the first case Kick and Vocal swap while Bass and Out
    // stay put, which gives 2; in the second only Arp 1 keeps its place, so 8 of 9.
    std::uint64_t moved;
  };
  // Gtr 2 stays ahead of Gtr 1 because tracks with equal keys keep the order they had. Sorting
  // must therefore be stable and must not fall back on the name.
  const Case cases[] = {
      {"vocal bass kick master",
       {{"Vocal"}, {"Bass"}, {"Kick"}, {"Out", TrackKind::Master}},
       {"Kick", "Bass", "Vocal", "Out"},
       2},
      {"places inside families",
       {{"Backing Vox"}, {"Lead Vocal"}, {"Tom 1"}, {"OH L"}, {"Snare"}, {"Kick"}, {"Arp 1"}, {"Synth Pad"}, {"Piano"}},
       {"Kick", "Snare", "OH L", "Tom 1", "Piano", "Synth Pad", "Arp 1", "Lead Vocal", "Backing Vox"},
       8},
      {"guitars keep their order, effects and others after vocals",
       {{"Noise"}, {"Gtr 2"}, {"Ohm"}, {"Gtr 1"}, {"Vocal"}},
       {"Gtr 2", "Gtr 1", "Vocal", "Noise", "Ohm"},
       5},
      {"family faders and MIDI after the players, before the master",
       {{"Drums Bus", TrackKind::Aux}, {"Piano", TrackKind::Midi}, {"Out", TrackKind::Master}, {"Kick"}, {"Bass", TrackKind::Instrument}},
       {"Kick", "Bass", "Drums Bus", "Piano", "Out"},
       4},
  };
  for (const auto& c : cases) {
    auto p = project(c.tracks);
    davud_engine::Engine engine(p.session);
    auto out = engine.execute("assist.session", Json::object());
    ASSERT_TRUE(out) << c.what << ": " << out.error().display();
    EXPECT_EQ(names(engine.session()), c.order) << c.what;
    EXPECT_EQ((*out)["moved"], c.moved) << c.what;
    EXPECT_EQ((*out)["tracks"], c.tracks.size()) << c.what;
    // Done once, there is nothing left to do.
    auto again = engine.execute("assist.session", Json::object());
    // The refusal also proves that the first run left an order which the command itself accepts as
    // final.
    ASSERT_FALSE(again) << c.what;
    EXPECT_EQ(again.error().display(), "bad parameters for `assist.session`: the project is already in order");
  }
}

TEST(AssistSessionTest, NamesTidiedAndFamiliesColoured) {
  af::Project p;
  // The outer spaces go, and the inner run of space, tab and space shrinks to a single space.
  const auto guitar = p.add("  Lead \t Guitar ", {});
  // Tidying a name made only of spaces would leave nothing, so it is kept as it is.
  const auto blank = p.add("   ", {});
  const auto piano = p.add("Piano", {}, 0, TrackKind::Midi);
  const auto fx = p.add("Riser FX", {});
  // A colour set beforehand makes it visible if the command touches a MIDI track.
  p.at(piano).color = {1, 2, 3};
  davud_engine::Engine engine(p.session);
  auto out = engine.execute("assist.session", Json::object());
  ASSERT_TRUE(out) << out.error().display();
  const auto& s = engine.session();
  EXPECT_EQ(s.track(guitar)->name, "Lead Guitar");
  EXPECT_EQ(s.track(blank)->name, "   ");
  EXPECT_EQ(s.track(guitar)->color, ar::Family{ar::Family::Guitars}.color());
  // A name that tells nothing about the instrument still gets a colour, so this track is among the
  // three counted.
  EXPECT_EQ(s.track(blank)->color, (davud_model::Rgb{134, 142, 156}));
  EXPECT_EQ(s.track(fx)->color, ar::Family{ar::Family::Effects}.color());
  EXPECT_EQ(s.track(piano)->color, (davud_model::Rgb{1, 2, 3}));  // only audio and instrument tracks are coloured
  EXPECT_EQ((*out)["renamed"], 1);
  EXPECT_EQ((*out)["coloured"], 3);
  // Lead Guitar stays first. Riser FX goes from fourth to second, the blank track from second to
  // third and Piano from third to last, which makes 3 moved.
  EXPECT_EQ(Json(*out).dump(), R"({"coloured":3,"moved":3,"renamed":1,"tracks":4})");
  EXPECT_EQ(engine.undo_history().back(), "Smart Session");
}

TEST(AssistSessionTest, FolderKeepsTheOrder) {
  af::Project p;
  const auto folder = p.add("Band", {}, 0, TrackKind::Folder);
  p.add("Vocal", {});
  const auto bass = p.add("Bass  Amp", {});
  // Bass would normally come before Vocal. Here a folder is present, so the order must stay, while
  // the double space in the name is still tidied.
  p.at(bass).folder = folder;
  davud_engine::Engine engine(p.session);
  auto out = engine.execute("assist.session", Json::object());
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(names(engine.session()), (std::vector<std::string>{"Band", "Vocal", "Bass Amp"}));
  EXPECT_EQ((*out)["moved"], 0);
  EXPECT_EQ((*out)["renamed"], 1);
}

TEST(AssistSessionTest, EmptyProjectIsRefused) {
  davud_engine::Engine engine(af::Session::create("Empty", af::kRate));
  auto out = engine.execute("assist.session", Json::object());
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().display().find("the project has no tracks"), std::string::npos) << out.error().display();
}

TEST(AssistSessionTest, StudioKeys) {
  struct Case {
    const char* name;
    TrackKind kind;
    ar::StudioKey key;
  };
  // The first number separates the players (0) from other kinds, with the master last at 3. The
  // second is the family, from drums at 0 to others at 6, and the third the place within it. Only
  // audio and instrument tracks are judged by name: Kick as audio gives {0, 0, 0}, but as MIDI {1,
  // 6, 0}.
  const Case cases[] = {
      {"Kick", TrackKind::Audio, {0, 0, 0}},       {"Snare", TrackKind::Audio, {0, 0, 1}},
      {"Hi-Hat", TrackKind::Audio, {0, 0, 2}},     {"Conga", TrackKind::Instrument, {0, 0, 3}},
      {"Bass", TrackKind::Audio, {0, 1, 0}},       {"Gtr", TrackKind::Audio, {0, 2, 0}},
      {"Piano", TrackKind::Audio, {0, 3, 0}},      {"Synth Pad", TrackKind::Audio, {0, 3, 1}},
      {"Sax Solo", TrackKind::Audio, {0, 3, 2}},   {"Lead Vocal", TrackKind::Audio, {0, 4, 0}},
      {"Coro", TrackKind::Audio, {0, 4, 1}},       {"Noise", TrackKind::Audio, {0, 5, 0}},
      {"Ohm", TrackKind::Audio, {0, 6, 0}},       {"Kick", TrackKind::Midi, {1, 6, 0}},
      {"Video", TrackKind::Video, {1, 6, 0}},      {"Master", TrackKind::Master, {3, 6, 0}},
  };
  for (const auto& c : cases) {
    auto track = davud_model::track::Track::create(davud_model::TrackId{1}, c.name, c.kind,
                                                   davud_model::mixer::ChannelFormat::stereo(), {});
    EXPECT_EQ(ar::studio_key(track), c.key) << c.name;
  }
}

TEST(AssistSessionTest, TidyNames) {
  // Wide and non-breaking spaces count as spaces too: U+00A0 followed by U+2003 becomes one plain
  // space, and a trailing U+3000 is dropped. Accented letters must come through whole, and a name
  // of only whitespace is returned unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"Lead  Guitar", "Lead Guitar"}, {" Bass ", "Bass"},           {"\t\n", "\t\n"},
      {"A\u00A0\u2003B", "A B"},       {"Vox\u3000", "Vox"},          {"", ""},
      {"Tidy", "Tidy"},                {"Viol\u00E3o  1", "Viol\u00E3o 1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ar::tidy_name(in), out) << in;
}

}  // namespace assist_session_test
