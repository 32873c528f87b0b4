// The instrument slot and curve equalizer commands through Engine::execute.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/instrument/instrument.h"
#include "../cmd_mix/fake_hosts.h"
#include "table_fixture.h"

namespace mix_instrument_test {

using namespace table_fixture;
namespace instrument = davud_engine::cmd::instrument;
using davud_model::mixer::Insert;

// Audio track A, MIDI tracks M and N without instruments, an aux track X.
Session instrument_session() {
  Session session =
      session_with({{TrackKind::Audio, "A"}, {TrackKind::Midi, "M"}, {TrackKind::Midi, "N"}, {TrackKind::Aux, "X"}});
  // Empties both slots, so that the refusals for a track without an instrument, and the first set,
  // have a known start.
  for (const std::size_t t : {1, 2}) session.tracks.mut(t).instrument.reset();
  return session;
}
// Walks the keys in the order the object itself holds them. Comparing through nlohmann::json, as
// CurveEq does, loses that order because its objects sort their keys.
bool keys_sorted(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return std::is_sorted(keys.begin(), keys.end());
}

// Positions in instrument_session(); they must change together with its track list.
constexpr std::size_t kAudio = 0, kM = 1, kN = 2, kAux = 3;

class MixInstrument : public TableTest {
 protected:
  // Tests that start over pass instrument_session() to `reset` again, as the track indexes and
  // names hold only for that session.
  MixInstrument() : TableTest(instrument::specs(), instrument_session()) {}
  // Adds the track's id to a copy of the parameters. It is written last, so it replaces a `track`
  // already given.
  Json on(std::size_t t, Json params = Json::object()) const {
    params["track"] = track(t).value;
    return params;
  }
  const std::optional<Insert>& slot(std::size_t t) const { return track_at(t).instrument; }
  const std::optional<Insert>& eq(std::size_t t) const { return track_at(t).mixer.curve_eq; }
  // The description's defaults, as a fresh slot lists them.
  static std::map<std::string, float> defaults(std::string_view id) {
    std::map<std::string, float> out;
    // The description is dereferenced unchecked, so `id` must name a registered plug-in. Being
    // keyed by parameter id, the map compares equal to a slot's parameters whatever order the
    // description lists them in.
    for (const auto& p : davud_dsp::plugin_info(id)->params) out[p.id] = p.default_value;
    return out;
  }
};

TEST_F(MixInstrument, RowsCarryTheirTexts) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"mix.instrument", "Set Instrument"},           {"mix.instrument_param", "Set Instrument Parameter"},
      {"mix.curve_eq", "Set Channel Curve EQ"},       {"mix.instrument_remove", "Remove Instrument"},
      {"mix.instrument_bypass", "Bypass Instrument"}, {"mix.instrument_move", "Move Instrument"}};
  const auto table = instrument::specs();
  // Stops here on a different size, because the loop uses one index for both lists. The order
  // counts too: row 3 must be the remove command for the check after the loop.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto info = table[i].info(engine);
    EXPECT_EQ(info.id, rows[i].first);
    EXPECT_EQ(info.label, rows[i].second);
    EXPECT_TRUE(info.menu.empty());
    EXPECT_TRUE(table[i].journaled && table[i].undoable && !table[i].view_only);
    // The test selects no track, so each row reports itself disabled.
    EXPECT_EQ(info.disabled_reason.value_or(""), "nothing is selected");
    const auto* found = davud_engine::cmd::find_command(rows[i].first);
    ASSERT_NE(found, nullptr);
    // The same function pointer shows that the catalogue's entry under this id runs the very code
    // of this table's row.
    EXPECT_EQ(found->run, table[i].run);
  }
  EXPECT_EQ(table[3].params, "{track?}: takes a MIDI track's instrument out");
}

TEST_F(MixInstrument, SetInstrumentMakesAFreshSlot) {
  EXPECT_EQ(run("mix.instrument", on(kM, {{"plugin", "drum_synth"}})),
            (Json{{"plugin", "drum_synth"}, {"track", track(kM).value}}));
  // Setting an instrument also turns the track's kind from Midi into Instrument.
  EXPECT_EQ(track_at(kM).kind, TrackKind::Instrument);
  ASSERT_TRUE(slot(kM));
  EXPECT_EQ(slot(kM)->plugin, "drum_synth");
  EXPECT_EQ(slot(kM)->params, defaults("drum_synth"));
  // A fixed count, because the comparison with the defaults follows the description and would not
  // notice a parameter added or dropped there.
  EXPECT_EQ(slot(kM)->params.size(), 11U);
  EXPECT_EQ(slot(kM)->preset, "<factory default>");
  // Replacing discards everything of the previous instrument.
  track_mut(kM).instrument->bypass = true;
  // Bypass and state are given values a fresh slot lacks, so that setting the same plug-in again
  // has something to discard. The empty `params` object then changes no default.
  track_mut(kM).instrument->state = "AAAA";
  run("mix.instrument", on(kM, {{"plugin", "drum_synth"}, {"params", Json::object()}}));
  EXPECT_EQ(*slot(kM), instrument::fresh_slot(*davud_dsp::plugin_info("drum_synth")));
}

TEST_F(MixInstrument, SetInstrumentClampsGivenParameters) {
  const auto& first = davud_dsp::plugin_info("subtractive_synth")->params.front();
  // Takes the parameter from the description instead of naming one; 1e9 is over its maximum, so
  // the slot stores the maximum and the call still succeeds.
  run("mix.instrument", on(kN, {{"plugin", "subtractive_synth"}, {"params", {{first.id, 1e9}}}}));
  EXPECT_EQ(slot(kN)->params.at(first.id), first.max);
}

// Hosted plug-ins are looked up in the same lists as inserts: an instrument a
// list describes is set with its parameters; a hosted effect is refused.
TEST_F(MixInstrument, HostedInstrumentsComeFromThePluginLists) {
  // Declared first, so that the fake lists are in place before a command looks a plug-in up.
  fake_hosts::Installed hosts;
  auto synth = fake_hosts::hosted_info("clap:org.example.synth");
  synth.is_instrument = true;
  hosts.clap->infos.emplace(synth.id, synth);
  auto vst3 = fake_hosts::hosted_info("vst3:00112233445566778899AABBCCDDEEFF");
  vst3.is_instrument = true;
  hosts.vst3->infos.emplace(vst3.id, vst3);
  const auto effect = fake_hosts::hosted_info("clap:org.example.drive");
  hosts.clap->infos.emplace(effect.id, effect);

  for (const auto* info : {&synth, &vst3}) {
    SCOPED_TRACE(info->id);
    // Both rounds use track M, so the second replaces the first one's instrument. The given 40 is
    // stored as 10, limited by the described parameter just as for a built-in instrument.
    EXPECT_EQ(run("mix.instrument", on(kM, {{"plugin", info->id}, {"params", {{"drive", 40}}}})),
              (Json{{"plugin", info->id}, {"track", track(kM).value}}));
    ASSERT_TRUE(slot(kM));
    EXPECT_EQ(slot(kM)->plugin, info->id);
    EXPECT_EQ(slot(kM)->params, (std::map<std::string, float>{{"drive", 10.0F}}));
  }
  // The effect is in the list, so the refusal is about its kind and not about an unknown plug-in.
  EXPECT_EQ(fail("mix.instrument", on(kN, {{"plugin", effect.id}})),
            bad("mix.instrument", "`clap:org.example.drive` is not an instrument"));
}

TEST_F(MixInstrument, SetInstrumentRefusals) {
  struct Case {
    std::size_t track;
    Json params;
    std::string message;
  };
  const std::string unknown_field =
      "unknown field `volume`: an instrument's parameters go in `params` ({id: value}), or one at a time in "
      "mix.instrument_param";
  // The order of the checks shows in the messages. A stray field is reported before the unknown
  // plug-in `nope`, a `plugin` that isn't text counts as absent, and of two unknown parameters
  // `aaa` is named although `zzz` was given first.
  const Case cases[] = {
      {kM, {{"plugin", "nope"}, {"volume", 1}}, unknown_field},
      {kM, Json::object(), "`plugin` required"},
      {kM, {{"plugin", 5}}, "`plugin` required"},
      {kM, {{"plugin", "compressor"}}, "`compressor` is not an instrument"},
      {kM, {{"plugin", "au:Synth"}}, "unknown plugin `au:Synth`"},
      {kM, {{"plugin", "vst3:0123"}}, "unknown plugin `vst3:0123`"},
      {kAudio, {{"plugin", "sampler"}}, "only MIDI tracks have an instrument"},
      {kAux, {{"plugin", "sampler"}}, "only MIDI tracks have an instrument"},
      {kM, {{"plugin", "drum_synth"}, {"params", nullptr}}, "`params` must be an object"},
      {kM, {{"plugin", "drum_synth"}, {"params", {{"zzz", 1}, {"aaa", 1}}}}, "`drum_synth` has no parameter `aaa`"},
      {kM,
       {{"plugin", "drum_synth"}, {"params", {{davud_dsp::plugin_info("drum_synth")->params[0].id, "3"}}}},
       fmt::format("`{}` must be a number", davud_dsp::plugin_info("drum_synth")->params[0].id)},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("mix.instrument", on(c.track, c.params)), bad("mix.instrument", c.message));
  // With M selected, parameters that are an array still find their track, and the call gets as far
  // as the missing `plugin`.
  edit_mut().selected_tracks = {track(kM)};
  EXPECT_EQ(fail("mix.instrument", Json::array()), bad("mix.instrument", "`plugin` required"));
  // Still Midi after all these refusals: a refused call must not leave the track half converted.
  EXPECT_EQ(track_at(kM).kind, TrackKind::Midi);
}

TEST_F(MixInstrument, InstrumentParam) {
  run("mix.instrument", on(kM, {{"plugin", "sampler"}}));
  const auto& param = davud_dsp::plugin_info("sampler")->params.front();
  // The answer carries the value as stored, after clamping, not the 1e9 that was sent.
  EXPECT_EQ(run("mix.instrument_param", on(kM, {{"param", param.id}, {"value", 1e9}})),
            (Json{{"param", param.id}, {"track", track(kM).value}, {"value", param.max}}));
  EXPECT_EQ(slot(kM)->params.at(param.id), param.max);
  struct Case {
    std::size_t track;
    Json params;
    std::string message;
  };
  const Case cases[] = {
      {kM, {{"value", 1}}, "`param` required"},
      {kM, {{"param", param.id}, {"value", "3"}}, "`value` must be a number"},
      {kM, {{"param", "nope"}, {"value", 1}}, "`sampler` has no parameter `nope`"},
      {kN, {{"param", param.id}, {"value", 1}}, "the track has no instrument"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("mix.instrument_param", on(c.track, c.params)), bad("mix.instrument_param", c.message));
  }
  // A slot holding a plug-in that isn't built in is refused as such, before the parameter name `x`
  // is looked at.
  track_mut(kN).instrument = Insert::create("vst3:ABCDEF");
  EXPECT_EQ(fail("mix.instrument_param", on(kN, {{"param", "x"}, {"value", 1}})),
            bad("mix.instrument_param", "`vst3:ABCDEF` is not a built-in instrument"));
}

TEST_F(MixInstrument, CurveEq) {
  struct Case {
    Json params;
    Json answer;  // without "track"
    std::optional<float> mid_gain;  // none: no slot after
  };
  // `on` false still makes a slot, switched off, while `reset` alone removes it. With both `reset`
  // and a parameter, the slot is there afterwards with 30 clamped to 24. Setting a parameter
  // without `on` answers with the equalizer on. hpf_slope goes in whole steps, 1.5 becoming 2,
  // while mid_q keeps 2.5.
  const Case cases[] = {
      {{{"on", false}}, {{"on", false}, {"param", nullptr}, {"set", true}, {"value", nullptr}}, 0.0F},
      {{{"reset", true}}, {{"on", false}, {"param", nullptr}, {"set", false}, {"value", nullptr}}, std::nullopt},
      {{{"reset", true}, {"param", "mid_gain"}, {"value", 30}},
       {{"on", true}, {"param", "mid_gain"}, {"set", true}, {"value", 24.0F}},
       24.0F},
      {{{"param", "hpf_slope"}, {"value", 1.5}}, {{"on", true}, {"param", "hpf_slope"}, {"set", true}, {"value", 2.0F}}, 0.0F},
      {{{"param", "mid_q"}, {"value", 2.5}, {"on", true}}, {{"on", true}, {"param", "mid_q"}, {"set", true}, {"value", 2.5F}}, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    reset(instrument_session());
    Json answer = c.answer;
    answer["track"] = track(kAudio).value;
    const Json got = run("mix.curve_eq", on(kAudio, c.params));
    // Compares content without regard to key order, since the expected answer gets its `track`
    // appended last; the order is checked on its own right after.
    EXPECT_EQ(nlohmann::json(got), nlohmann::json(answer));
    EXPECT_TRUE(keys_sorted(got));
    // Must hold before the slot is read: the case without a gain expects no slot and ends here.
    ASSERT_EQ(eq(kAudio).has_value(), c.mid_gain.has_value());
    if (!c.mid_gain) continue;
    EXPECT_EQ(eq(kAudio)->plugin, "eq_7band");
    // The slot holds the full set of parameters even when the call named one or none.
    EXPECT_EQ(eq(kAudio)->params.size(), 28U);
    EXPECT_EQ(eq(kAudio)->params.at("mid_gain"), *c.mid_gain);
  }
  // `reset` false, `on` null and a `param` that isn't text count as not given, so they get the
  // general message. `on` as a text is given but wrong and gets its own. Parameter names are
  // case-sensitive.
  const std::pair<Json, std::string> refusals[] = {
      {{{"reset", false}}, "give `param` and `value`, `on` or `reset`"},
      {{{"on", nullptr}}, "give `param` and `value`, `on` or `reset`"},
      {{{"param", 3}}, "give `param` and `value`, `on` or `reset`"},
      {{{"param", "mid_gain"}}, "`value` must be a number"},
      {{{"param", "MID_GAIN"}, {"value", 1}}, "the curve equalizer has no parameter `MID_GAIN`"},
      {{{"on", "yes"}}, "`on` must be true or false"},
  };
  for (const auto& [params, message] : refusals) EXPECT_EQ(fail("mix.curve_eq", on(kAudio, params)), bad("mix.curve_eq", message));
}

TEST_F(MixInstrument, BypassAndRemove) {
  EXPECT_EQ(fail("mix.instrument_bypass", on(kM)), bad("mix.instrument_bypass", "the track has no instrument"));
  EXPECT_EQ(fail("mix.instrument_remove", on(kM)), bad("mix.instrument_remove", "the track has no instrument"));
  run("mix.instrument", on(kM, {{"plugin", "deruro"}}));
  EXPECT_EQ(run("mix.instrument_bypass", on(kM, {{"value", "on"}}))["bypass"], true);  // a text toggles
  // Without a value the bypass flips. It went from false to true above, and back to false here;
  // the explicit false that follows keeps it false, where another flip would give true.
  EXPECT_EQ(run("mix.instrument_bypass", on(kM))["bypass"], false);
  EXPECT_EQ(run("mix.instrument_bypass", on(kM, {{"value", false}}))["bypass"], false);
  EXPECT_EQ(run("mix.instrument_remove", on(kM)), (Json{{"removed", "deruro"}, {"track", track(kM).value}}));
  EXPECT_FALSE(slot(kM));
  // Removing the instrument empties the slot but does not turn the track back into Midi.
  EXPECT_EQ(track_at(kM).kind, TrackKind::Instrument);
}

TEST_F(MixInstrument, MoveTradesOrCopies) {
  const Insert x = Insert::create("drum_synth");
  const Insert y = Insert::create("sampler");
  struct Case {
    bool copy;
    std::optional<Insert> at_n_before, m_after;
  };
  // Moving trades the two slots: M receives N's `y`, or ends up empty if N was. Copying leaves `x`
  // on M and overwrites `y`.
  const Case cases[] = {{false, y, y}, {false, std::nullopt, std::nullopt}, {true, y, x}};
  for (const Case& c : cases) {
    reset(instrument_session());
    track_mut(kM).instrument = x;
    track_mut(kN).instrument = c.at_n_before;
    // The target may be given by name, and the `track` in the answer is the target's id, not the
    // source's.
    EXPECT_EQ(run("mix.instrument_move", on(kM, {{"to_track", "N"}, {"copy", c.copy}})),
              (Json{{"copy", c.copy}, {"track", track(kN).value}}));
    EXPECT_EQ(slot(kN), x);
    EXPECT_EQ(slot(kM), c.m_after);
    EXPECT_EQ(track_at(kN).kind, TrackKind::Instrument);
  }
  reset(instrument_session());
  track_mut(kM).instrument = x;
  // Moving a track onto itself is answered before the other checks: it succeeds even on an audio
  // track without an instrument, and the answer has no `copy`.
  EXPECT_EQ(run("mix.instrument_move", on(kAudio, {{"to_track", track(kAudio).value}})), (Json{{"track", track(kAudio).value}}));
  EXPECT_EQ(fail("mix.instrument_move", on(kM)), bad("mix.instrument_move", "`to_track` required"));
  EXPECT_EQ(fail("mix.instrument_move", on(kM, {{"to_track", "A"}})),
            bad("mix.instrument_move", "an instrument goes only on a MIDI track"));
  // The target M holds an instrument here, but the source N has none, and that decides.
  EXPECT_EQ(fail("mix.instrument_move", on(kN, {{"to_track", "M"}})), bad("mix.instrument_move", "the track has no instrument"));
  EXPECT_EQ(fail("mix.instrument_move", on(kM, {{"to_track", true}})),
            bad("mix.instrument_move", "`track` must be a track id or name"));
}

}  // namespace mix_instrument_test
