// Importing the tracks of another project through Engine::execute: what
// comes along, fresh ids, buses, groups, missing media, rate scaling and the
// refusals that leave the session untouched.

#include <cstdint>
#include <string>
#include <vector>

#include "../cmd_file/clip_groups_fixture.h"
#include "davud/engine/io/session_open.h"

namespace session_data_import_test {

using namespace clip_groups_test;
using davud_model::BusId;
using davud_model::clip::AudioContent;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;

// Imports tracks from a second project on disk and checks what arrives in the engine's session.
// `SetUp` gives the receiving session a master track, a bus and a group that collide with those of
// the other project; `other_project` builds that project, writes its audio and saves it. It also
// returns the session, so a test can alter it, but the file has to be written again before
// `import` sees the change. Fresh ids are predicted from `next_id`, which must therefore be read
// before the import runs.
constexpr SourceId kLoop{50};     // a file that exists
constexpr SourceId kGone{51};     // a file that does not
constexpr SourceId kSample{52};   // the instrument's sample, the same file as kLoop
constexpr SourceId kUnlisted{53}; // used by a clip, listed nowhere

class SessionDataImport : public ClipGroupTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the lines below add to the session it prepares.
    ClipGroupTest::SetUp();
    engine.session_mut().add_track(TrackKind::Master, ChannelFormat::stereo(), "Master");
    engine.session_mut().add_bus("fx", ChannelFormat::stereo());
    davud_model::markers::Group band;
    band.id = engine.session_mut().alloc();
    band.name = "Band";
    band.letter = std::string(1, 'a');
    engine.session_mut().groups.push_back(band);
  }

  // The other project, saved at other/other.kelx at `rate`, its audio in "Audio Files".
  Session other_project(std::uint32_t rate = kRate) {
    // One second of audio, so the file has as many frames as the rate and matches the source
    // lengths given below.
    sox_wav("other/Audio Files/loop.wav", static_cast<int>(rate), 1.0);
    Session other = Session::create("Other", rate);
    // Ids handed out by this session start at 1000, clear of the small ones written by hand for
    // sources, clips and groups.
    other.next_id = 1000;
    const BusId fx = other.add_bus("FX", ChannelFormat::stereo());
    other.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Drums");
    other.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Bass");
    other.add_track(TrackKind::Instrument, ChannelFormat::stereo(), "Keys");
    other.add_track(TrackKind::Master, ChannelFormat::stereo(), "Master");
    edit_fixture::add_source(other, kLoop, "loop", 1, rate);
    edit_fixture::add_source(other, kGone, "gone", 1, rate);
    edit_fixture::add_source(other, kSample, "sample", 1, rate);
    // The paths are relative to the project file. The indices follow the order in which the
    // sources were added: loop, gone, sample.
    other.sources[0].path = "Audio Files/loop.wav";
    other.sources[1].path = "Audio Files/gone.wav";
    other.sources[2].path = "Audio Files/loop.wav";
    // Starts at one second and lasts half a second; the second take starts at two seconds.
    Clip first = Clip::audio(ClipId{10}, "Take 1", kLoop, 0, rate, rate / 2);
    // The naming scheme, group and loop ids are small known values, which lets the test tell that
    // the import replaced them.
    first.auto_name = 7;
    first.group = 4;
    first.loop_id = 5;
    Clip second = Clip::audio(ClipId{11}, "Take 2", kLoop, 0, 2 * rate, rate / 2);
    second.group = 4;
    edit_fixture::put_clip(other, 0, first);
    edit_fixture::put_clip(other, 0, second);
    edit_fixture::put_clip(other, 0, Clip::audio(ClipId{12}, "gone", kGone, 0, 3 * rate, 100));
    // The clip names a source that the project does not list, so nothing can be mapped for it.
    edit_fixture::put_clip(other, 1, Clip::audio(ClipId{13}, "lost", kUnlisted, 0, 0, 100));
    other.auto_names[7] = davud_model::session::AutoName{"Take ", 3, 0, "", 77};
    auto& bass = other.tracks.mut(1).mixer;
    bass.sends[0] = davud_model::mixer::SendSlot{Route{Route::Bus{fx}}};
    // No bus in the project has this id, so the route points nowhere even before the import.
    bass.output = Route{Route::Bus{BusId{4242}}};
    other.tracks.mut(2).instrument->sample = kSample;
    bass.inserts[0] = davud_model::mixer::Insert::create("compressor");
    // This key is Drums, which is imported together with Bass. The gate below is keyed from the
    // master track, which stays behind.
    bass.inserts[0]->key = other.tracks[0].id;
    bass.inserts[1] = davud_model::mixer::Insert::create("gate");
    bass.inserts[1]->key = other.tracks[3].id;
    davud_model::markers::Group band;
    band.id = 20;
    band.name = "Band";
    band.letter = std::string(1, 'a');
    band.members = {other.tracks[0].id, other.tracks[1].id};
    // Copies the band and then replaces id, name and members. Its only member is the master track,
    // so none of its members can come along.
    davud_model::markers::Group mains = band;
    mains.id = 21;
    mains.name = "Mains";
    mains.members = {other.tracks[3].id};
    other.groups = {band, mains};
    // Saved last, so that the file holds everything set above.
    spit(dir / "other/other.kelx", *other.to_json());
    return other;
  }

  // Adds the path to the given parameters, which must therefore be an object or empty.
  Json import(Json params) {
    params["path"] = at("other/other.kelx");
    return run("file.import_session_data", params);
  }
  // Dereferences the lookup directly, so the track must exist by the time of the call.
  const davud_model::track::Track& named(std::string_view name) const { return *engine.session().track_by_name(name); }
};

TEST_F(SessionDataImport, BringsTheTracksWithTheirMediaBusesAndGroupsUnderFreshIds) {
  other_project();
  // The import numbers what it creates from here: sources at `first` to `first + 2`, tracks at
  // `first + 3` to `first + 5`, clips from `first + 6` on.
  const std::uint64_t first = engine.session().next_id;
  const std::size_t buses = engine.session().busses.size();
  const Json result = import(Json::object());

  const Session& s = engine.session();
  EXPECT_EQ(result["groups"], 1);
  // The loop and the sample share one file but remain two sources; with the missing one that makes
  // three.
  EXPECT_EQ(result["sources"], 3) << "a source whose file is gone still counts";
  EXPECT_EQ(result["missing"], Json::array({at("other/Audio Files/gone.wav")}));
  // Ids: three sources from `first`, then the three tracks.
  EXPECT_EQ(result["tracks"], Json::array({first + 3, first + 4, first + 5}));
  // The imported tracks become the track selection, replacing what was selected before.
  EXPECT_EQ(s.edit.selected_tracks, (std::vector<TrackId>{TrackId{first + 3}, TrackId{first + 4}, TrackId{first + 5}}));
  std::vector<std::string> names;
  for (const auto& t : s.tracks) names.push_back(t.name);
  // The imported tracks are placed before the session's master, and the other project's master is
  // left behind.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "Drums", "Bass", "Keys", "Master 1"}));

  // Sources: decoded again and unsaved when found, offline when not.
  const auto* loop = s.source(SourceId{first});
  // The lines after this one read through the pointer, so a missing source has to end the test
  // here.
  ASSERT_NE(loop, nullptr);
  EXPECT_TRUE(loop->unsaved);
  EXPECT_EQ(loop->path, at("other/Audio Files/loop.wav"));
  EXPECT_TRUE(s.pool.contains(SourceId{first}));
  // A source whose file is gone keeps its entry, but it has no decoded audio in the pool and
  // nothing waiting to be saved.
  EXPECT_FALSE(s.source(SourceId{first + 1})->unsaved);
  EXPECT_FALSE(s.pool.contains(SourceId{first + 1}));
  EXPECT_EQ(named("Keys").instrument->sample, SourceId{first + 2});

  // Clips: fresh ids, mapped sources, one new naming scheme, fresh clip group and loop ids.
  const auto& drums = named("Drums").clips();
  ASSERT_EQ(drums.size(), 3U);
  // Both takes used the same old source and must share the new one.
  EXPECT_EQ(drums[0].audio_source(), SourceId{first});
  EXPECT_EQ(drums[1].audio_source(), SourceId{first});
  EXPECT_EQ(drums[2].audio_source(), SourceId{first + 1});
  EXPECT_EQ(drums[0].start, kRate) << "positions stay when the rates agree";
  ASSERT_TRUE(drums[0].auto_name.has_value());
  // `at` throws if the clip refers to a scheme that was not brought along, so this also checks
  // that the reference holds.
  const auto& scheme = s.auto_names.at(*drums[0].auto_name);
  EXPECT_EQ(scheme.name, "Take ");
  EXPECT_EQ(scheme.number, 3U);
  // The name and the running number are carried over, while the scheme's own id 77 is replaced.
  EXPECT_NE(scheme.id, 77U);
  ASSERT_TRUE(drums[0].group.has_value());
  EXPECT_NE(*drums[0].group, 4U);
  EXPECT_EQ(drums[1].group, drums[0].group) << "clips grouped together stay together";
  ASSERT_TRUE(drums[0].loop_id.has_value());
  EXPECT_NE(*drums[0].loop_id, 5U);
  // Only a lower bound, so the test does not depend on the order in which clip, group, loop and
  // scheme ids are handed out.
  EXPECT_GE(drums[0].id.value, first + 6);
  EXPECT_EQ(named("Bass").clips()[0].audio_source(), SourceId{0}) << "an unlisted source names no source here";

  // Buses: the send finds "fx" whatever its case; a bus the other project lacks is dropped.
  EXPECT_EQ(s.busses.size(), buses);
  // "FX" is matched to the session's own "fx", so the send is pointed at the existing bus and no
  // second one is added.
  EXPECT_EQ(named("Bass").mixer.sends[0]->target, (Route{Route::Bus{s.bus_by_name("fx")->id}}));
  // The unknown bus leaves the output with no route at all.
  EXPECT_EQ(named("Bass").mixer.output, Route{Route::None{}});

  // Side-chains: onto the imported track, or none when their track stayed behind.
  EXPECT_EQ(named("Bass").mixer.inserts[0]->key, named("Drums").id);
  // Its key was the other project's master, which was not imported.
  EXPECT_FALSE(named("Bass").mixer.inserts[1]->key.has_value());

  // Groups: only one whose members came along, renamed and lettered apart.
  ASSERT_EQ(s.groups.size(), 2U);
  // Name and letter are both taken by the session's own group, so "Band" becomes "Band 2" and the
  // letter "a" becomes "b".
  EXPECT_EQ(s.groups[1].name, "Band 2");
  EXPECT_EQ(s.groups[1].letter, "b");
  EXPECT_EQ(s.groups[1].members, (std::vector<TrackId>{named("Drums").id, named("Bass").id}));

  // One undo takes back the whole import, sources included, and leaves A, B, C and the master.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.session().tracks.size(), 4U);
  EXPECT_TRUE(engine.session().sources.empty());
}

TEST_F(SessionDataImport, NamedTracksAreFoundInAnyCaseAndASecondImportStaysApart) {
  other_project();
  // The entry 5 is not text and is skipped, while "bass" and "BASS" are the same track.
  const Json once = import({{"tracks", {"bass", 5, "BASS"}}});
  EXPECT_EQ(once["tracks"].size(), 1U) << "a track named twice comes along once";
  EXPECT_EQ(once["sources"], 0) << "its only clip uses an unlisted source";
  const Json twice = import({{"tracks", {"Drums", "Drums"}}});
  // Importing the same track again creates a new track with its own source, even though both come
  // from the same file.
  const Json again = import({{"tracks", {"Drums"}}});
  EXPECT_NE(twice["tracks"][0], again["tracks"][0]);
  EXPECT_NE(named("Drums").clips()[0].audio_source(),
            engine.session().track(TrackId{again["tracks"][0].get<std::uint64_t>()})->clips()[0].audio_source());
  // The name is already taken by the previous import, so the second copy must get another one.
  EXPECT_NE(engine.session().track(TrackId{again["tracks"][0].get<std::uint64_t>()})->name, "Drums");
}

TEST_F(SessionDataImport, PositionsFollowTheRateOfThisProject) {
  Session other = other_project(44'100);
  // An automation point at one second, which has to stay at one second after the change of rate.
  other.tracks.mut(0).lane_mut(davud_model::automation::AutoParam{}).points = {{44'100, 1.0F, 0.0F}};
  auto& retimed = other.tracks.mut(0).clipsets[0].clips.mut(1);
  // The map spans one second of the loop, with one point at half a second that maps to a quarter
  // of a second.
  retimed.retime = davud_model::retime::Retime{kLoop, 0, 44'100, kLoop, 0, 44'100, {{1, 22'050, 11'025, false}}, 2, false};
  // `other_project` saved the file before these changes, so it has to be written again.
  spit(dir / "other/other.kelx", *other.to_json());
  import({{"tracks", {"Drums"}}});
  const auto& drums = named("Drums");
  // Positions scale by 48,000 / 44,100: a start of 44,100 becomes 48,000 and a length of 22,050
  // becomes 24,000.
  EXPECT_EQ(drums.clips()[0].start, 48'000);
  EXPECT_EQ(drums.clips()[0].length, 24'000);
  EXPECT_EQ(drums.automation[0].points[0].at, 48'000);
  const auto* map = drums.clips()[1].time_map();
  ASSERT_NE(map, nullptr) << "the retimed clip still plays the audio its map was made for";
  EXPECT_EQ(map->to, 48'000);
  EXPECT_EQ(map->len, 48'000);
  // Both positions of the point are scaled, 22,050 to 24,000 and 11,025 to 12,000. Its first field
  // is no position and stays 1.
  EXPECT_EQ(map->points, (std::vector<davud_model::retime::TimePoint>{{1, 24'000, 12'000, false}}));
  // The audio is resampled too; otherwise the scaled clips and map would run past the end of its
  // 44,100 frames.
  EXPECT_EQ(engine.session().source(*drums.clips()[0].audio_source())->frames, 48'000U);
}

TEST_F(SessionDataImport, AudioPastTheLoadLimitIsMissingAndNotDecoded) {
  Session other = other_project();
  // 40,000 frames at 1 Hz would become 1.92e9 samples at 48 kHz.
  std::string wav = "RIFF";
  // WAV stores its numbers with the low byte first, so the bytes are appended one by one, whatever
  // the byte order of the machine.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) { wav.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); };
  // The RIFF size counts everything after this field: 36 bytes of headers and 160,000 bytes of
  // samples.
  u32(36 + 160'000);
  wav += "WAVEfmt ";
  u32(16);
  // The format fields in order: floating-point samples, one channel, 1 Hz, 4 bytes a second, 4
  // bytes a frame, 32 bits a sample. With 160,000 bytes of data that makes the 40,000 frames.
  u16(3);
  u16(1);
  u32(1);
  u32(4);
  u16(4);
  u16(32);
  wav += "data";
  u32(160'000);
  wav.append(160'000, '\0');
  spit(dir / "other/Audio Files/slow.wav", wav);
  other.sources[0].path = "Audio Files/slow.wav";
  spit(dir / "other/other.kelx", *other.to_json());

  davud_engine::io::session::DecodeCache memo;
  // Decodes the file directly first, because the import result lists only the path and not the
  // reason.
  const auto outcome = davud_engine::io::session::decode_file(memo, dir / "other/Audio Files/slow.wav", kRate);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), at("other/Audio Files/slow.wav") + ": too large to load");

  const Json result = import({{"tracks", {"Drums"}}});
  // Missing files are listed in the order of the sources. The sample is not among them because
  // only Drums is imported.
  EXPECT_EQ(result["missing"], Json::array({at("other/Audio Files/slow.wav"), at("other/Audio Files/gone.wav")}));
  // Neither file left audio in the pool, so the oversized one was not kept in part either.
  EXPECT_TRUE(engine.session().pool.entries().empty());
}

TEST_F(SessionDataImport, MoviesComeAlongUnopenedAndAnUnresolvablePathLeavesThemOffline) {
  Session other = other_project();
  // One path is relative to the other project and one is absolute. The movies get the ids 60 and
  // 61, and their clips 70 and 71.
  for (const auto& [id, path] : {std::pair<std::uint64_t, std::string>{60, "Video Files/film.mov"},
                                 std::pair<std::uint64_t, std::string>{61, "/dev/film.mov"}}) {
    davud_model::source::VideoSource movie;
    movie.id = id;
    movie.name = "film";
    movie.path = path;
    other.videos.push_back(movie);
    edit_fixture::put_clip(other, 0, Clip::video(ClipId{id + 10}, "film", SourceId{id}, 0, 9 * kRate, 100));
  }
  spit(dir / "other/other.kelx", *other.to_json());
  const std::uint64_t first = engine.session().next_id;
  const Json result = import({{"tracks", {"Drums"}}});

  const Session& s = engine.session();
  ASSERT_EQ(s.videos.size(), 2U);
  // Ids: two sources (loop, gone), then the movies in ascending old id.
  EXPECT_EQ(s.videos[0].id, first + 2);
  // The relative path is resolved against the folder of the other project, not that of the
  // receiving one.
  EXPECT_EQ(s.videos[0].path, at("other/Video Files/film.mov"));
  EXPECT_FALSE(s.videos[0].offline.has_value()) << "movies are not opened here";
  EXPECT_EQ(s.videos[1].id, first + 3);
  EXPECT_EQ(s.videos[1].path, "/dev/film.mov");
  ASSERT_TRUE(s.videos[1].offline.has_value());
  // For a movie that cannot be resolved, the entry joins the path and the reason stored in
  // `offline`. It comes last, after the missing audio.
  EXPECT_EQ(result["missing"].back(), "/dev/film.mov: " + *s.videos[1].offline);
  std::vector<std::uint64_t> played;
  for (const auto& clip : named("Drums").clips()) {
    // Drums also holds audio clips, so only clips with video content are collected.
    if (const auto* video = std::get_if<davud_model::clip::VideoContent>(&clip.content)) played.push_back(video->source.value);
  }
  EXPECT_EQ(played, (std::vector<std::uint64_t>{first + 2, first + 3}));
}

TEST_F(SessionDataImport, RefusalsLeaveTheSessionAsItWas) {
  other_project();
  // The byte E9 opens a longer UTF-8 sequence, but the "t" after it cannot continue one, so the
  // text is not valid UTF-8.
  spit(dir / "latin1.kelx", "\xE9t\xE9");
  spit(dir / "broken.kelx", "{\"name\": ");
  // A master track is not imported, so a project with nothing else has nothing to offer.
  Session masters = Session::create("Only master", kRate);
  masters.add_track(TrackKind::Master, ChannelFormat::stereo(), "Master");
  spit(dir / "masters.kelx", *masters.to_json());
  const std::string other = at("other/other.kelx");
  struct Case {
    Json params;
    std::string shown;  // the whole text, or its start when it ends in "..."
  };
  // A path of blanks counts as missing. One unknown name refuses the whole import even though
  // Drums exists, and an empty track list means no tracks, while leaving the list out means all
  // that can be imported.
  const Case cases[] = {
      {Json::object(), bad("file.import_session_data", "`path` required")},
      {{{"path", " \t"}}, bad("file.import_session_data", "`path` required")},
      {{{"path", 3}}, bad("file.import_session_data", "`path` required")},
      {{{"path", at("none.kelx")}}, at("none.kelx") + ": ..."},
      {{{"path", dir.string()}}, dir.string() + ": not a regular file"},
      {{{"path", at("latin1.kelx")}}, at("latin1.kelx") + ": invalid utf-8..."},
      {{{"path", at("broken.kelx")}}, at("broken.kelx") + ": ..."},
      {{{"path", other}, {"tracks", {"Drums", "Horns"}}},
       bad("file.import_session_data", "`" + other + "` has no track named `Horns`")},
      {{{"path", other}, {"tracks", Json::array()}}, bad("file.import_session_data", "nothing to import")},
      {{{"path", at("masters.kelx")}}, bad("file.import_session_data", "nothing to import")},
  };
  for (const Case& c : cases) {
    const std::string shown = fail("file.import_session_data", c.params);
    if (c.shown.ends_with("...")) {
      // Cuts off the three dots and tests for a prefix: `rfind` with position 0 can only match at
      // the start. The rest of these messages is not compared.
      EXPECT_EQ(shown.rfind(c.shown.substr(0, c.shown.size() - 3), 0), 0U) << shown;
    } else {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

}  // namespace session_data_import_test
