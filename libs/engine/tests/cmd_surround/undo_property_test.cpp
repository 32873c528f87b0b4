// Undo and redo over long random surround work: a seeded script of 500
// commands that move channel and send panners, change the main output's
// layout and, now and then, add, move and take out sends, run through
// Engine::execute. No command fails inside its handler, a refusal changes
// nothing, the last session saved reopens equal, undoing everything gives
// back the first session and redoing everything the last.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/undo_script.h"
#include "davud/engine/cmd/command.h"
#include "surround_fixture.h"

namespace surround_undo_property_test {

using namespace surround_fixture;
using Rng = std::mt19937_64;

constexpr int kCommands = 500;

class Draw : public undo_script::Draws {
 public:
  using Draws::Draws;

  double plain(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
  double number(double low, double high) {
    if (between(0, 49) == 0) return coin() ? 1e40 : -1e40;  // past the float range
    return plain(low, high);
  }
  // A track by id, now and then by name or one that does not exist.
  Json track() {
    const std::int64_t pick = between(0, 9);
    if (pick == 0) return 999'999;
    const auto& t = session_.tracks[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(session_.tracks.size()) - 1))];
    return pick == 9 ? Json(t.name) : Json(t.id.value);
  }
  // Mostly a slot of the first four, now and then a letter or something unreadable.
  Json slot() {
    const std::int64_t pick = between(0, 9);
    if (pick < 7) return between(0, 3);
    if (pick == 7) return std::string(1, static_cast<char>('a' + between(0, 3)));
    return pick == 8 ? Json(12) : Json("k");
  }
  // Some of the panner's fields, in and out of their ranges, or a clear.
  Json panner(Json j) {
    if (between(0, 7) == 0) {
      j["clear"] = true;
      return j;
    }
    const std::pair<const char*, std::pair<double, double>> fields[] = {
        {"x", {-1.5, 1.5}},          {"y", {-1.5, 1.5}},         {"z", {-0.5, 1.5}},
        {"divergence", {-0.5, 1.5}}, {"center", {-10.0, 120.0}}, {"lfe_db", {-200.0, 20.0}}};
    for (const auto& [key, range] : fields) {
      if (coin()) j[key] = number(range.first, range.second);
    }
    return j;
  }
};

using Maker = std::function<Json(Draw&)>;

const std::map<std::string, Maker>& makers() {
  static const char* const kFormats[] = {"stereo", "LCR", "Quad", "5.1", "7.1", "7.1.4", "9.1.6", "Mono", "9.1.6.4"};
  static const char* const kBuses[] = {"Verb", "Stems", "Nowhere"};
  static const std::map<std::string, Maker> table = {
      {"mix.surround_pan", [](Draw& d) { return d.panner(Json{{"tracks", d.tracks()}}); }},
      {"mix.send_surround_pan", [](Draw& d) { return d.panner(Json{{"track", d.track()}, {"slot", d.slot()}}); }},
      {"setup.main_format",
       [](Draw& d) { return Json{{"format", kFormats[d.between(0, static_cast<std::int64_t>(std::size(kFormats)) - 1)]}}; }},
      {"mix.send",
       [](Draw& d) {
         return Json{{"track", d.track()}, {"slot", d.slot()}, {"bus", kBuses[d.between(0, 2)]}, {"level_db", -6}};
       }},
      {"mix.send_remove", [](Draw& d) { return Json{{"track", d.track()}, {"slot", d.slot()}}; }},
      {"mix.send_move",
       [](Draw& d) { return Json{{"track", d.track()}, {"from", d.slot()}, {"to", d.slot()}, {"copy", d.coin()}}; }},
      {"mix.pan", [](Draw& d) { return Json{{"tracks", d.tracks()}, {"pan", d.plain(-1, 1)}}; }},
  };
  return table;
}

// Stereo tracks A and B, a mono track M, a 5.1 track S, a VCA and a master;
// buses Verb and Stems; A sends to Verb in slot 0 and B to Stems in slot 2,
// B's send with a panner of its own.
Session surround_project() {
  Session session = tracks_abc();
  session.tracks.mut(2).name = "S";
  session.tracks.mut(2).format = ChannelFormat::from_id("5.1").value();
  session.add_track(TrackKind::Audio, ChannelFormat::mono(), "M");
  session.add_track(TrackKind::Vca, ChannelFormat::mono(), "VCA");
  session.add_track(TrackKind::Master, ChannelFormat::stereo(), "Master");
  const BusId verb = session.add_bus("Verb", ChannelFormat::stereo());
  const BusId stems = session.add_bus("Stems", ChannelFormat::from_id("5.1").value());
  const std::pair<std::size_t, std::pair<std::size_t, BusId>> sends[] = {{0, {0, verb}}, {1, {2, stems}}};
  for (const auto& [track, target] : sends) {
    SendSlot send;
    send.target.target = davud_model::mixer::Route::Bus{target.second};
    session.tracks.mut(track).mixer.sends[target.first] = send;
  }
  session.tracks.mut(1).mixer.sends[2]->surround = pan_of(0.5F, 0.0F);
  session.tracks.mut(1).mixer.sends[2]->follow_main_pan = false;
  session.edit.selected_tracks = {session.tracks[0].id};
  return session;
}

class SurroundUndoProperty : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SurroundUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  Rng rng(GetParam());
  Engine engine(surround_project());
  undo_script::expect_script_undoes_and_reopens(engine, rng, makers(), kCommands,
                                                [&] { return Draw(rng, engine.session()); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, SurroundUndoProperty, ::testing::Values(1U, 2U, 3U));

}  // namespace surround_undo_property_test
