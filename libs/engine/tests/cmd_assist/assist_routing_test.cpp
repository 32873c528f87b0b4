// Instant routing: family buses with their faders and groups, the reverb
// and its sends, what is left alone, and the families and send levels by role.

#include <gtest/gtest.h>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist_session/routing.h"
#include "davud/engine/engine.h"

namespace assist_routing_test {

namespace as = davud_engine::cmd::assist;
namespace ar = davud_engine::cmd::assist_session;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;

// Runs assist.routing on sessions of empty tracks, whose names and kinds are enough to give them
// roles, so no audio is needed. The role tables and move_after are checked on their own first, as
// the full command shows their results combined. The command tests then compare the report as text
// and follow the routes through the engine's session: member to bus, bus to fader, send to reverb.
// This refusal text is shared by the test that runs the command twice and the one that has nothing
// to route.
const std::string kNothing =
    "nothing to route: name the tracks for what they are (Kick, Snare, Bass, Guitar, Vocal\u2026)";

// Gives the track names in session order, so that one comparison checks both which tracks exist
// and where they stand.
std::vector<std::string> names(const af::Session& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tracks) out.push_back(t.name);
  return out;
}

TEST(AssistFamilyTest, RolesMapToFamiliesAndSends) {
  struct Case {
    as::Role::Value role;
    ar::Family::Value family;
    // Send level in dB; empty means that the role gets no reverb send at all, which differs from a
    // send at 0 dB.
    std::optional<float> send;
  };
  // The send depends on the role and not on the family: within Drums the snare gets -18, a general
  // drum track -24, and kick and cymbals none. Lead belongs to Keys, not to Vocals.
  const Case cases[] = {
      {as::Role::LeadVocal, ar::Family::Vocals, -14.0F}, {as::Role::BackingVocals, ar::Family::Vocals, -12.0F},
      {as::Role::Kick, ar::Family::Drums, std::nullopt}, {as::Role::Snare, ar::Family::Drums, -18.0F},
      {as::Role::Cymbals, ar::Family::Drums, std::nullopt}, {as::Role::Drums, ar::Family::Drums, -24.0F},
      {as::Role::Bass, ar::Family::Bass, std::nullopt},  {as::Role::Guitar, ar::Family::Guitars, -20.0F},
      {as::Role::Keys, ar::Family::Keys, -20.0F},        {as::Role::Pad, ar::Family::Keys, -22.0F},
      {as::Role::Lead, ar::Family::Keys, -16.0F},        {as::Role::Effects, ar::Family::Effects, std::nullopt},
      {as::Role::Other, ar::Family::Other, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ar::Family::of(as::Role{c.role}).value, c.family) << int(c.role);
    EXPECT_EQ(ar::reverb_send_db(as::Role{c.role}), c.send) << int(c.role);
  }
  EXPECT_EQ(ar::Family{ar::Family::Guitars}.name(), "Guitars");
  EXPECT_EQ(ar::Family{ar::Family::Drums}.color(), (davud_model::Rgb{214, 128, 84}));
}

TEST(AssistMoveAfterTest, Cases) {
  af::Project p;
  const auto a = p.add("A", {});
  const auto b = p.add("B", {});
  const auto c = p.add("C", {});
  // The second argument is the track to move and the third the one it should follow: A goes behind
  // C, so A B C becomes B C A.
  ar::move_after(p.session, a, c);
  EXPECT_EQ(names(p.session), (std::vector<std::string>{"B", "C", "A"}));
  // When the track to follow does not exist, the moved one goes to the end: B C A becomes B A C.
  ar::move_after(p.session, c, davud_model::TrackId{999});
  EXPECT_EQ(names(p.session), (std::vector<std::string>{"B", "A", "C"}));
  // An unknown track to move changes nothing, even though the track to follow exists.
  ar::move_after(p.session, davud_model::TrackId{999}, b);
  EXPECT_EQ(names(p.session), (std::vector<std::string>{"B", "A", "C"}));
  ar::move_after(p.session, b, a);
  EXPECT_EQ(names(p.session), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(AssistRoutingTest, FamiliesBusesGroupsAndReverb) {
  af::Project p;
  const auto kick = p.add("Kick", {});
  const auto snare = p.add("Snare", {});
  const auto bass = p.add("Bass", {});
  const auto vocal = p.add("Vocal", {});
  const auto backing = p.add("Backing 1", {});
  const auto piano = p.add("Piano", {}, 0, TrackKind::Midi);  // MIDI tracks are never players
  p.add("Master", {}, 0, TrackKind::Master);
  // Letters a to d are taken beforehand, so the two new groups must find the next free ones, e and
  // f.
  for (const char* letter : {"a", "b", "c", "d"}) {
    davud_model::markers::Group g;
    g.name = std::string("G") + letter;
    g.letter = letter;
    p.session.groups.push_back(g);
  }
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.routing", Json::object());
  ASSERT_TRUE(result.has_value()) << result.error().display();
  // Bass is alone in its family and gets no bus, as only families with two or more members do. The
  // three sends are snare, vocal and backing; kick and bass have roles without one.
  EXPECT_EQ(result->dump(),
            R"({"buses":[{"bus":"Drums","tracks":2},{"bus":"Vocals","tracks":2}],"groups":2,"sends":3})");
  const auto& s = engine.session();
  // Each family fader stands right after the last member of its family, and the reverb return
  // comes after the other tracks but before the master.
  EXPECT_EQ(names(s), (std::vector<std::string>{"Kick", "Snare", "Drums Bus", "Bass", "Vocal", "Backing 1",
                                                "Vocals Bus", "Piano", "Reverb", "Master 1"}));
  const auto drums_bus = s.bus_by_name("Drums");
  ASSERT_NE(drums_bus, nullptr);
  EXPECT_EQ(s.track(kick)->mixer.output, Route{Route::Bus{drums_bus->id}});
  EXPECT_EQ(s.track(bass)->mixer.output, Route{Route::Main{}});
  EXPECT_EQ(s.track(piano)->mixer.output, Route{Route::Main{}});
  const auto& fader = *s.track_by_name("Drums Bus");
  EXPECT_EQ(fader.kind, TrackKind::Aux);
  // The fader listens to the very bus its members put out to; with any other input their sound
  // would not pass through it.
  EXPECT_EQ(fader.mixer.input, Route{Route::Bus{drums_bus->id}});
  EXPECT_EQ(fader.color, (davud_model::Rgb{214, 128, 84}));
  ASSERT_EQ(s.groups.size(), 6U);
  EXPECT_EQ(s.groups[4].name, "Drums");
  EXPECT_EQ(s.groups[4].letter, "e");
  // Only the players are members; the new Drums Bus track is not added to the group.
  EXPECT_EQ(s.groups[4].members, (std::vector<davud_model::TrackId>{kick, snare}));
  EXPECT_EQ(s.groups[4].attributes, (std::vector<std::string>{"volume", "mute", "solo", "record"}));
  // With mix off and edit on, the new group links its members for editing but not for mixing.
  EXPECT_TRUE(s.groups[4].edit && s.groups[4].active && !s.groups[4].mix);
  EXPECT_EQ(s.groups[5].letter, "f");
  const auto* reverb_bus = s.bus_by_name("Reverb");
  ASSERT_NE(reverb_bus, nullptr);
  const auto& reverb = *s.track_by_name("Reverb");
  ASSERT_TRUE(reverb.mixer.inserts[0].has_value());
  EXPECT_EQ(reverb.mixer.inserts[0]->plugin, "plate_reverb");
  // The return carries reverb only. The dry sound already reaches the mix by its own route, and a
  // dry share here would add it a second time.
  EXPECT_EQ(reverb.mixer.inserts[0]->params.at("mix"), 100.0F);
  struct Send {
    davud_model::TrackId track;
    std::optional<float> level;
  };
  for (const auto& c : {Send{kick, std::nullopt}, Send{snare, -18.0F}, Send{bass, std::nullopt},
                        Send{vocal, -14.0F}, Send{backing, -12.0F}}) {
    const auto& send = s.track(c.track)->mixer.sends[0];
    ASSERT_EQ(send.has_value(), c.level.has_value()) << s.track(c.track)->name;
    // The assertion above made both optionals agree, so past this check c.level holds a value.
    if (!send) continue;
    EXPECT_EQ(send->level_db, *c.level);
    EXPECT_EQ(send->target, Route{Route::Bus{reverb_bus->id}});
    // A send taken after the fader keeps the balance of dry sound and reverb when the track's
    // level is changed.
    EXPECT_FALSE(send->pre_fader);
  }
  EXPECT_EQ(engine.undo_history().back(), "Instant Routing");
  // Everything is routed already: a second run has nothing to do.
  auto again = engine.execute("assist.routing", Json::object());
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().display().find(kNothing), std::string::npos) << again.error().display();
}

// A bus named "reverb" is the bus add_bus would hand back for "Reverb", so
// no second reverb return may be made for it.
TEST(AssistRoutingTest, ExistingReverbBusInAnyCaseIsKept) {
  for (const char* existing : {"Reverb", "reverb", "REVERB"}) {
    af::Project p;
    // A lone vocal forms no family bus, so reverb is the only thing it could be given. With a
    // reverb bus already there nothing remains, and the command is refused.
    p.add("Vocal", {});
    p.session.add_bus(existing, davud_model::mixer::ChannelFormat::stereo());
    davud_engine::Engine engine(p.session);
    auto result = engine.execute("assist.routing", Json::object());
    ASSERT_FALSE(result.has_value()) << existing;
    EXPECT_EQ(engine.session().tracks.size(), 1U) << existing;
  }
}

TEST(AssistRoutingTest, ExistingBusesGroupsAndRoutesAreRespected) {
  af::Project p;
  const auto gtr1 = p.add("Gtr 1", {});
  const auto gtr2 = p.add("Gtr 2", {});
  const auto keys = p.add("Keys", {});
  // An output other than the main one marks a route chosen by hand: the track is not counted as a
  // family member and its output must stay.
  p.at(keys).mixer.output = Route{Route::Hardware{"Out 3-4"}};
  const auto organ = p.add("Organ", {});
  p.at(p.add("Piano", {})).inactive = true;
  // The bus is in lower case, yet it must be found for the Guitars family and reused.
  const auto existing = p.session.add_bus("guitars", davud_model::mixer::ChannelFormat::stereo());
  davud_model::markers::Group g;
  g.name = "Guitars";
  g.letter = "a";
  p.session.groups.push_back(g);
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.routing", Json::object());
  ASSERT_TRUE(result.has_value()) << result.error().display();
  // Keys: one member left (the routed track and the inactive one are not members).
  EXPECT_EQ(result->dump(), R"({"buses":[{"bus":"Guitars","tracks":2}],"groups":0,"sends":4})");
  const auto& s = engine.session();
  EXPECT_EQ(s.track(gtr1)->mixer.output, Route{Route::Bus{existing}});
  EXPECT_EQ(s.track(gtr2)->mixer.output, Route{Route::Bus{existing}});
  EXPECT_TRUE(s.track(keys)->mixer.sends[0].has_value());  // routed elsewhere, still sends
  EXPECT_EQ(s.track(organ)->mixer.output, Route{Route::Main{}});
  // The two buses are the reused guitars bus and the new reverb; a second bus for the guitars
  // would make three.
  EXPECT_EQ(s.busses.size(), 2U);
}

TEST(AssistRoutingTest, NothingToRoute) {
  af::Project p;
  // Each track is alone in its family, and neither bass nor kick takes a reverb send, so there is
  // no bus and no send to make.
  p.add("Bass", {});
  p.add("Kick", {});
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.routing", Json::object());
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().display().find(kNothing), std::string::npos);
  EXPECT_TRUE(engine.undo_history().empty());
}

}  // namespace assist_routing_test
