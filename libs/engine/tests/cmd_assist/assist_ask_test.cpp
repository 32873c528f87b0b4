// Requests in words: cutting words, reading numbers and counts, finding
// named tracks, spotting slow actions, and every row of assist.ask run
// against an engine.

#include <gtest/gtest.h>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist/ask.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/engine.h"

namespace assist_ask_test {

namespace as = davud_engine::cmd::assist;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Turns the cut words into a vector of owned strings, which gtest can compare with the table and
// print.
std::vector<std::string> strings(const as::Words& words) { return {words.begin(), words.end()}; }

TEST(AssistWordsTest, Cuts) {
  // Colon, semicolon, question mark, quote and exclamation mark cut words like blanks do, the
  // no-break and em spaces included. Comma, full stop, apostrophe and hyphen stay inside, since
  // numbers such as "2,5" and "-14" have to survive the cutting. A byte that is not valid UTF-8
  // passes through as a word instead of ending the text.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"mute the bass!", {"mute", "the", "bass"}},
      {"a:b;c?d\"e!f", {"a", "b", "c", "d", "e", "f"}},
      {"bass, drums. it's re-done", {"bass,", "drums.", "it's", "re-done"}},
      {"  two\u00A0words\u2003here\t", {"two", "words", "here"}},
      {"", {}},
      {" ?! ", {}},
      {"caf\u00e9 \xff x", {"caf\u00e9", "\xff", "x"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(strings(as::words_of(text)), words) << text;
}

TEST(AssistNumberTest, Reads) {
  struct Case {
    std::vector<std::string_view> words;
    std::optional<double> value;
  };
  // A comma is read as a decimal point, so "1,000" is 1.0 and not a thousand. Letters around the
  // digits are dropped, as in "3db" and "mp3", but a word whose remaining signs form no number is
  // passed over whole: in "1.2.3", "4" the answer is 4.0, not 1.2. With no usable word the result
  // is nullopt, never 0.
  const Case cases[] = {
      {{"-14lufs"}, -14.0},  {{"3db"}, 3.0},          {{"2,5"}, 2.5},       {{"1,000"}, 1.0},
      {{".5"}, 0.5},         {{"5."}, 5.0},           {{"-"}, std::nullopt}, {{"1.2.3"}, std::nullopt},
      {{"1-2"}, std::nullopt}, {{"+7"}, 7.0},         {{"abc", "12"}, 12.0}, {{"1.2.3", "4"}, 4.0},
      {{"mp3"}, 3.0},        {{"nothing"}, std::nullopt}, {{}, std::nullopt}, {{"--5"}, std::nullopt},
  };
  // The empty list is one of the cases, so the message must not reach for a first word there.
  for (const auto& c : cases) EXPECT_EQ(as::number(c.words), c.value) << (c.words.empty() ? "" : c.words[0]);
}

TEST(AssistTrackCountTest, Counts) {
  // The count is held between 1 and 64: 100 gives 64, while 0 and -3 give 1. A fraction is
  // rounded, 2.5 to 3. Number words are a fixed set over several languages: "four", "duas" and
  // "diez" are known, "seven" is not and falls back to 1, as does a request with no number.
  const std::pair<const char*, int> cases[] = {
      {"add four stereo tracks", 4}, {"add seven tracks", 1},        {"add 100 tracks", 64},
      {"add -3 tracks", 1},          {"add 2.5 tracks", 3},          {"adicionar duas faixas", 2},
      {"add tracks", 1},             {"nuevas diez pistas", 10},     {"add 0 tracks", 1},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(as::track_count(as::words_of(text)), count) << text;
}

TEST(AssistNamedTracksTest, Finds) {
  af::Project p;
  const auto bass = p.add("Bass", {});
  const auto bass2 = p.add("Bass 2", {});
  const auto voz = p.add("Voz", {});
  p.add("X", {});
  const auto master = p.add("Out", {}, 0, TrackKind::Master);
  // An ordinary track whose name holds the word "master": "lower main master" must find it without
  // also bringing in the Master track "Out".
  const auto main = p.add("Main Master", {});
  const auto organ = p.add("Órgão", {});
  const auto guitar = p.add("Гитара", {});
  using Ids = std::vector<af::TrackId>;
  // The vectors are compared in order, and that order is not the order of the tracks: "mute bass
  // 2" gives Bass 2 before Bass, although Bass was added first. The one-letter name "X" is not
  // found even when it stands as a word of its own.
  const std::pair<const char*, Ids> cases[] = {
      {"mute bass 2", {bass2, bass}},
      {"mute the bass", {bass}},
      {"SUBE LA VOZ", {voz}},
      {"mute x", {}},
      {"mute the out", {}},                       // a Master track only when "master" is said
      {"mute the out master", {master}},        // then it may be named like any other
      {"lower main master", {main}},
      {"basses", {bass}},                         // a name is found inside a word
      {"bass-2", {bass2, bass}},                  // punctuation reads as a blank
      {"sobe o órgão", {organ}},             // accents folded on both sides
      {"mute «Гитара»", {guitar}},  // other scripts are letters, guillemets are not
      {"mute гитара", {}},  // only Latin capitals are folded
  };
  // named_tracks expects text that has already been through fold; the track names are handed over
  // as they were typed.
  for (const auto& [text, ids] : cases) EXPECT_EQ(as::named_tracks(p.session.tracks, as::fold(text)), ids) << text;
}

TEST(AssistSlowRequestTest, Actions) {
  // Builds the expected parameters in the order given. Json is the ordered kind, so the pairs must
  // be listed in the order the command writes them, target before lufs.
  auto params = [](std::initializer_list<std::pair<const char*, Json>> kv) {
    Json out = Json::object();
    for (const auto& [k, v] : kv) out[k] = v;
    return out;
  };
  struct Case {
    const char* text;
    std::optional<as::SlowAction> action;
  };
  // A loudness counts only when the number comes before a word that begins with "lufs": "-14 lufs"
  // is taken, "LUFS -14" is not. Of two targets one is kept, and it need not be the first said:
  // "club and spotify" gives spotify. The words mute and solo turn a mix request back into an
  // ordinary one, and "help" or "what can you" keeps "master" from starting anything.
  const Case cases[] = {
      {"Help me master", std::nullopt},
      {"what can you master", std::nullopt},
      {"master it for spotify at -14 lufs", as::SlowAction{"assist.master", params({{"target", "spotify"}, {"lufs", -14.0}})}},
      {"master at -14 LUFS", as::SlowAction{"assist.master", params({{"lufs", -14.0}})}},
      {"LUFS -14 master", as::SlowAction{"assist.master", Json::object()}},
      {"master it for club and spotify", as::SlowAction{"assist.master", params({{"target", "spotify"}})}},
      {"masterizar para balada", as::SlowAction{"assist.master", params({{"target", "balada"}})}},
      {"master -9 lufs", as::SlowAction{"assist.master", params({{"lufs", -9.0}})}},
      {"master -9lufs", as::SlowAction{"assist.master", Json::object()}},  // no word begins with lufs
      {"analyze the mix", as::SlowAction{"assist.analyze", Json::object()}},
      {"medir loudness", as::SlowAction{"assist.analyze", Json::object()}},
      {"gain staging please", as::SlowAction{"assist.gain_stage", Json::object()}},
      {"Normalizar o ganho", as::SlowAction{"assist.gain_stage", Json::object()}},
      {"mix it", as::SlowAction{"assist.mix", Json::object()}},
      {"Mezclar", as::SlowAction{"assist.mix", Json::object()}},
      {"mix the drums but mute the bass", std::nullopt},
      {"solo the mix", std::nullopt},
      {"mute the bass", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = as::slow_request(c.text);
    // Stops before a missing action is read; the check below then skips the rows where both sides
    // are empty.
    ASSERT_EQ(got.has_value(), c.action.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->id, c.action->id) << c.text;
    // Comparing the written text is stricter than comparing values: Json holds -14 and -14.0 to be
    // equal, but they are written differently.
    EXPECT_EQ(got->params.dump(), c.action->params.dump()) << c.text;
  }
}

// Runs requests against one engine with three named tracks. The tests read the outcome from the
// engine's session, not from p_, which served to build it.
class AssistAskTest : public ::testing::Test {
 protected:
  AssistAskTest() {
    bass_ = p_.add("Bass", {});
    drums_ = p_.add("Drums", {});
    vocal_ = p_.add("Vocal", {});
    // The engine comes last because it is given the session as it stands, with the three tracks
    // already in it; the optional makes this delay possible.
    engine_.emplace(p_.session);
  }
  // A failed request is recorded without ending the test and gives a null Json, so the remaining
  // rows of a table still run. The message after EXPECT_TRUE is evaluated on failure alone, which
  // is why it may call error().
  Json ask(const std::string& text) {
    Json params = Json::object();
    params["text"] = text;
    auto out = engine_->execute("assist.ask", params);
    EXPECT_TRUE(out) << text << ": " << out.error().display();
    return out ? *out : Json();
  }
  // Looks the track up anew at each call, so a check made after a command sees that command's
  // result. The id must belong to a track in the engine's session, since the pointer is followed
  // directly.
  const davud_model::mixer::Mixer& mixer(af::TrackId id) const { return engine_->session().track(id)->mixer; }
  af::Project p_;
  af::TrackId bass_, drums_, vocal_;
  std::optional<davud_engine::Engine> engine_;
};

TEST_F(AssistAskTest, Rows) {
  // `ran` lists the commands the request led to; it is empty when the answer is words alone.
  struct Case {
    const char* text;
    std::string reply;
    std::vector<std::string> ran;
  };
  const std::string help = std::string(as::kHelpText);
  // The rows share one engine and run from top to bottom, so their order matters: "Desfazer" has a
  // tempo change to undo, and "refazer" has something to redo because the undo stands right before
  // it. "tempo 2000" is cut to 999, and "tempo" without a number is not understood, while "mute"
  // without a name asks for one and "solo" without a name clears the solos. Replies write whole
  // tempos without decimals, 128, and keep them otherwise, 92.5.
  const Case cases[] = {
      {"add four stereo tracks", "Added 4 stereo audio track(s).", {"track.new"}},
      {"nova faixa mono de instrumento", "Added 1 mono instrument track(s).", {"track.new"}},
      {"new midi track", "Added 1 stereo midi track(s).", {"track.new"}},
      {"add 2 aux tracks", "Added 2 stereo aux track(s).", {"track.new"}},
      {"128 bpm", "Tempo set to 128 BPM.", {"event.tempo"}},
      {"tempo 2000", "Tempo set to 999 BPM.", {"event.tempo"}},
      {"andamento 92,5", "Tempo set to 92.5 BPM.", {"event.tempo"}},
      {"Desfazer", "Undone.", {"edit.undo"}},
      {"refazer", "Redone.", {"edit.redo"}},
      {"mute the bass", "Muted 1 track(s).", {"mix.mute"}},
      {"unmute the bass", "Unmuted 1 track(s).", {"mix.mute"}},
      {"mute", "Which track? Say its name, e.g. \"mute Bass\".", {}},
      {"solo the vocal and the drums", "Soloed 2 track(s).", {"mix.solo"}},
      {"solo", "Cleared all solos.", {"mix.clear_solos"}},
      {"lower the drums", "Volume changed on 1 track(s).", {"mix.volume"}},
      {"record", "Recording.", {"transport.record"}},
      {"stop", "Stopped.", {"transport.stop"}},
      {"play", "Playing.", {"transport.play"}},
      {"loop", "Loop playback toggled.", {"options.loop_playback"}},
      {"tempo", "I didn't catch that. " + help, {}},
      {"add a track", "Added 1 stereo audio track(s).", {"track.new"}},
      {"ajuda", help, {}},
      {"blah", "I didn't catch that. " + help, {}},
  };
  for (const auto& c : cases) {
    const Json out = ask(c.text);
    EXPECT_EQ(out["reply"], c.reply) << c.text;
    EXPECT_EQ(out["ran"], Json(c.ran)) << c.text;
  }
}

TEST_F(AssistAskTest, CommandsTakeEffect) {
  const std::size_t before = engine_->session().tracks.size();
  ask("add four stereo tracks");
  EXPECT_EQ(engine_->session().tracks.size(), before + 4);
  ask("tempo 2000");
  EXPECT_DOUBLE_EQ(engine_->session().tempo.tempo_at_tick(0), 999.0);
  // Undoes the last command alone: the tempo returns to the 120 it had before "tempo 2000".
  ask("desfaz");
  EXPECT_DOUBLE_EQ(engine_->session().tempo.tempo_at_tick(0), 120.0);
  ask("mix the drums but mute the bass");  // not a smart mix: every named track is muted
  EXPECT_TRUE(mixer(drums_).mute);
  EXPECT_TRUE(mixer(bass_).mute);
  // The request holds the word "mute" and still has to unmute, and it must leave the drums, which
  // it does not name, as they are.
  ask("tira o mute do bass");
  EXPECT_FALSE(mixer(bass_).mute);
  EXPECT_TRUE(mixer(drums_).mute);
  // The next requests build on each other. Without a number "lower" moves by 3 dB, 0 to -3.
  // "volume drums -6" sets the level, so the result is -6 and not -9. "volume up" adds, -6 + 2 =
  // -4.
  ask("lower the drums");
  EXPECT_FLOAT_EQ(mixer(drums_).volume_db, -3.0F);
  ask("volume drums -6");
  EXPECT_FLOAT_EQ(mixer(drums_).volume_db, -6.0F);
  ask("volume up drums 2");
  EXPECT_FLOAT_EQ(mixer(drums_).volume_db, -4.0F);
  ask("SUBE LA VOCAL 3 dB");
  EXPECT_FLOAT_EQ(mixer(vocal_).volume_db, 3.0F);
  ask("solo the vocal");
  EXPECT_TRUE(mixer(vocal_).solo);
  // With no track named, "solo" clears the solos instead of setting one.
  ask("solo");
  EXPECT_FALSE(mixer(vocal_).solo);
  // assist.ask itself leaves no undo step: each command makes its own.
  for (const auto& label : engine_->undo_history()) EXPECT_NE(label, "Ask DAVUD");
}

TEST_F(AssistAskTest, Failures) {
  // A separate engine with no tracks and no history, so that undo and analyze have nothing to work
  // on.
  davud_engine::Engine fresh(af::Session::create("Empty", af::kRate));
  auto missing = fresh.execute("assist.ask", Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "bad parameters for `assist.ask`: `text` required");
  Json number = Json::object();
  // A number is refused like a missing text; it is not turned into "5".
  number["text"] = 5;
  EXPECT_FALSE(fresh.execute("assist.ask", number));
  // The command a request leads to fails: so does the request.
  Json undo = Json::object();
  undo["text"] = "undo";
  auto nothing_to_undo = fresh.execute("assist.ask", undo);
  ASSERT_FALSE(nothing_to_undo);
  // Comparing with edit.undo run directly shows that the error is passed on unchanged, without
  // fixing its wording here.
  EXPECT_EQ(nothing_to_undo.error().display(), fresh.execute("edit.undo", Json::object()).error().display());
  Json analyze = Json::object();
  analyze["text"] = "analyze";
  auto no_tracks = fresh.execute("assist.ask", analyze);
  ASSERT_FALSE(no_tracks);
  EXPECT_NE(no_tracks.error().display().find("the project has no tracks"), std::string::npos);
}

TEST(AssistAskSlowTest, ForegroundActionsReply) {
  af::Project p;
  // One second of a 110 Hz sine: measuring loudness needs real sound, which the empty tracks of
  // the tests above do not have.
  p.add("Bass", af::sox("synth 1 sine 110 vol 0.3", "ask_bass"));
  davud_engine::Engine engine(p.session);
  Json params = Json::object();
  params["text"] = "analyze";
  auto out = engine.execute("assist.ask", params);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ((*out)["ran"], Json::array({"assist.analyze"}));
  const std::string reply = (*out)["reply"];
  // The readings depend on the measurement, so the pattern fixes just the wording around them.
  // regex_match must cover the whole reply, so any extra text fails the test.
  EXPECT_TRUE(std::regex_match(reply, std::regex(R"(Mix: -?[0-9.]+ LUFS, -?[0-9.]+ dBTP\. 1 track\(s\) measured\.)")))
      << reply;
  params["text"] = "normalize the gain";
  out = engine.execute("assist.ask", params);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ((*out)["reply"], "Gain staging done: 1 track(s) set to -20 LUFS at the input.");
  params["text"] = "mix it";
  out = engine.execute("assist.ask", params);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ((*out)["reply"],
            "Smart Mix done on 1 track(s): gain staged, low cuts and gentle compression by role, faders balanced. Undo "
            "restores everything.");
  // This runs on the project as gain staging and the mix left it, so again the shape of the reply
  // is checked and not its numbers.
  params["text"] = "master it for spotify";
  out = engine.execute("assist.ask", params);
  ASSERT_TRUE(out) << out.error().display();
  const std::string mastered = (*out)["reply"];
  EXPECT_TRUE(std::regex_match(mastered, std::regex(R"(Mastered for [^:]+: -?[0-9.]+ LUFS integrated, -?[0-9.]+ dBTP )"
                                                    R"(true peak \(EQ, glue compressor, tape and limiter on the Master\)\.)")))
      << mastered;
  EXPECT_EQ((*out)["ran"], Json::array({"assist.master"}));
}

}  // namespace assist_ask_test
