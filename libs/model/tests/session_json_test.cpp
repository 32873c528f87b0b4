/*
 * Checks that a Session survives the trip through its JSON text and that unfit texts are refused
 * with an exact error. Session::to_json makes the text and Session::from_json reads it back; the
 * tests compare the text with stored golden files, with a byte count from write_json, and with
 * what Python and nlohmann::json make of it. Failure cases are mostly made by editing the default
 * golden text, so its two-space layout matters to the helpers here. Later tests cover what is
 * repaired, dropped or refused on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/json/writer.h"
#include "davud/model/session.h"
#include "session_fixtures.h"
#include "tool_runner.h"

namespace session_json_test_detail {

using davud_model::session::Session;
using davud_model::session::SessionError;
using davud_model_test::golden;

// A failed write is reported here and gives an empty text, so the calling test runs on and its
// comparisons then fail as well. ASSERT_TRUE can't be used, since it needs a function that returns
// void.
std::string text_of(const Session& s) {
  auto text = s.to_json();
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

// Sends the session through a sink that counts the output. The count has to equal the size of the
// text from to_json, so the layout must be the same pretty one.
std::uint64_t counted_length(const Session& s) {
  davud_json::CountSink sink;
  {
    // The inner scope ends the writer's life before the count is read, so output it might still
    // hold back until then is included.
    davud_json::TextWriter writer(sink, davud_json::Layout::Pretty);
    s.write_json(writer);
  }
  return sink.count();
}

// Python's json module reads the text, and its own pretty form of what it
// read (two-space indent, UTF-8 kept) is the same text byte for byte.
void expect_python_reads_same_text(const std::string& text, const std::string& name) {
  davud_model_test::require_tool("/usr/bin/python3");
  const auto path = davud_model_test::scratch(name);
  davud_model_test::write_file(path, text);
  const auto result = davud_model_test::run_tool(
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\")); "
      "sys.stdout.write(json.dumps(d, indent=2, ensure_ascii=False))' " +
      path.string());
  // An ASSERT leaves this helper only, not the test that called it; the next call in that test
  // still runs.
  ASSERT_EQ(result.status, 0) << "python could not read " << path;
  EXPECT_EQ(result.output, text);
}

TEST(SessionJsonGolden, DefaultSession) {
  const std::string expected = golden("default_session.json");
  const std::string text = text_of(Session{});
  EXPECT_EQ(text, expected);
  EXPECT_EQ(counted_length(Session{}), text.size());
  // The band, mix snapshots and info are left out of the text while they hold nothing, so a
  // default session must not mention them.
  EXPECT_EQ(text.find("\"band\""), std::string::npos);
  EXPECT_EQ(text.find("\"mix_snapshots\""), std::string::npos);
  EXPECT_EQ(text.find("\"info\""), std::string::npos);
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, Session{});
}

TEST(SessionJsonGolden, EveryKindOfRecord) {
  const std::string expected = golden("full_session.json");
  const Session built = davud_model_test::full_session();
  const std::string text = text_of(built);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(counted_length(built), text.size());

  // Reads the golden text rather than the one just written, so a mistake shared by writer and
  // reader can't hide here.
  const auto read = Session::from_json(expected);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, built);
  EXPECT_EQ(text_of(*read), expected);  // write -> read -> write is identical
}

TEST(SessionJsonGolden, PythonReadsWhatWeWrite) {
  expect_python_reads_same_text(text_of(Session{}), "default.kelx");
  expect_python_reads_same_text(text_of(davud_model_test::full_session()), "full.kelx");
}

// Sessions filled with random text (control characters, quotes, non-ASCII)
// and random finite numbers still read in Python and back in ours.
TEST(SessionJsonGolden, PythonReadsRandomSessions) {
  // The fixed seed gives the same sessions on each run, so a failure can be repeated.
  std::mt19937_64 random(99);
  auto random_text = [&] {
    // Each piece is a whole character, the two-byte and four-byte ones included, so however they
    // are joined the result stays valid UTF-8.
    static const std::vector<std::string> pieces = {"a", "\"", "\\", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9",
                                                    "\xf0\x9f\x8e\xb5", "/", " ", "\t"};
    std::string out;
    // Takes 0 to 11 pieces, so empty names and empty map keys turn up too.
    for (int i = 0, n = static_cast<int>(random() % 12); i < n; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 5; ++round) {
    Session s = davud_model_test::full_session();
    s.name = random_text();
    s.comments = random_text();
    s.info[random_text()] = random_text();
    // A whole number from -500000 to 499999 scaled by a power of two from -40 to 39: very large
    // and very small values, both signs and zero, but never infinite.
    s.edit.values[random_text()] = std::ldexp(static_cast<double>(random() % 1000000) - 500000.0,
                                              static_cast<int>(random() % 80) - 40);
    // From 1 to 1000, divided by at most 512, so the zoom stays positive and finite.
    s.edit.zoom.samples_per_px = std::ldexp(1.0 + static_cast<double>(random() % 1000), -static_cast<int>(random() % 10));
    // Gives -144.0 to 11.9 dB in tenths. That stays inside the range of -144 to 12 that repair
    // enforces, so the stored volume isn't bounded on the way.
    s.tracks.mut(0).mixer.volume_db = static_cast<float>(static_cast<int>(random() % 1560) - 1440) / 10.0F;
    const std::string text = text_of(s);
    davud_model_test::require_tool("/usr/bin/python3");
    const auto path = davud_model_test::scratch("random.kelx");
    davud_model_test::write_file(path, text);
    // Python just has to accept the text here; what it would print for these random numbers isn't
    // compared.
    const auto result = davud_model_test::run_tool(
        "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1],encoding=\"utf-8\"))' " + path.string());
    EXPECT_EQ(result.status, 0) << text;
    const auto back = Session::from_json(text);
    ASSERT_TRUE(back) << back.error().message();
    // Compares the second text with the first, so a number that lost digits in either direction
    // would show up.
    EXPECT_EQ(text_of(*back), text);
  }
}

TEST(SessionJsonWrite, OptionalKeysFollowMidiOriginals) {
  Session s;
  // One changed field, one snapshot and one info entry are enough to make each of the three
  // optional keys appear.
  s.band.bars = 12;
  s.mix_snapshots.push_back({"A", {}});
  s.info["title"] = "x";
  const std::string text = text_of(s);
  const auto midi = text.find("\"midi_originals\"");
  const auto band = text.find("\"band\"");
  const auto snapshots = text.find("\"mix_snapshots\"");
  const auto info = text.find("\"info\"");
  // npos is the largest size_t, so a missing band key would pass the first comparison below
  // without this check.
  ASSERT_NE(band, std::string::npos);
  EXPECT_LT(midi, band);
  EXPECT_LT(band, snapshots);
  EXPECT_LT(snapshots, info);
  EXPECT_FALSE(text.ends_with("\n"));
}

// Floats that JSON cannot hold are repaired to their defaults when written,
// so every saved session opens again.
TEST(SessionJsonWrite, NonFiniteValuesNeverReachTheText) {
  // Puts NaN or infinity into floats at many depths of the session. Plain fields come back as
  // their defaults, map entries and automation points that lose their value are dropped, and the
  // text must still open.
  const double nan = std::nan("");
  const float fnan = std::nanf("");
  Session s = davud_model_test::full_session();
  s.tempo.tempos[1].bpm = nan;
  s.edit.nudge = davud_time::grid::Seconds{INFINITY};
  s.edit.zoom.samples_per_px = nan;
  s.edit.zoom.waveform_zoom = fnan;
  s.edit.zoom.presets[3] = -INFINITY;
  s.edit.zoom_toggle->samples_per_px = nan;
  s.edit.values["broken"] = nan;
  s.videos[0].frame_rate = INFINITY;
  s.videos[0].duration = nan;
  auto& vocals = s.tracks.mut(0);
  vocals.mixer.volume_db = fnan;
  vocals.mixer.pan[0] = INFINITY;
  vocals.mixer.inserts[0]->params["gain"] = fnan;
  vocals.automation.mut(0).points[0].value = fnan;
  vocals.automation.mut(0).points[1].curve = fnan;
  s.band.swing = fnan;
  s.band.musicians[0].complexity = INFINITY;
  s.band.following.energy[0] = fnan;
  s.band.following.bpm = nan;
  s.mix_snapshots[0].tracks[0].second.volume_db = -INFINITY;

  const std::string text = text_of(s);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->tempo.tempos[1].bpm, 120.0);
  EXPECT_EQ(back->edit.nudge, davud_time::grid::GridValue(davud_time::grid::Seconds{1.0}));
  EXPECT_EQ(back->edit.zoom.samples_per_px, 1024.0);
  EXPECT_EQ(back->edit.zoom.waveform_zoom, 1.0F);
  // The bad fourth preset leads back to the default presets.
  EXPECT_EQ(back->edit.zoom.presets, davud_model::session::kDefaultZoomPresets);
  EXPECT_EQ(back->edit.zoom_toggle->samples_per_px, 1024.0);
  // An entry of a free map has no default to fall back on, so it is removed, as is the insert's
  // gain parameter below.
  EXPECT_FALSE(back->edit.values.contains("broken"));
  EXPECT_EQ(back->videos[0].frame_rate, 0.0);
  EXPECT_EQ(back->tracks[0].mixer.volume_db, 0.0F);
  EXPECT_EQ(back->tracks[0].mixer.pan[0], 0.0F);
  EXPECT_FALSE(back->tracks[0].mixer.inserts[0]->params.contains("gain"));
  // The point whose value was NaN is gone. The one that had only a bad curve stays, moves to index
  // 0 and gets curve 0.
  EXPECT_EQ(back->tracks[0].automation[0].points.size(), 1U);
  EXPECT_EQ(back->tracks[0].automation[0].points[0].curve, 0.0F);
  EXPECT_EQ(back->band.swing, 50.0F);
  EXPECT_EQ(back->band.musicians[0].complexity, 0.5F);
  EXPECT_EQ(back->band.following.energy[0], 0.5F);
  EXPECT_EQ(back->mix_snapshots[0].tracks[0].second.volume_db, 0.0F);
}

// One text that from_json must refuse, with the kind and message of the error it has to give.
struct ReadFailure {
  // Becomes part of the test's name in GoogleTest, so it must be unique and made of letters,
  // digits and underscores.
  std::string name;
  std::string text;
  SessionError::Kind kind;
  std::string message;  // the whole display text, or its start when `prefix`
  bool prefix = false;
};

class SessionJsonRead : public testing::TestWithParam<ReadFailure> {};

TEST_P(SessionJsonRead, ExactError) {
  const ReadFailure& c = GetParam();
  const auto s = Session::from_json(c.text);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, c.kind);
  // A prefix serves where the message goes on with details, such as a line and column, that would
  // tie the case to the exact size of the golden text.
  if (c.prefix) {
    EXPECT_TRUE(s.error().message().starts_with(c.message)) << s.error().message();
  } else {
    EXPECT_EQ(s.error().message(), c.message);
  }
}

// The default session text with one key's value replaced.
std::string with_value(const std::string& key, const std::string& value) {
  std::string text = golden("default_session.json");
  // The newline and exactly two spaces match a key of the outermost object only; the same key
  // deeper down is indented further.
  const std::string marker = "\n  \"" + key + "\": ";
  const auto at = text.find(marker);
  // A key that isn't in the text leaves it unchanged.
  if (at == std::string::npos) return text;
  const auto start = at + marker.size();
  // The value ends at the comma before the next outermost key, so a nested value is replaced as a
  // whole. The last key has no such comma and ends at the closing brace. The new value is pasted
  // in as it is, which lets a case add further keys after it.
  auto end = text.find(",\n  \"", start);
  if (end == std::string::npos) end = text.rfind("\n}");
  text.replace(start, end - start, value);
  return text;
}

// Removes the key's whole line or lines, from after the newline before it through the comma and
// newline after its value, so the next key moves up into its place. The key must be present and
// must not be the last one.
std::string without_key(const std::string& key) {
  std::string text = golden("default_session.json");
  const std::string marker = "\n  \"" + key + "\": ";
  const auto at = text.find(marker);
  auto end = text.find(",\n  \"", at + 1);
  text.erase(at + 1, end + 2 - (at + 1));
  return text;
}

// Must stay above the suite that uses it. It is filled during static initialisation, before main
// runs.
const std::string kDefault = golden("default_session.json");
using Kind = SessionError::Kind;

// The cases show the order of the checks. Bad syntax anywhere wins over a version that is too new,
// and a version that is too new wins over a wrong shape. Only an unsigned whole number counts as a
// version, so 1.0, -1, "1" and null read as missing, while 99999999999 is capped at 4294967295.
// Errors of kind Other come from texts that parse well but break an id rule: a repeated id, or an
// id or counter at the top of the 64-bit range, which leaves no next id.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionJsonRead,
    testing::Values(
        ReadFailure{"Empty", "", Kind::NotASession, "not a DAVUD session: EOF while parsing a value", true},
        ReadFailure{"Blank", " \n\t", Kind::NotASession, "not a DAVUD session: EOF while parsing a value", true},
        ReadFailure{"ByteOrderMark", "\xef\xbb\xbf" + kDefault, Kind::NotASession,
                    "not a DAVUD session: expected value at line 1 column 1"},
        ReadFailure{"Array", "[1, 2]", Kind::NotASession, "not a DAVUD session: missing format_version"},
        ReadFailure{"Number", "42", Kind::NotASession, "not a DAVUD session: missing format_version"},
        ReadFailure{"Truncated", kDefault.substr(0, kDefault.size() / 2), Kind::NotASession,
                    "not a DAVUD session: EOF while parsing", true},
        ReadFailure{"Version2", with_value("format_version", "2"), Kind::TooNew,
                    "session file version 2 is newer than this DAVUD supports"},
        // A newer file need not read as this version's session at all.
        ReadFailure{"Version2OfAnotherShape", "{\"format_version\": 2, \"tracks\": 5}", Kind::TooNew,
                    "session file version 2 is newer than this DAVUD supports"},
        ReadFailure{"Version2WithSyntaxErrorAfter", "{\"format_version\": 2, \"tracks\": [}", Kind::NotASession,
                    "not a DAVUD session: expected value", true},
        ReadFailure{"VersionHuge", with_value("format_version", "99999999999"), Kind::TooNew,
                    "session file version 4294967295 is newer than this DAVUD supports"},
        ReadFailure{"VersionFraction", with_value("format_version", "1.0"), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionNegative", with_value("format_version", "-1"), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionText", with_value("format_version", "\"1\""), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionNull", with_value("format_version", "null"), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionObject", with_value("format_version", "{}"), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionMissing", without_key("format_version"), Kind::NotASession,
                    "not a DAVUD session: missing format_version"},
        ReadFailure{"VersionTwice", "{\"format_version\": 1, \"format_version\": 1}", Kind::NotASession,
                    "not a DAVUD session: duplicate field `format_version` at line 1", true},
        ReadFailure{"SecondObject", kDefault + "{}", Kind::NotASession,
                    "not a DAVUD session: trailing characters at line", true},
        ReadFailure{"MissingEdit", without_key("edit"), Kind::NotASession,
                    "not a DAVUD session: missing field `edit`", true},
        ReadFailure{"MissingNextId", without_key("next_id"), Kind::NotASession,
                    "not a DAVUD session: missing field `next_id`", true},
        ReadFailure{"MissingName", without_key("name"), Kind::NotASession,
                    "not a DAVUD session: missing field `name`", true},
        ReadFailure{"WrongTypeName", with_value("name", "5"), Kind::NotASession,
                    "not a DAVUD session: invalid type: integer `5`, expected a string at line 3", true},
        ReadFailure{"WrongTypeTracks", with_value("tracks", "{}"), Kind::NotASession,
                    "not a DAVUD session: invalid type: map, expected a sequence", true},
        ReadFailure{"NegativeNextId", with_value("next_id", "-4"), Kind::NotASession,
                    "not a DAVUD session: invalid value: integer `-4`, expected u64", true},
        ReadFailure{"BitDepthLowerCase", with_value("bit_depth", "\"int24\""), Kind::NotASession,
                    "not a DAVUD session: unknown variant `int24`, expected one of `Int16`, `Int24`, `Float32`", true},
        ReadFailure{"DuplicateName", with_value("name", "\"a\",\n  \"name\": \"b\""), Kind::NotASession,
                    "not a DAVUD session: duplicate field `name`", true},
        ReadFailure{"BadAutoNameKey", with_value("auto_names", "{\"x1\": {\"name\":\"\",\"number\":0,\"zeros\":0,\"suffix\":\"\"}}"),
                    Kind::NotASession, "not a DAVUD session: invalid value: expected key to be a number in quotes", true},
        ReadFailure{"AutoNameWithoutSuffix", with_value("auto_names", "{\"1\": {\"name\":\"\",\"number\":0,\"zeros\":0}}"),
                    Kind::NotASession, "not a DAVUD session: missing field `suffix`", true},
        ReadFailure{"MalformedUnknownValue", with_value("comments", "\"\",\n  \"extra\": [1,,2]"), Kind::NotASession,
                    "not a DAVUD session: expected value at line", true},
        ReadFailure{"IdSpaceExhausted", with_value("next_id", "18446744073709551615"), Kind::Other,
                    "the session id space is exhausted"},
        ReadFailure{"LargestIdInUse",
                    with_value("busses", "[{\"id\": 18446744073709551615, \"name\": \"b\", \"format\": \"Stereo\"}]"),
                    Kind::Other, "the session id space is exhausted"},
        ReadFailure{"RepeatedBusId",
                    with_value("busses", "[{\"id\": 5, \"name\": \"a\", \"format\": \"Stereo\"},"
                                         "{\"id\": 5, \"name\": \"b\", \"format\": \"Mono\"}]"),
                    Kind::Other, "duplicate bus id 5"}),
    [](const auto& info) { return info.param.name; });

TEST(SessionJsonRead, OptionalKeysMayBeAbsent) {
  std::string text = kDefault;
  // Cuts out one key at a time, searching the shortened text anew, because the earlier positions
  // no longer hold after an erase.
  for (const char* key : {"key_signatures", "videos", "auto_names", "comments"}) {
    const std::string marker = "\n  \"" + std::string(key) + "\": ";
    const auto at = text.find(marker);
    const auto end = text.find(",\n  \"", at + 1);
    text.erase(at + 1, end + 2 - (at + 1));
  }
  const auto end_of_next_id = text.find("\"next_id\": 1") + std::string("\"next_id\": 1").size();
  // Ends the object right after the id counter, so whatever followed it is gone as well.
  text = text.substr(0, end_of_next_id) + "\n}";  // without comments and midi_originals
  const auto s = Session::from_json(text);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(*s, Session{});
}

// Blanks are allowed on both sides of the object. An older version number is written back as it
// was read, not raised to the current one.
TEST(SessionJsonRead, VersionZeroIsKeptAndLeadingBlanksAllowed) {
  const auto s = Session::from_json(" \t\r\n" + with_value("format_version", "0") + "\n \n");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->format_version, 0U);
  EXPECT_TRUE(text_of(*s).starts_with("{\n  \"format_version\": 0,"));
}

TEST(SessionJsonRead, UnknownKeysAndRepeatedMapKeys) {
  // The value handed over closes the comments and adds a further key, so the reader meets an
  // unknown key with nested content. It skips the key, and the next write doesn't contain it.
  const auto skipped = Session::from_json(with_value("comments", "\"\",\n  \"extra\": {\"a\": [1, {\"b\": null}]}"));
  ASSERT_TRUE(skipped) << skipped.error().message();
  EXPECT_EQ(text_of(*skipped), kDefault);

  std::string info = kDefault;
  info.insert(info.rfind("\n}"), ",\n  \"info\": {\"k\": \"first\", \"k\": \"second\"}");
  const auto s = Session::from_json(info);
  ASSERT_TRUE(s) << s.error().message();
  // In a free map the later entry wins, whereas a repeated field of the session itself is an
  // error.
  EXPECT_EQ(s->info.at("k"), "second");
}

TEST(SessionJsonRead, AutoNamesComeBackInNumericOrder) {
  Session s = davud_model_test::full_session();
  // A copy, so that it can be changed and added again under new ids.
  auto take = *s.find_clip(davud_model::ClipId{2})->clip;
  // Each scheme needs a clip that refers to it, or it would be dropped. The clips get ids 110 and
  // 109, apart from the one they were copied from.
  for (std::uint64_t key : {10ULL, 9ULL}) {
    s.auto_names[key] = davud_model::session::AutoName{"n", 1, 0, "", 0};
    take.id = davud_model::ClipId{100 + key};
    take.auto_name = key;
    s.tracks.mut(0).clipsets[1].clips.push_back(take);
  }
  std::string text = text_of(s);
  // The name is part of the search, so that another key "9" elsewhere in the text isn't found by
  // mistake. Sorted as text, "10" would come before "9".
  const auto nine = text.find("\"9\": {\n      \"name\": \"n\"");
  const auto ten = text.find("\"10\": {");
  EXPECT_LT(nine, ten);
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  std::vector<std::uint64_t> keys;
  for (const auto& entry : back->auto_names) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{9, 10, 20}));
}

// A naming scheme no clip refers to and the original of a clip that is gone
// are dropped when the file is opened: they are never written, so the file
// holds what it reads back as.
TEST(SessionJsonWrite, WhatOpeningDropsIsNotWritten) {
  Session s = davud_model_test::full_session();
  // Clip 2 exists in the full session, so its original is kept; 77 is a scheme without a clip and
  // 9999 an original without one.
  s.auto_names[77] = davud_model::session::AutoName{"unused", 1, 0, "", 5};
  s.midi_originals[2] = davud_midi::sequence::Sequence{};
  s.midi_originals[9999] = davud_midi::sequence::Sequence{};
  const std::string text = text_of(s);
  const nlohmann::json file = nlohmann::json::parse(text);
  const auto back = Session::from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  // The JSON library keeps object keys sorted as text, so they are turned into numbers and sorted
  // again before they are compared with the session's maps.
  const auto keys_in_file = [&](const char* field) {
    std::vector<std::uint64_t> keys;
    for (const auto& [key, value] : file.at(field).items()) keys.push_back(std::stoull(key));
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  std::vector<std::uint64_t> named;
  for (const auto& entry : back->auto_names) named.push_back(entry.first);
  std::vector<std::uint64_t> originals;
  for (const auto& entry : back->midi_originals) originals.push_back(entry.first);
  EXPECT_EQ(keys_in_file("auto_names"), named);
  EXPECT_EQ(keys_in_file("midi_originals"), originals);
  EXPECT_FALSE(file.at("auto_names").contains("77"));
  EXPECT_TRUE(file.at("midi_originals").contains("2"));
  EXPECT_FALSE(file.at("midi_originals").contains("9999"));
  EXPECT_EQ(text_of(*back), text) << "opening changed nothing that was written";
}

TEST(SessionJsonRead, BandDefaultsWhenAbsent) {
  const auto s = Session::from_json(kDefault);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->band, davud_model::band::Band{});
  EXPECT_TRUE(s->pool.entries().empty());
  EXPECT_FALSE(s->project_folder.has_value());

  Session used;
  davud_model::band::Musician m;
  m.id = 1;
  used.band.musicians.push_back(m);
  used.band.next_id = 1;
  // The list is empty again but the counter isn't, and the band must still be written and read
  // back with it.
  used.band.musicians.clear();  // a removed musician leaves its id counter behind
  const auto back = Session::from_json(text_of(used));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->band, used.band);
}

TEST(SessionJsonRead, RepeatedIdsOfEachKind) {
  // A track repeated and a clip repeated: the track is reported first.
  Session s = davud_model_test::full_session();
  auto copy = s.tracks[3];
  s.tracks.push_back(copy);
  // Writing doesn't object to repeated ids; reading finds them. The copied track brings its clips
  // along, so clip ids are repeated here too.
  auto back = Session::from_json(text_of(s));
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message(), "duplicate track id 11");

  // Two clips with one id in different versions of one track.
  Session clips = davud_model_test::full_session();
  auto again = clips.tracks[0].clipsets[0].clips[0];
  again.retime.reset();
  // Clip ids must differ across the versions of a track, not just within one version.
  clips.tracks.mut(0).clipsets[1].clips.push_back(again);
  back = Session::from_json(text_of(clips));
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message(), "duplicate clip id 2");

  // Each kind is tested by itself: a track and a clip may share a number.
  Session shared = davud_model_test::full_session();
  shared.tracks.mut(3).clipsets[0].clips.mut(0).id = davud_model::ClipId{5};
  EXPECT_TRUE(Session::from_json(text_of(shared)));
}

}  // namespace session_json_test_detail
using namespace session_json_test_detail;

namespace session_json_test_detail {

// Cut and damaged session texts give an error value, never a crash.
TEST(SessionJsonRead, BrokenTextsGiveErrors) {
  const std::string text = golden("full_session.json");
  // Starts with the empty text and goes on in steps of 53 bytes, so the cuts land in keys,
  // numbers, strings and between them.
  for (std::size_t cut = 0; cut < text.size(); cut += 53) {
    const auto s = Session::from_json(text.substr(0, cut));
    ASSERT_FALSE(s) << cut;
    EXPECT_EQ(s.error().kind, SessionError::Kind::NotASession);
  }
  std::mt19937 random(5);
  // Mostly bytes that mean something in JSON, with a control character and 0xff, which can't occur
  // in UTF-8. The pick below leaves out the terminating zero.
  static const char kBytes[] = "{}[]\",:0-9.e\\nulltruefalse \x01\xff";
  for (int round = 0; round < 400; ++round) {
    std::string damaged = text;
    for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] = kBytes[random() % (sizeof kBytes - 1)];
    const auto s = Session::from_json(damaged);
    // Some damage still leaves a readable session, for instance a changed letter in a name. Either
    // result is accepted, but a session that was read must also be writable.
    if (s) {
      EXPECT_TRUE(s->to_json());
    }
  }
}

}  // namespace session_json_test_detail
