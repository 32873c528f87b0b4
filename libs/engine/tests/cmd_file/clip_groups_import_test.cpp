// Importing clip groups through Engine::execute: a round trip, rate scaling,
// lane targets, the document and path checks, limits and the capped decode.

#include <cstdint>
#include <string>
#include <vector>

#include "clip_groups_fixture.h"

namespace clip_groups_import_test {

using namespace clip_groups_test;
using davud_model::clip::AudioContent;
using davud_model::mixer::ChannelFormat;

// A document of one lane holding one MIDI clip, with these header values.
GroupFile one_midi_lane(std::string format = "davud.clipgroup", std::uint32_t version = 1) {
  GroupFile file;
  file.format = std::move(format);
  file.version = version;
  file.sample_rate = 48'000;
  // The clip starts at 0 and runs 100 samples, so placed at 500 it covers 500 to 600; the
  // lane-cutting test below counts on that.
  file.lanes = {{midi_clip(5, 0, 100)}};
  return file;
}

// A float WAV header for `frames` mono frames at `rate`, followed by silence.
std::string float_wav(std::uint32_t rate, std::uint32_t frames) {
  std::string out;
  // Bytes go out lowest first, as WAV wants them: 40,000 is 0x9C40 and becomes 40 9C 00 00.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format chunk
  // and 8 for the data header make 36, plus 4 bytes a frame.
  u32(36 + frames * 4);
  out += "WAVEfmt ";
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(rate);
  // Bytes per second; the next value is bytes per frame, which is 4 for one channel of 32 bits.
  u32(rate * 4);
  u16(4);
  u16(32);
  out += "data";
  u32(frames * 4);
  out.append(std::size_t{frames} * 4, '\0');
  return out;
}

TEST_F(ClipGroupTest, ARoundTripBringsTheAudioAndClipsBackAsOneNewGroup) {
  add_source(SourceId{900}, 1000, false);
  // The ramp gives neighbouring frames different values, so a shifted or rounded sample shows up
  // when the channels are compared below.
  load_audio([](std::int64_t f, std::size_t) { return static_cast<float>(f) / 1000.0F; }, SourceId{900});
  const ClipId a = add_clip(0, 1000, 400, SourceId{900});
  // This clip starts 500 after the first and reads its source from sample 100; both numbers have
  // to survive the trip.
  const ClipId b = add_clip(1, 1500, 300, SourceId{900}, 100);
  // The path has no extension, yet the import below opens g.scgrp, so the export has to add it.
  run("file.export_clip_groups", {{"path", at("g")}, {"clips", {a.value, b.value}}});

  // Read before the import, because the expected ids count up from the next free one.
  const std::uint64_t first = engine.session().next_id;
  // "C" is the last of the three tracks: lane 0 lands on it, and lane 1, with no track after it,
  // gets a new one.
  const Json result = import({{"path", at("g.scgrp")}, {"track", "C"}, {"at", 96'000}});
  // Ids: the source, the group, lane 0's clip (onto C), lane 1's new track, then its clip.
  EXPECT_EQ(result, (Json{{"clips", {first + 2, first + 4}}}));
  const Session& s = engine.session();
  EXPECT_EQ(s.edit.selected_clips, (std::vector<ClipId>{ClipId{first + 2}, ClipId{first + 4}}));
  EXPECT_EQ(engine.undo_history().back(), "Clip Bundles...");

  ASSERT_EQ(s.tracks.size(), 4U);
  EXPECT_EQ(s.tracks[3].id.value, first + 3);
  EXPECT_EQ(s.tracks[3].name, "Clip Group");
  EXPECT_EQ(s.tracks[3].format, ChannelFormat::mono()) << "its first mapped source has one channel";
  const auto* source = s.source(SourceId{first});
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->name, "take 900_900") << "sources are named by the stem of their file name";
  EXPECT_TRUE(source->unsaved);
  EXPECT_EQ(s.pool.get(SourceId{first})->copy().channels, s.pool.get(SourceId{900})->copy().channels)
      << "32-bit float keeps the samples exactly";

  const Clip& on_c = *s.find_clip(ClipId{first + 2})->clip;
  EXPECT_EQ(s.find_clip(ClipId{first + 2})->track, track(2));
  EXPECT_EQ(on_c.start, 96'000);
  EXPECT_EQ(on_c.group, first + 1);
  EXPECT_EQ(on_c.audio_source(), SourceId{first});
  const Clip& on_new = *s.find_clip(ClipId{first + 4})->clip;
  // 96'000 plus the 500 by which this clip followed the earliest one of the group.
  EXPECT_EQ(on_new.start, 96'500);
  EXPECT_EQ(on_new.group, first + 1);
  EXPECT_EQ(std::get<AudioContent>(on_new.content).offset, 100);

  // One undo has to take back the new track and the new source together, leaving the three tracks
  // and source 900.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.session().tracks.size(), 3U);
  EXPECT_EQ(engine.session().sources.size(), 1U);
}

TEST_F(ClipGroupTest, AFileAtAnotherRateIsScaledToTheSessionRate) {
  sox_wav("Audio/tone.wav", 44'100, 1.0);
  // The last three values are offset, start and length at 44.1 kHz. Scaling multiplies by 48,000 /
  // 44,100 = 160 / 147: 441 becomes 480, 44,100 becomes 48,000 and 22,050 becomes 24,000.
  Clip clip = Clip::audio(ClipId{7}, "tone", SourceId{3}, 441, 44'100, 22'050);
  clip.fade_in.len = 4'410;
  clip.fade_out.len = 2'205;
  clip.snap_point = 100;
  // The time of an envelope point is scaled, but -6.0F is a level and stays.
  clip.gain_env = {{0, 0.0F}, {22'050, -6.0F}};
  clip.auto_name = 12;
  clip.loop_id = 99;
  // Scaling alone would put this start at about -544, before the session's zero.
  Clip early = Clip::audio(ClipId{8}, "early", SourceId{3}, 0, -500, 100);
  GroupFile file;
  file.sample_rate = 44'100;
  // The later clip is listed first, and the result gives ids in this order, not by start time,
  // which is why index 0 is `clip` below.
  file.lanes = {{clip, early}};
  file.audio = {{3, "Audio/tone.wav"}};
  const Json result = import({{"path", write_group("g.scgrp", file)}, {"at", 0}});
  ASSERT_EQ(result["clips"].size(), 2U);

  const Session& s = engine.session();
  const Clip& placed = *s.find_clip(ClipId{result["clips"][0].get<std::uint64_t>()})->clip;
  EXPECT_EQ(placed.start, 48'000);
  EXPECT_EQ(placed.length, 24'000);
  EXPECT_EQ(std::get<AudioContent>(placed.content).offset, 480);
  EXPECT_EQ(placed.fade_in.len, 4'800);
  EXPECT_EQ(placed.fade_out.len, 2'400);
  EXPECT_EQ(placed.snap_point, 109) << "108.8 rounds to 109";
  EXPECT_EQ(placed.gain_env, (std::vector<GainPoint>{{0, 0.0F}, {24'000, -6.0F}}));
  // Unlike `loop_id`, the `auto_name` of 12 set above is dropped.
  EXPECT_FALSE(placed.auto_name.has_value());
  EXPECT_EQ(placed.loop_id, 99U) << "other fields keep their stored values";
  const Clip& first = *s.find_clip(ClipId{result["clips"][1].get<std::uint64_t>()})->clip;
  EXPECT_EQ(first.start, 0) << "a negative start is placed at `at`";
  // 44,100 frames become 48,000; without this the scaled offset and length would point at the
  // wrong part of the sound.
  EXPECT_EQ(s.pool.get(*placed.audio_source())->frames(), 48'000U) << "the audio is converted too";
}

TEST_F(ClipGroupTest, LanesGoToTheTracksFromTheTargetOnThenToNewTracks) {
  GroupFile file;
  file.sample_rate = 48'000;
  file.lanes = {{midi_clip(1, 0, 10)}, {midi_clip(2, 0, 10)}, {midi_clip(3, 0, 10)}};
  const std::string path = write_group("g.scgrp", file);
  import({{"path", path}, {"track", track(1).value}});
  const Session& s = engine.session();
  // Lane 0 goes to track 1 and lane 1 to track 2; lane 2 runs past the last of the three tracks,
  // so one is added at index 3.
  ASSERT_EQ(s.tracks.size(), 4U);
  const auto count = [&](std::size_t index) { return s.tracks[index].clips().size(); };
  EXPECT_EQ(count(0), 0U);
  EXPECT_EQ(count(1), 1U);
  EXPECT_EQ(count(2), 1U);
  EXPECT_EQ(count(3), 1U);
  EXPECT_EQ(s.tracks[3].kind, TrackKind::Midi);

  // Without a target every lane gets a new track; an empty lane makes an
  // empty MIDI track, a lane of clips whose audio is missing an audio track.
  reset();
  // `audio` is still empty, so nothing maps source 77 and the clip is dropped, though its lane
  // still yields a track. The rate of 48'000 carries over from above.
  file.lanes = {{}, {Clip::audio(ClipId{4}, "lost", SourceId{77}, 0, 0, 10)}};
  const Json result = import({{"path", write_group("h.scgrp", file)}});
  EXPECT_EQ(result, (Json{{"clips", Json::array()}}));
  ASSERT_EQ(engine.session().tracks.size(), 5U);
  EXPECT_EQ(engine.session().tracks[3].kind, TrackKind::Midi);
  EXPECT_EQ(engine.session().tracks[3].name, "Clip Group");
  EXPECT_EQ(engine.session().tracks[4].kind, TrackKind::Audio);
  // With no mapped source to take a channel count from, the track becomes stereo; the round trip
  // gets mono from its source.
  EXPECT_EQ(engine.session().tracks[4].format, ChannelFormat::stereo());
  EXPECT_NE(engine.session().tracks[4].name, "Clip Group") << "names stay unique";
  EXPECT_TRUE(engine.session().tracks[4].clips().empty());
}

TEST_F(ClipGroupTest, APlacedLaneCutsWhatLayUnderIt) {
  const ClipId under = add_clip(0, 0, 1000);
  GroupFile file = one_midi_lane();
  import({{"path", write_group("g.scgrp", file)}, {"track", "A"}, {"at", 500}});
  // Extents are start and length. The old clip ran from 0 to 1,000; the new one takes 500 to 600,
  // which leaves 0 to 500 and 600 to 1,000.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}, {500, 100}, {600, 400}}));
  // The old id stays with the left piece, so the piece on the right is a clip with another id.
  EXPECT_EQ(clip(under).length, 500);
}

TEST_F(ClipGroupTest, WithoutAtTheGroupStartsAtTheEditSelection) {
  engine.session_mut().edit.selection = {7'000, 9'000};
  const Json first = import({{"path", write_group("g.scgrp", one_midi_lane())}});
  EXPECT_EQ(clip(ClipId{first["clips"][0].get<std::uint64_t>()}).start, 7'000);
  // A given `at` replaces the selection even when it is negative: the clip goes to 0, not to
  // 7'000. The file is the one written for the first import.
  const Json second = import({{"path", at("g.scgrp")}, {"at", -100}});
  EXPECT_EQ(clip(ClipId{second["clips"][0].get<std::uint64_t>()}).start, 0) << "a negative position becomes 0";
}

TEST_F(ClipGroupTest, TheFormatMustNameAClipGroupAndTheVersionIsNotChecked) {
  struct Case {
    std::string format;
    std::uint32_t version;
    bool accepted;
  };
  // What counts is the ending ".clipgroup" with something before the dot: "x.clipgroup" passes,
  // ".clipgroup" has nothing in front, "clipgroup" lacks the dot and "davud.clipgroups" runs one
  // letter past it. Version 7 is taken like version 1.
  const Case cases[] = {
      {"davud.clipgroup", 1, true}, {"other.clipgroup", 1, true}, {"x.clipgroup", 7, true},
      {".clipgroup", 1, false},     {"clipgroup", 1, false},      {"davud.clipgroups", 1, false},
      {"", 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = write_group("g.scgrp", one_midi_lane(c.format, c.version));
    if (c.accepted) {
      import({{"path", path}});
    } else {
      EXPECT_EQ(import_fails({{"path", path}}), bad("file.import_clip_groups", "not a DAVUD clip group file"))
          << c.format;
    }
  }
}

TEST_F(ClipGroupTest, ADocumentOfAnotherShapeIsRefusedNamingWhatIsWrong) {
  struct Case {
    std::string text;
    // A fragment looked for anywhere in the message, so the wording around it is left open.
    std::string names;
  };
  // Closes the object after the header fields, so a case built with it is wrong only in the part
  // before it.
  const std::string tail = R"("lanes": [], "audio": {}})";
  // Mistakes at different depths: a missing, doubled or mistyped field, a clip without its name,
  // an array one value short of six, a bare string, and text that ends too early.
  const Case cases[] = {
      {R"({"format": "davud.clipgroup", "version": 1, "sample_rate": 1, "length": 0, "lanes": []})",
       "missing field `audio`"},
      {R"({"format": "a.clipgroup", "format": "davud.clipgroup", "version": 1, "sample_rate": 1, "length": 0, )" +
           tail,
       "duplicate field `format`"},
      {R"({"format": "davud.clipgroup", "version": "1", "sample_rate": 1, "length": 0, )" + tail, "expected u32"},
      {R"({"format": "davud.clipgroup", "version": 1, "sample_rate": 1, "length": 0, "lanes": [[{"id": 1}]], )"
       R"("audio": {}})",
       "missing field `name`"},
      {"[\"davud.clipgroup\", 1, 48000, 0, []]", "invalid length 5"},
      {"\"davud.clipgroup\"", "struct GroupFile"},
      {"{", "EOF"},
  };
  for (const Case& c : cases) {
    spit(dir / "g.scgrp", c.text);
    const std::string shown = import_fails({{"path", at("g.scgrp")}});
    // Searching backwards from position 0 matches at the very start or not at all, which makes
    // this a prefix test.
    EXPECT_EQ(shown.rfind(bad("file.import_clip_groups", "not a clip group file: "), 0), 0U) << shown;
    EXPECT_NE(shown.find(c.names), std::string::npos) << shown;
    EXPECT_NE(shown.find(" line "), std::string::npos) << "the place is named: " << shown;
  }
  // The array form of the six values is a document too.
  spit(dir / "g.scgrp", R"(["x.clipgroup", 1, 48000, 0, [[]], {}])");
  import({{"path", at("g.scgrp")}});
  // Three tracks plus one for the empty lane. Had one of the refused documents before it added a
  // track, the count would be higher.
  EXPECT_EQ(engine.session().tracks.size(), 4U);
}

TEST_F(ClipGroupTest, AudioPathsThatLeaveTheGroupFolderAreRefusedBeforeAnyRead) {
  sox_wav("inside/ok.wav", 48'000, 0.01);
  spit(dir / "not audio.wav", "not audio");
  // Climbing out at once, climbing out after going in, an absolute path, a drive letter, a server
  // share and backslash separators. POSIX systems take backslashes and colons as ordinary name
  // characters, so the last three would pass as plain names if split by the system's rules.
  const std::string refused[] = {"../ok.wav", "inside/../../ok.wav", "/etc/hostname", "C:ok.wav",
                                 "\\\\server\\share\\ok.wav", "inside\\..\\..\\ok.wav"};
  for (const std::string& relative : refused) {
    GroupFile file = one_midi_lane();
    // The refused path comes after an entry that would fail to decode: nothing is read first.
    file.audio = {{1, relative}, {2, "not audio.wav"}};
    EXPECT_EQ(import_fails({{"path", write_group("g.scgrp", file)}}),
              bad("file.import_clip_groups", "audio path escapes the group folder: " + relative));
  }
  GroupFile file = one_midi_lane();
  // A "." part stays in the same folder, so this path is accepted.
  file.audio = {{1, "./inside/./ok.wav"}};
  import({{"path", write_group("g.scgrp", file)}});
  // An `audio` entry becomes a source even though the file's one clip is MIDI and refers to none.
  EXPECT_EQ(engine.session().sources.size(), 1U);
}

TEST_F(ClipGroupTest, EntriesLeadingToOneFileShareOneNewSource) {
  sox_wav("a/x.wav", 48'000, 0.01);
  GroupFile file;
  file.sample_rate = 48'000;
  // The clips cover 0 to 10 and 20 to 30 of one lane, so neither cuts the other.
  file.lanes = {{Clip::audio(ClipId{1}, "one", SourceId{10}, 0, 0, 10),
                 Clip::audio(ClipId{2}, "two", SourceId{11}, 0, 20, 10)}};
  // The two paths differ as text but name one file once "." is resolved; comparing the strings
  // alone would give two sources.
  file.audio = {{10, "a/x.wav"}, {11, "a/./x.wav"}};
  const Json result = import({{"path", write_group("g.scgrp", file)}});
  ASSERT_EQ(engine.session().sources.size(), 1U);
  const SourceId only = engine.session().sources[0].id;
  for (const auto& id : result["clips"]) {
    EXPECT_EQ(clip(ClipId{id.get<std::uint64_t>()}).audio_source(), only);
  }
}

TEST_F(ClipGroupTest, TenThousandClipsImportAndOneMoreIsRefused) {
  GroupFile file;
  file.sample_rate = 48'000;
  file.lanes.resize(1);
  for (std::uint64_t i = 0; i < 9'999; ++i) {
    // Clips of length 10 starting 10 apart touch without overlapping, so placing one does not cut
    // another and the count holds.
    file.lanes[0].push_back(midi_clip(i + 1, static_cast<std::int64_t>(i) * 10, 10));
  }
  file.lanes.emplace_back();  // an empty lane counts as one clip
  const Json result = import({{"path", write_group("g.scgrp", file)}});
  // The empty lane counts against the limit but makes no clip, so 9,999 ids come back.
  EXPECT_EQ(result["clips"].size(), 9'999U);

  // 9,999 clips and two empty lanes make 10,001, one past the limit.
  file.lanes.emplace_back();
  EXPECT_EQ(import_fails({{"path", write_group("g.scgrp", file)}}),
            bad("file.import_clip_groups", "clip group file has too many clips"));

  GroupFile many = one_midi_lane();
  // The audio table is limited too. No missing.wav exists, yet the count is what gets reported, so
  // it is checked before the files are opened.
  for (std::uint64_t i = 0; i < 10'001; ++i) many.audio.emplace(i, "missing.wav");
  EXPECT_EQ(import_fails({{"path", write_group("g.scgrp", many)}}),
            bad("file.import_clip_groups", "clip group file has too many clips"));
}

TEST_F(ClipGroupTest, AudioThatCannotBeReadOrDecodedOrIsTooLargeChangesNothing) {
  spit(dir / "bad.wav", "this is not a wave file");
  // One second at 1 Hz... 40,000 frames become 1.92e9 samples at 48 kHz: past the limit.
  spit(dir / "slow.wav", float_wav(1, 40'000));
  sox_wav("good.wav", 48'000, 0.01);
  struct Case {
    std::string relative;
    std::string starts;
  };
  // A file that opens but cannot be used is reported by its path within the group, a file that is
  // not there by its full path.
  const Case cases[] = {
      {"bad.wav", "bad.wav: "},
      {"slow.wav", "slow.wav: too large to import"},
      {"gone.wav", at("gone.wav") + ": "},
  };
  for (const Case& c : cases) {
    GroupFile file = one_midi_lane();
    // The failing entry is paired with one that decodes: good audio beside it must not make the
    // import succeed in part.
    file.audio = {{1, "good.wav"}, {2, c.relative}};
    const std::string shown = import_fails({{"path", write_group("g.scgrp", file)}});
    EXPECT_EQ(shown.rfind(c.starts, 0), 0U) << shown;
  }
  // Here the group file itself is absent; the message leads with its path, and what follows is not
  // compared.
  EXPECT_EQ(import_fails({{"path", at("nothing.scgrp")}}).rfind(at("nothing.scgrp") + ": ", 0), 0U);
  EXPECT_EQ(import_fails(Json::object()), bad("file.import_clip_groups", "`path` required"));
}

}  // namespace clip_groups_import_test
