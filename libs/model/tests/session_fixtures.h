/*
 * Supplies the two halves of a comparison: golden reads a stored text from the source tree, and
 * full_session builds the session that such a text describes. A value changed on one side needs
 * the same change on the other. The parts of the session refer to each other by id, not by
 * pointer, so a track may name a bus, a folder or a source that is added further down. Tracks,
 * clips and other parts are filled in as local values and then copied into their containers, so
 * changes have to come before the copy.
 */
#pragma once
// Sessions shared by several tests: the fully populated session that the
// golden text tests/data/full_session.json describes, built value by value.

#include <string>

#include "davud/model/session.h"
#include "tool_runner.h"

namespace davud_model_test {

// The path starts at DAVUD_SOURCE_DIR, which the build has to define, so the data is read from the
// source tree and need not be copied next to the test program.
inline std::string golden(const std::string& name) {
  return read_file(std::filesystem::path(DAVUD_SOURCE_DIR) / "libs/model/tests/data" / name);
}

inline davud_model::session::Session full_session() {
  using namespace davud_model;
  using davud_model::mixer::ChannelFormat;
  using davud_model::mixer::Route;
  namespace grid = davud_time::grid;

  session::Session s;
  // Quotes, multi-byte UTF-8 characters and the control byte 1 make the name pass through each
  // kind of string handling: escaped, copied as it is, and written as a numeric escape.
  s.name = "Full \"demo\" \xc3\xa9\xe6\x97\xa5\x01";
  s.sample_rate.hz = 44100;
  s.bit_depth = session::BitDepthSetting::Float32;
  s.frame_rate = davud_time::timecode::FrameRate::Fps29_97Drop;
  // Negative, so a reader that takes this field as unsigned fails.
  s.timecode_start = -1200;
  s.tempo = davud_time::tempo::TempoMap(davud_time::tempo::TempoMapData{{{0, 120.0}, {1920, 90.5}}, {{0, 4, 4}, {7680, 6, 8}}});
  s.key_signatures = {{0, "C major"}, {96000, "A minor"}};

  // Vocals: an audio clip with a retime map, a spare version, inserts and automation.
  track::Track vocals = track::Track::create(TrackId{1}, "Vocals", track::TrackKind::Audio, ChannelFormat::stereo(),
                                             {98, 120, 211});
  clip::Clip take;
  take.id = ClipId{2};
  take.name = "Take 07";
  take.start = 48000;
  take.length = 96000;
  take.content = clip::AudioContent{SourceId{3}, 100};
  // Matches the key 20 in s.auto_names below.
  take.auto_name = 20;
  // original names the source the clip already plays, 3, and audio names the retimed one, 4; both
  // are listed in s.sources. The point splits the map into the ratios 40000 / 48000 = 0.83 and
  // 56000 / 48000 = 1.17, and next is one above its id.
  retime::Retime map;
  map.original = SourceId{3};
  map.from = 0;
  map.to = 96000;
  map.audio = SourceId{4};
  map.start = 0;
  map.len = 96000;
  map.points = {{1, 48000, 40000, false}};
  map.next = 2;
  map.polyphonic = true;
  take.retime = map;
  // The clip is copied here, so its retime map has to be set before. Index 0 relies on create
  // giving a new track its first clipset.
  vocals.clipsets[0].clips.push_back(take);
  vocals.clipsets.push_back(track::Clipset::create("Alt"));
  vocals.mixer.volume_db = -3.5F;
  vocals.mixer.solo = true;
  vocals.mixer.input = Route{Route::Hardware{"In 1-2"}};
  vocals.mixer.output = Route{Route::Bus{BusId{6}}};
  mixer::Insert compressor;
  compressor.plugin = "compressor";
  compressor.params = {{"ratio", 4.0F}, {"threshold", -18.5F}};
  compressor.preset = "<factory default>";
  compressor.state = "AAE=";
  // Track 5 is the Keys track, created only further down; an id is enough here.
  compressor.key = TrackId{5};
  vocals.mixer.inserts[0] = compressor;
  vocals.automation.push_back({automation::AutoParam::volume(), {{0, -6.0F, 0.0F}, {48000, 0.0F, 0.5F}}, true});
  // Slot 0 and "ratio" refer to the compressor insert and its parameter set above. This lane has
  // no points, so the empty list is covered too.
  vocals.automation.push_back({automation::AutoParam::plugin(0, "ratio"), {}, false});
  // The point lies before zero, and its value is the lowest level a send accepts.
  vocals.automation.push_back({automation::AutoParam::send_level(2), {{-100, -144.0F, 0.0F}}, true});
  vocals.comments = "lead\tline";

  // Keys: a MIDI clip inside the folder track.
  track::Track keys = track::Track::create(TrackId{5}, "Keys", track::TrackKind::Instrument,
                                           ChannelFormat::ambisonics(2), {106, 155, 211});
  clip::Clip chords;
  chords.id = ClipId{9};
  chords.name = "Chords";
  chords.start = 0;
  chords.length = 48000;
  davud_midi::sequence::Sequence sequence;
  sequence.notes.push_back(davud_midi::sequence::Note{60, 100, 64, 0, 0, 960});
  sequence.ctrls.push_back(davud_midi::sequence::CtrlEvent{0, 0, davud_midi::sequence::Cc{1}, 64});
  // -8192 is the lowest value of a 14-bit pitch bend centred on zero, so the sign must survive.
  sequence.ctrls.push_back(davud_midi::sequence::CtrlEvent{10, 1, davud_midi::sequence::PitchBend{}, -8192});
  // The content takes a copy of the sequence, so the events have to be added first.
  chords.content = clip::MidiContent{sequence};
  keys.clipsets[0].clips.push_back(chords);
  keys.mixer.input = Route{Route::Hardware{"In 3"}};
  // Refers to the Group track below by its id, which keeps the order of creation free.
  keys.folder = TrackId{10};
  keys.instrument = mixer::Insert::create("deruro");

  track::Track folder = track::Track::create(TrackId{10}, "Group", track::TrackKind::Folder,
                                             ChannelFormat{ChannelFormat::Kind::Surround51, 0}, {90, 188, 185});
  folder.folder_open = false;
  folder.hidden = true;

  track::Track picture = track::Track::create(TrackId{11}, "Picture", track::TrackKind::Video, ChannelFormat::mono(),
                                              {107, 185, 115});
  clip::Clip scene;
  scene.id = ClipId{12};
  scene.name = "Scene";
  scene.start = 0;
  scene.length = 240000;
  scene.content = clip::VideoContent{SourceId{13}, 0};
  picture.clipsets[0].clips.push_back(scene);

  // The order in this list is the order of the tracks in the session. The list holds pointers, so
  // each track is copied just once, and later changes to the local tracks would not reach the
  // session.
  for (track::Track* t : {&vocals, &keys, &folder, &picture}) s.tracks.push_back(*t);

  // The second source has an empty path while the first names a file, so both forms are covered.
  s.sources = {{SourceId{3}, "vox", "Audio Files/vox.wav", 2, 96000, 44100, davud_audio_io::FileFormat::Wav, 0, false},
               {SourceId{4}, "vox retimed", "", 2, 96000, 44100, davud_audio_io::FileFormat::Flac, 441000, true}};
  // 30000 / 1001 is about 29.97 and has no exact binary form, so it tests that a double is written
  // with enough digits to read back the same.
  s.videos = {{13, "cut", "cut.mov", 1920, 1080, 30000.0 / 1001.0, 5.5, "h264", std::nullopt}};
  s.busses = {{BusId{6}, "Reverb", ChannelFormat::stereo()}};
  s.outputs.push_back({"Out 3-8", 2, ChannelFormat{ChannelFormat::Kind::Surround51, 0}});
  // One marker leaves its optional values empty and the other sets them, the colour and the track
  // id among them.
  s.markers = {{7, 1, "Verse", markers::MarkerKind::Marker, 0, 0, "", std::nullopt, 1, std::nullopt},
               {8, 2, "Chorus", markers::MarkerKind::Selection, 96000, 144000, "big", Rgb{255, 0, 0}, 3, TrackId{1}}};
  s.groups = {{14, "Band", "a", {TrackId{1}, TrackId{5}}, true, true, true, {0, 128, 255},
               {"volume", "mute", "solo", "record"}}};
  s.auto_names[20] = session::AutoName{"Take ", 8, 1, "", 77};

  session::EditState& e = s.edit;
  e.tool = session::Tool::TimeStretch;
  e.edit_mode = session::EditMode::GridRelative;
  e.selection = {100, 200};
  e.selected_tracks = {TrackId{5}, TrackId{1}};
  e.selected_clips = {ClipId{2}};
  e.selected_sources = {SourceId{3}};
  e.playhead = 48000;
  e.grid = grid::Samples{480};
  e.nudge = grid::Frames{10};
  e.grid_follow_main = e.nudge_follow_main = e.grid_clips_markers = true;
  e.grid_lines = false;
  e.main_counter = davud_time::format::TimeFormat::BarsBeats;
  // Leaves the optional second counter empty, in contrast to the main counter above.
  e.sub_counter.reset();
  e.zoom.samples_per_px = 512.5;
  e.zoom.scroll = 1000;
  e.zoom.waveform_zoom = 2.0F;
  // One track for each of the three ways to give a height: size, custom and fit.
  e.zoom_toggle = session::ZoomToggle{1024.0, 0,
                                      {{TrackId{1}, track::TrackHeight::size(4)},
                                       {TrackId{5}, track::TrackHeight::custom(76)},
                                       {TrackId{11}, track::TrackHeight::fit(312)}}};
  e.rulers = {"timecode", "markers2"};
  e.link_play_selection = false;
  e.link_track_selection = e.cursor_follows_playback = e.loop_playback = e.pre_post_roll = true;
  e.pre_roll = 88200;
  e.post_roll = 44100;
  e.tab_to_attack = true;
  e.automation_follows_edit = false;
  e.markers_follow_edit = e.layered_editing = e.mirrored_midi = e.click = e.countoff = true;
  e.countoff_bars = 1;
  e.midi_merge = true;
  e.record_mode = "track_punch";
  e.loop_record = e.punch_recording = true;
  e.scrolling = "center";
  e.solo_mode = "afl";
  e.pre_fader_metering = true;
  e.delay_compensation = false;
  e.keyboard_focus = "clips";
  e.timeline_selection = {0, 48000};
  e.flags = {"edit.snap_to_grid", "view.clip.name"};
  e.values = {{"click.volume_db", -6.5}, {"feet_frames.start", 16.0}};

  // One above the highest id used in this session, the 20 of the auto name. Tracks, clips,
  // sources, markers and groups draw on the same run of numbers, so a new object added here has to
  // take a free one and may need this raised.
  s.next_id = 21;
  s.comments = "first line\nsecond line";
  // 9 is also the id of the Chords clip. The stored sequence is empty, unlike the one in the clip.
  s.midi_originals[9] = davud_midi::sequence::Sequence{};

  band::Band& b = s.band;
  b.style = "funk";
  b.key = "E minor";
  b.chords = "Em | A7";
  b.start_bar = 5;
  b.bars = 8;
  b.swing = 60.0F;
  b.human = 0.25F;
  b.energy = 0.75F;
  band::Musician bo;
  bo.id = 1;
  bo.role = "bass";
  bo.name = "Bo";
  bo.sound = "finger_bass";
  // Track 5 and clip 9 are Keys and its Chords clip, so the musician points at parts that exist.
  bo.track = TrackId{5};
  bo.clip = ClipId{9};
  bo.feel = -0.25F;
  bo.energy = 0.125F;
  bo.touches = {"ghosts"};
  bo.seed = 7;
  bo.takes = 2;
  bo.locked = {{1, 4}};
  bo.made = 12345;
  // Copies the musician, so its fields have to be complete by now.
  b.musicians = {bo};
  b.seed = 42;
  b.next_id = 1;
  b.following = band::Following{true, std::nullopt, false, true, "E minor", "Em", {0.5F, 1.0F}, 2, 1, 97.5, {true, false}};

  mixer::Mixer rough = mixer::Mixer::create(ChannelFormat::stereo());
  rough.volume_db = -3.5F;
  // The snapshot is stored under track 1, Vocals, and repeats its volume of -3.5, but otherwise
  // keeps what create gives for a stereo mixer.
  s.mix_snapshots = {{"Rough", {{TrackId{1}, rough}}}};
  s.info = {{"artist", "Someone"}, {"title", "Demo"}};
  return s;
}

}  // namespace davud_model_test
