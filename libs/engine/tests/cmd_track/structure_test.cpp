// Duplicating, splitting into mono, changing the channel format and deleting
// tracks, through Engine::execute. The mono split's audio is judged by sox.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../audio-io/tests/tools.h"
#include "davud/audio-io/decode.h"
#include "davud/engine/cmd/track/structure.h"
#include "davud/json/value_codec.h"
#include "davud/model/insert.h"
#include "davud/model/send.h"
#include "track_fixture.h"

namespace structure_test {

using namespace track_fixture;
using davud_model::mixer::Route;
namespace tools = davud_audio_io::test_tools;

// Changes the structure of a small session through commands and checks what the tracks, clips,
// sources, busses and routes look like afterwards. Helpers look tracks up by name, because
// duplicating, splitting and deleting shift positions. The split tests compare the resulting audio
// with a second tool's output and check which sources are shared. The delete tests derive from
// this fixture and begin with nested folders, whose busses must be replaced in the routes of the
// tracks that used them. A reference taken from a helper is meant for use before the next command,
// which may rearrange the tracks.
class CmdTrackStructure : public TrackTest {
 protected:
  Json tracks_named(const std::vector<std::string>& track_names) const {
    Json list = Json::array();
    for (const auto& name : track_names) list.push_back(id_of(name).value);
    return {{"tracks", list}};
  }
  std::vector<std::uint64_t> clip_ids(const std::string& name) const {
    std::vector<std::uint64_t> out;
    for (const auto& version : named(name).clipsets) {
      for (const auto& c : version.clips) out.push_back(c.id.value);
    }
    return out;
  }
  davud_model::mixer::Mixer& mixer(const std::string& name) {
    return track_mut(*engine.session().track_index(id_of(name))).mixer;
  }
};

TEST_F(CmdTrackStructure, DuplicateSitsBelowItsSourceWithNewClipIds) {
  // Names of copies are formed from the source's name, so a name of its own makes the expected
  // texts easy to tell from the other tracks.
  track_mut(1).name = "Vocal";
  add_clip(1, 0, 100);
  add_clip(1, 200, 100);
  // A second version without clips shows that versions are copied as such and not just the clips
  // in the current one.
  track_mut(1).clipsets.push_back(davud_model::track::Clipset::create("Vocal.02"));
  track_mut(1).mixer.volume_db = -6.0F;
  // A is selected but not listed. The listed tracks win, and the copies replace the selection.
  select({0}, 0, 0);
  const Json result = run("track.duplicate", tracks_named({"Vocal", "C"}));
  // Each copy is placed below its own source, not behind the last listed track.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Vocal", "Vocal.dup", "C", "C.dup"}));
  EXPECT_EQ(ids(result), (std::vector<std::uint64_t>{id_of("Vocal.dup").value, id_of("C.dup").value}));
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{id_of("Vocal.dup"), id_of("C.dup")}));
  const auto& copy = named("Vocal.dup");
  EXPECT_EQ(copy.mixer.volume_db, -6.0F);
  ASSERT_EQ(copy.clipsets.size(), 2U);
  EXPECT_EQ(copy.clipsets[1].name, "Vocal.02");
  const auto old_ids = clip_ids("Vocal");
  const auto new_ids = clip_ids("Vocal.dup");
  ASSERT_EQ(new_ids.size(), 2U);
  // Two properties are checked: no new id occurs in the source, and none occurs twice among the
  // copies. Clips are looked up by id elsewhere, so a repeated one would be ambiguous.
  for (const auto id : new_ids) {
    EXPECT_EQ(std::count(old_ids.begin(), old_ids.end(), id), 0);
    EXPECT_EQ(std::count(new_ids.begin(), new_ids.end(), id), 1);
  }
  // The first copy already holds the plain name, so this one is numbered. It goes directly below
  // the source and therefore above the older copy.
  run("track.duplicate", {{"track", "Vocal"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Vocal", "Vocal.dup 1", "Vocal.dup", "C", "C.dup"}));
}

TEST_F(CmdTrackStructure, DuplicateOptionsLeaveOutParts) {
  // One item is put into each part that can be left out, so that its absence from the copy means
  // something.
  add_clip(0, 0, 100);
  set_lane(0, AutoParam::volume(), {{0, -3.0F}});
  track_mut(0).mixer.inserts[2] = davud_model::mixer::Insert::create("eq_7band");
  davud_model::mixer::SendSlot send;
  send.target = Route{Route::Main{}};
  track_mut(0).mixer.sends[0] = send;
  run("track.duplicate", {{"track", "A"}, {"clipsets", false}, {"automation", false}, {"inserts", false}, {"sends", false}});
  const auto& copy = named("A.dup");
  // Even without the source's versions the copy has one, empty and named like the first version of
  // the source.
  ASSERT_EQ(copy.clipsets.size(), 1U);
  EXPECT_EQ(copy.clipsets[0].name, named("A").clipsets[0].name);
  EXPECT_TRUE(copy.clipsets[0].clips.empty());
  EXPECT_TRUE(copy.automation.empty());
  EXPECT_FALSE(copy.mixer.inserts[2].has_value());
  EXPECT_FALSE(copy.mixer.sends[0].has_value());
  run("track.duplicate", {{"track", "A"}, {"clipsets", "no"}});
  EXPECT_EQ(named("A.dup 1").clipsets[0].clips.size(), 1U) << "only JSON false leaves a part out";
  EXPECT_TRUE(named("A.dup 1").mixer.inserts[2].has_value());
}

// A stereo float WAV made by sox: 440 Hz left, 660 Hz right.
struct SoxStereo {
  // Must be declared before it is used: members are initialised before the constructor body, which
  // builds the sox command from this path.
  std::string path = tools::tmp_path("split_stereo.wav");
  // Stays empty when decoding fails, which the channel count check in the test then catches.
  davud_audio_io::AudioBuffer audio;

  SoxStereo() {
    // A quarter of a second at 48000 Hz is 12,000 frames. Error output is joined to the normal
    // output so that the message of a failed run shows up in the test log.
    const auto made = tools::run("sox -n -r 48000 -b 32 -e floating-point -c 2 '" + path +
                                 "' synth 0.25 sine 440 sine 660 vol 0.5 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
    auto decoded = davud_audio_io::decode(tools::read_file(path), std::string_view("wav"));
    EXPECT_TRUE(decoded.has_value());
    // Expectations do not end the constructor, and the asserting forms cannot be used in one, so
    // the value is tested again before it is taken.
    if (decoded) audio = std::move(decoded->second);
  }
  // The channel as sox takes it out with `remix n`.
  std::vector<float> remix(int channel) const {
    // Channels count from 1 here. Error output is not joined this time, since the samples
    // themselves arrive on standard output and any text would be read as audio.
    const auto raw = tools::run("sox '" + path + "' -t f32 -e floating-point - remix " + std::to_string(channel));
    // The output is raw 32-bit floats without a header, so its size in bytes divided by four is
    // the number of samples.
    std::vector<float> out(raw.out.size() / sizeof(float));
    // Copying the bytes avoids reading floats through a character pointer, which the language does
    // not allow.
    std::memcpy(out.data(), raw.out.data(), out.size() * sizeof(float));
    return out;
  }
};

TEST_F(CmdTrackStructure, SplitStereoChannelsEqualSoxRemix) {
  DAVUD_REQUIRE_TOOL("sox");
  const SoxStereo sox;
  ASSERT_EQ(sox.audio.channels.size(), 2U);
  // The source has to be known in two places: the session's list describes it, and the pool holds
  // the decoded audio that the split reads.
  edit_fixture::add_source(engine.session_mut(), kSource, "take", 2, sox.audio.frames());
  engine.session_mut().pool.insert(kSource, std::make_shared<const davud_model::source::SourceAudio>(sox.audio));
  track_mut(0).name = "Gtr";
  // The clip uses 1,000 of the 12,000 frames. The comparison at the end is with the whole channel,
  // so the split has to convert the full source and not just the part the clip plays.
  const ClipId take = add_clip(0, 0, 1000);
  clip_mut(take).name = "Take";
  const Json result = run("track.split_into_mono", {{"track", "Gtr"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Gtr", "Gtr.L", "Gtr.R", "B", "C"}));
  EXPECT_EQ(ids(result), (std::vector<std::uint64_t>{id_of("Gtr.L").value, id_of("Gtr.R").value}));
  // The stereo track and its clip remain, inactive, above the two mono tracks.
  EXPECT_TRUE(named("Gtr").inactive);
  EXPECT_EQ(named("Gtr").clips().size(), 1U);
  const std::pair<const char*, float> sides[] = {{"Gtr.L", -1.0F}, {"Gtr.R", 1.0F}};
  for (int c = 0; c < 2; ++c) {
    const auto& t = named(sides[c].first);
    EXPECT_EQ(t.format, ChannelFormat::mono());
    EXPECT_EQ(t.mixer.pan, std::vector<float>{sides[c].second});
    ASSERT_EQ(t.clips().size(), 1U);
    const auto& clip = t.clips()[0];
    EXPECT_EQ(clip.name, std::string("Take.") + (c == 0 ? "L" : "R"));
    const auto source = *clip.audio_source();
    // Sources are named by the file stem of the name they are added under.
    EXPECT_EQ(engine.session().source(source)->name, std::string("take.") + (c == 0 ? "L" : "R"));
    const auto decoded = engine.session().pool.get(source);
    ASSERT_TRUE(decoded != nullptr);
    ASSERT_EQ(decoded->channels().size(), 1U);
    // Compared for exact equality, which holds because splitting a channel out involves no
    // arithmetic on the samples. The index is zero-based here and one-based in sox, hence c + 1.
    EXPECT_EQ(decoded->copy().channels[0], sox.remix(c + 1)) << sides[c].first;
  }
}

TEST_F(CmdTrackStructure, SplitSharesChannelsAndKeepsMonoSources) {
  edit_fixture::add_source(engine.session_mut(), kSource, "take", 2, 100);
  // The value gives away both frame and channel: frame 5 is 5 on the left and 1005 on the right.
  load_audio([](std::int64_t f, std::size_t c) { return static_cast<float>(f) + 1000.0F * static_cast<float>(c); });
  add_source(SourceId{901}, 100, true);
  add_clip(0, 0, 50);
  add_clip(1, 0, 50);
  add_clip(1, 60, 20, SourceId{901});
  // Counted after the setup, so the difference is what the split adds: one left and one right
  // source, although clips on both tracks play the same stereo source.
  const auto sources = engine.session().sources.size();
  run("track.split_into_mono", {{"tracks", {"A", "B"}}});
  EXPECT_EQ(engine.session().sources.size(), sources + 2) << "each channel of the shared source once";
  EXPECT_EQ(named("A.L").clips()[0].audio_source(), named("B.L").clips()[0].audio_source());
  EXPECT_EQ(named("B.R").clips()[1].audio_source(), SourceId{901}) << "a mono source is kept";
}

TEST_F(CmdTrackStructure, SplitSurroundNumbersAndCentresChannels) {
  run("track.change_width", {{"track", "A"}, {"format", "5.1"}});
  // The track holds no clips and is split all the same. Above two channels the new tracks are
  // numbered from 1 and panned to the centre instead of being called L and R.
  run("track.split_into_mono", {{"track", "A"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "A.1", "A.2", "A.3", "A.4", "A.5", "A.6", "B", "C"}));
  EXPECT_EQ(named("A.6").mixer.pan, std::vector<float>{0.0F});
}

TEST_F(CmdTrackStructure, SplitRefusals) {
  // Neither track qualifies, M for its kind and C for its width, so nothing is left to split.
  run("track.new", {{"kind", "midi"}, {"name", "M"}});
  run("track.change_width", {{"track", "C"}, {"format", "mono"}});
  const std::string nothing = "only an audio track of two or more channels is converted to mono tracks";
  EXPECT_EQ(fail("track.split_into_mono", tracks_named({"M", "C"})), bad("track.split_into_mono", nothing));
  // No audio is in the pool for this source, so the clip cannot be converted. The message names
  // the clip, which is why it gets a name.
  const ClipId lost = add_clip(0, 0, 10, SourceId{77});
  clip_mut(lost).name = "Lost";
  EXPECT_EQ(fail("track.split_into_mono", {{"tracks", {"B", "A"}}}),
            bad("track.split_into_mono", "audio unavailable for clip `Lost`"));
  // Now the pool has an entry, but a buffer without channels. That is a separate case with its own
  // message.
  engine.session_mut().pool.insert(SourceId{77}, std::make_shared<const davud_model::source::SourceAudio>(
                                                     davud_audio_io::AudioBuffer::make(kRate, 0, 0)));
  EXPECT_EQ(fail("track.split_into_mono", {{"track", "A"}}),
            bad("track.split_into_mono", "audio has no channels for clip `Lost`"));
  // With no parameters the mono selection is turned down by the availability check.
  edit_mut().selected_tracks = {id_of("C")};
  EXPECT_EQ(engine.execute("track.split_into_mono", Json::object()).error().display(),
            "`track.split_into_mono` is not available: select a stereo audio track first");
}

TEST_F(CmdTrackStructure, ChangeWidthReplacesOnlyThePan) {
  // Volume and output are set to values that a mixer rebuilt from scratch would lose.
  track_mut(0).mixer.volume_db = -3.0F;
  track_mut(0).mixer.output = Route{Route::Hardware{"Out 3-4"}};
  // The trailing space is deliberate: the text is accepted with it.
  EXPECT_EQ(run("track.change_width", {{"track", "A"}, {"format", "5.1 "}}).at("format"),
            davud_json::to_value(ChannelFormat::for_channels(6), davud_json::KeyOrder::Sorted));
  // A format above two channels leaves no pan values, while going back to stereo sets hard left
  // and right again.
  EXPECT_TRUE(named("A").mixer.pan.empty());
  EXPECT_EQ(named("A").mixer.volume_db, -3.0F);
  EXPECT_EQ(named("A").mixer.output, (Route{Route::Hardware{"Out 3-4"}}));
  run("track.change_width", {{"track", "A"}, {"format", "Stereo"}});
  EXPECT_EQ(named("A").mixer.pan, (std::vector<float>{-1.0F, 1.0F}));
  // An unknown name, a number and null all get the answer for a missing format.
  for (const Json& refused : {Json("surround"), Json(2), Json(nullptr)}) {
    EXPECT_EQ(fail("track.change_width", {{"track", "A"}, {"format", refused}}),
              bad("track.change_width", "`format` required"));
  }
}

TEST(CmdTrackInputWidth, NamesGiveWidths) {
  using davud_engine::cmd::track::input_width;
  // Spaces around the numbers and a plus sign are accepted, but the prefix is case-sensitive and a
  // pair must be two neighbouring channels. The long range begins at the largest 64-bit value:
  // adding one wraps round to 0, so a plain first + 1 == second would take it for a pair. The last
  // number does not fit in 64 bits at all.
  const std::pair<const char*, std::optional<ChannelFormat>> cases[] = {
      {"In 3", ChannelFormat::mono()},
      {"In 3-4", ChannelFormat::stereo()},
      {"In  +7 - 8 ", ChannelFormat::stereo()},
      {"In 3-5", std::nullopt},
      {"In 3-4-5", std::nullopt},
      {"In ", std::nullopt},
      {"In +", std::nullopt},
      {"In 3a", std::nullopt},
      {"in 3", std::nullopt},
      {"In 18446744073709551615-0", std::nullopt},
      {"In 99999999999999999999", std::nullopt},
  };
  for (const auto& [name, width] : cases) EXPECT_EQ(input_width(name), width) << name;
}

class CmdTrackDelete : public CmdTrackStructure {
 protected:
  // The order of the three commands builds the nesting: B and C go into Outer, C is then wrapped
  // in Inner, and Inner is finally put into Outer. The base fixture has created the engine by the
  // time this body runs.
  CmdTrackDelete() {
    run("track.move_to_new_folder", {{"tracks", {"B", "C"}}, {"name", "Outer"}});
    run("track.move_to_new_folder", {{"track", "C"}, {"name", "Inner"}});
    run("track.move_to_folder", {{"track", "Inner"}, {"folder", "Outer"}});
    // A, Outer, B, Inner, C: B plays into the outer bus, C into the inner one.
    mixer("C").output = named("Inner").mixer.input;
  }
  // A folder's input is the bus its children play into. The route is returned by value, so a test
  // can keep it after the folder has been deleted; the tests read its bus id with std::get, which
  // needs the route to be a bus.
  Route bus_of(const std::string& folder) const { return named(folder).mixer.input; }
};

TEST_F(CmdTrackDelete, AFolderHandsItsChildrenToItsParent) {
  // Both routes are taken before the deletion, when the folders can still be found by name.
  const Route inner = bus_of("Inner");
  const Route outer = bus_of("Outer");
  // The count is that of the folder alone, as its child moves up and is not deleted.
  EXPECT_EQ(run("track.delete", {{"track", "Inner"}}), (Json{{"deleted", 1}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Outer", "B", "C"}));
  EXPECT_EQ(named("C").folder, id_of("Outer"));
  EXPECT_EQ(named("C").mixer.output, outer);
  EXPECT_EQ(engine.session().busses.size(), 1U) << "the inner bus is gone";
  EXPECT_EQ(engine.session().bus(std::get<Route::Bus>(inner.target).id), nullptr);
  // Outer has no parent, so its children leave all folders and play into the main output. With
  // that its bus has no user left either.
  run("track.delete", {{"track", "Outer"}});
  EXPECT_FALSE(named("C").folder.has_value());
  EXPECT_EQ(named("C").mixer.output, (Route{Route::Main{}}));
  EXPECT_EQ(named("B").mixer.output, (Route{Route::Main{}}));
  EXPECT_TRUE(engine.session().busses.empty());
}

TEST_F(CmdTrackDelete, ABusStillFedFromOutsideStays) {
  const Route inner = bus_of("Inner");
  davud_model::mixer::SendSlot send;
  send.target = inner;
  // A is outside the folder. Its send keeps the inner bus in use, so the bus must outlive the
  // folder.
  mixer("A").sends[3] = send;
  run("track.delete", {{"track", "Inner"}});
  EXPECT_NE(engine.session().bus(std::get<Route::Bus>(inner.target).id), nullptr);
  EXPECT_EQ(named("A").mixer.sends[3]->target, inner);
  EXPECT_EQ(named("C").mixer.output, bus_of("Outer")) << "the child still moves to its new parent's bus";
}

TEST_F(CmdTrackDelete, DeeperUsersOfARemovedBusGoToItsReplacement) {
  const Route inner = bus_of("Inner");
  // D lies inside C, which lies inside the inner folder, and plays into its bus.
  const TrackId d = add_track(TrackKind::Audio, "D");
  mixer("D").output = inner;
  track_mut(*engine.session().track_index(d)).folder = id_of("C");
  // D is not a direct child of the deleted folder. Its output has to be replaced because the bus
  // disappears, while its place inside C does not change.
  run("track.delete", {{"track", "Inner"}});
  EXPECT_EQ(engine.session().bus(std::get<Route::Bus>(inner.target).id), nullptr);
  EXPECT_EQ(named("D").mixer.output, bus_of("Outer"));
  EXPECT_EQ(named("D").folder, id_of("C"));
}

TEST_F(CmdTrackDelete, GroupsSelectionAndSideChainsForgetDeletedTracks) {
  add_group({id_of("A"), id_of("B")});
  auto comp = davud_model::mixer::Insert::create("compressor");
  // The compressor on A listens to B. Deleting B has to clear this key, or the insert would refer
  // to a track that no longer exists.
  comp.key = id_of("B");
  mixer("A").inserts[0] = comp;
  edit_mut().selected_tracks = {id_of("A"), id_of("B")};
  run("track.delete", {{"track", "B"}});
  EXPECT_EQ(engine.session().groups[0].members, std::vector<TrackId>{id_of("A")});
  EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{id_of("A")});
  EXPECT_FALSE(named("A").mixer.inserts[0]->key.has_value());
  // Removes the last member of the group.
  run("track.delete", {{"track", "A"}});
  EXPECT_TRUE(engine.session().groups[0].members.empty()) << "an empty group stays";
  EXPECT_EQ(fail("track.delete", {{"tracks", Json::array()}}),
            bad("track.delete", "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST_F(CmdTrackDelete, UndoBringsEverythingBack) {
  // A full copy of the session, not a reference, so the later comparison is with the state before
  // the deletion.
  const auto before = engine.session();
  // Parent and child folder go in one command, and a single undo has to restore tracks, nesting,
  // busses and routes together.
  run("track.delete", {{"tracks", {"Outer", "Inner"}}});
  run("edit.undo");
  EXPECT_EQ(engine.session(), before);
}

}  // namespace structure_test
