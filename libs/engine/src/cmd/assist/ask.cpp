/*
 * Turns one typed sentence in English, Portuguese or Spanish into engine commands and a short
 * reply. The text is folded, split into words and tested against the keyword lists in a fixed
 * order; the first rule that fits decides what runs, so moving a rule changes the outcome for
 * sentences that fit two. Help comes first, then the Assist actions found by `action_here`, then
 * new tracks, tempo, history, mute, solo, volume and transport. Commands go through `run`, which
 * collects the ids of those that succeeded, and a failed command's error is returned in place of a
 * reply.
 */
#include "davud/engine/cmd/assist/ask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "unicode_text.h"

namespace davud_engine::cmd::assist {

namespace {

using List = std::span<const std::string_view>;

// Entries in these lists are word beginnings, so "masteriz" covers "masterizar". They are compared
// as they stand with folded text, hence lower case and no accents.
constexpr std::string_view kHelp[] = {"help", "ajuda", "ayuda", "o que", "what can"};
constexpr std::string_view kMaster[] = {"master", "masteriz", "masteris", "mastering"};
// The order is a priority: `action_here` takes the first entry that fits some word, so "cd or
// spotify" gives "spotify". The entry itself is passed on as the target name, so each one must
// also be a key that `master_target` knows.
constexpr std::string_view kTarget[] = {"spotify", "apple", "youtube", "amazon", "tidal",     "deezer", "cd",
                                        "club",    "balada", "dj",     "broadcast", "tv", "radio",  "podcast"};
constexpr std::string_view kAnalyze[] = {"analys", "analyz", "analis", "loudness", "lufs", "medir", "measure"};
constexpr std::string_view kGain[] = {"gain", "ganho", "ganancia", "normaliz", "nivela", "staging"};
constexpr std::string_view kMix[] = {"mix", "mixa", "mezcl", "balanc", "equilibr"};
constexpr std::string_view kTrack[] = {"faixa", "faixas", "track", "pista", "trilha"};
constexpr std::string_view kCreate[] = {"nova", "novas", "new", "add", "adicion", "cria", "crea", "nueva", "nuevas", "mais"};
constexpr std::string_view kMono[] = {"mono"};
constexpr std::string_view kAux[] = {"aux", "bus", "barramento"};
constexpr std::string_view kMidi[] = {"midi"};
constexpr std::string_view kInstrument[] = {"instrument", "synth", "sintet"};
constexpr std::string_view kTempo[] = {"bpm", "tempo", "andamento"};
constexpr std::string_view kUndo[] = {"undo", "desfaz", "deshac", "volta"};
constexpr std::string_view kRedo[] = {"redo", "refaz", "rehac"};
constexpr std::string_view kMute[] = {"mute", "silenci", "muta", "cala"};
// "unmute" does not begin with "mute", so it needs its own list to open the mute rule. The wider
// `kUnmute` only picks the direction once that rule is open: "quita" alone starts nothing, but
// "quita mute" unmutes.
constexpr std::string_view kUnmuteTrigger[] = {"unmute", "desmut"};
constexpr std::string_view kUnmute[] = {"unmute", "desmut", "quita", "tira o mute"};
constexpr std::string_view kSolo[] = {"solo"};
constexpr std::string_view kVolume[] = {"volume", "abaix", "baixa", "diminu", "lower", "down", "quieter", "baja",
                                        "sube",   "aument", "raise", "louder", "up",    "sobe"};
// "menos" here and "mais" in `kRaise` are absent from `kVolume`, so they steer a volume request
// but cannot start one.
constexpr std::string_view kLower[] = {"abaix", "baixa", "diminu", "lower", "down", "quieter", "baja", "menos"};
constexpr std::string_view kRaise[] = {"sube", "aument", "raise", "louder", "up", "sobe", "mais"};
constexpr std::string_view kVolumeWord[] = {"volume"};
constexpr std::string_view kRecord[] = {"record", "grav", "rec", "graba"};
constexpr std::string_view kStop[] = {"stop", "para", "pare", "parar", "deten"};
constexpr std::string_view kPlay[] = {"play", "toca", "tocar", "reproduz", "ouvir", "escuchar", "listen"};
constexpr std::string_view kLoop[] = {"loop", "repet"};

struct NumberWord {
  std::string_view word;
  int value;
};
// These are compared as whole words, not beginnings; otherwise "um" would fit any longer word that
// starts with it.
constexpr NumberWord kNumberWords[] = {
    {"one", 1},   {"um", 1},     {"uma", 1},    {"uno", 1},    {"una", 1},   {"two", 2},    {"dois", 2},
    {"duas", 2},  {"dos", 2},    {"three", 3},  {"tres", 3},   {"four", 4},  {"quatro", 4}, {"cuatro", 4},
    {"five", 5},  {"cinco", 5},  {"six", 6},    {"seis", 6},   {"eight", 8}, {"oito", 8},   {"ocho", 8},
    {"ten", 10},  {"dez", 10},   {"diez", 10},
};

constexpr std::string_view kUnrecognised = "I didn't catch that. ";
constexpr std::string_view kWhichTrack = "Which track? Say its name, e.g. \"mute Bass\".";

bool begins(std::string_view word, std::string_view entry) { return word.starts_with(entry); }

// An entry of several words matches consecutive words: the leading ones
// whole, the last one as a beginning.
bool phrase_at(std::span<const std::string_view> words, std::size_t at, std::string_view phrase) {
  // For "tira o mute" and the words "tira", "o", "mutes", the first two must be equal to their
  // parts and "mutes" only has to begin with "mute". Running out of words part-way is a miss.
  std::size_t k = at;
  while (true) {
    const auto blank = phrase.find(' ');
    if (k >= words.size()) return false;
    if (blank == std::string_view::npos) return begins(words[k], phrase);
    if (words[k] != phrase.substr(0, blank)) return false;
    phrase.remove_prefix(blank + 1);
    ++k;
  }
}

// The index of the first word that begins with an entry of the list.
std::optional<std::size_t> first_word_from(std::span<const std::string_view> words, List list) {
  for (std::size_t i = 0; i < words.size(); ++i)
    for (const auto entry : list)
      if (phrase_at(words, i, entry)) return i;
  return std::nullopt;
}

bool has(std::span<const std::string_view> words, List list) { return first_word_from(words, list).has_value(); }

// An optional sign, digits with at most one point, at least one digit.
std::optional<double> read_decimal(std::string_view word) {
  // Other characters are dropped and a comma becomes a point, so "-3,5db" is kept as "-3.5" and
  // "120bpm" as "120". A sign after the first kept character, as in "3-4", makes the word
  // unreadable.
  std::string kept;
  for (const char c : word) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') kept.push_back(c);
    if (c == ',') kept.push_back('.');
  }
  std::string_view digits = kept;
  const bool negative = !digits.empty() && digits.front() == '-';
  // The sign is taken off and applied at the end, because the padding below puts a zero in front
  // and `from_chars` does not accept a plus sign.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  if (std::count(digits.begin(), digits.end(), '.') > 1) return std::nullopt;
  if (digits.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  // A leading and a trailing zero make ".5" and "5." whole numbers to read.
  std::string text(1, '0');
  text.append(digits);
  text.push_back('0');
  // Without a point the added trailing zero would multiply by ten: "12" has become "0120" and must
  // go back to "012".
  if (text.find('.') == std::string::npos) text.pop_back();
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for a double is reported as an error here and so counts as no number.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Runs one command; a success is added to `ran`.
CommandResult run(Engine& engine, Json& ran, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  if (result) ran.push_back(std::string(id));
  return result;
}

// A missing key, a value that is not an array or a result that is not an object all count as 0, so
// a reply can be worded from any result.
std::size_t length_of(const Json& result, std::string_view key) {
  const auto found = result.is_object() ? result.find(key) : result.end();
  return result.is_object() && found != result.end() && found->is_array() ? found->size() : 0;
}

// Gives the value as JSON text, so a number prints as it stands in the report and an absent one
// prints as "null".
std::string json_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return "null";
  const auto found = object.find(key);
  return found == object.end() ? "null" : found->dump();
}

std::string slow_reply(const SlowAction& action, const Json& r) {
  if (action.id == "assist.analyze") {
    // The `contains` test must come before the lookup, since indexing a const JSON object with an
    // absent key is not allowed.
    const Json mix = r.is_object() && r.contains("mix") ? r["mix"] : Json(nullptr);
    return fmt::format("Mix: {} LUFS, {} dBTP. {} track(s) measured.", json_text(mix, "lufs"),
                       json_text(mix, "true_peak_db"), length_of(r, "tracks"));
  }
  if (action.id == "assist.gain_stage")
    return fmt::format("Gain staging done: {} track(s) set to -20 LUFS at the input.", length_of(r, "tracks"));
  if (action.id == "assist.master") {
    const bool named = r.is_object() && r.contains("target") && r["target"].is_string();
    return fmt::format(
        "Mastered for {}: {} LUFS integrated, {} dBTP true peak (EQ, glue compressor, tape and limiter on the Master).",
        named ? r["target"].get<std::string>() : std::string("streaming"), json_text(r, "lufs"),
        json_text(r, "true_peak_db"));
  }
  // What is left is "assist.mix", the only other id that `action_here` produces.
  return fmt::format(
      "Smart Mix done on {} track(s): gain staged, low cuts and gentle compression by role, faders balanced. Undo "
      "restores everything.",
      length_of(r, "tracks"));
}

Json id_list(const std::vector<davud_model::TrackId>& ids) {
  Json out = Json::array();
  for (const auto id : ids) out.push_back(id.value);
  return out;
}

}  // namespace

// The result holds views into `text`, so the caller must keep that string alive and unchanged
// while it uses the words. Runs of separators yield no empty words.
Words words_of(std::string_view text) {
  Words out;
  std::size_t begin = 0;
  auto cut = [&](std::size_t end) {
    if (end > begin) out.push_back(text.substr(begin, end - begin));
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = unicode_text::decode_at(text, i);
    // Comma and point are not separators, which keeps "3,5" and "-1.5" in one piece for
    // `read_decimal`. Bytes that do not decode stay part of the word around them.
    const bool separator = c.valid && (unicode_text::is_white_space(c.code) || c.code == U'!' || c.code == U'"' ||
                                       c.code == U':' || c.code == U';' || c.code == U'?');
    if (separator) {
      cut(i);
      begin = i + c.size;
    }
    i += c.size;
  }
  // The last word has no separator after it, so it is cut here.
  cut(text.size());
  return out;
}

// Words are tried from the left and the first readable one wins: "tempo 120 not 90" gives 120.
std::optional<double> number(std::span<const std::string_view> words) {
  for (const auto word : words)
    if (const auto value = read_decimal(word); value && std::isfinite(*value)) return value;
  return std::nullopt;
}

int track_count(std::span<const std::string_view> words) {
  std::optional<double> count = number(words);
  if (count) {
    const double rounded = std::round(*count);
    // Clamping is done on the double, before the cast, so a huge number cannot overflow the int: 0
    // gives 1, 2.5 gives 3 and 500 gives 64.
    return static_cast<int>(std::clamp(rounded, 1.0, 64.0));
  }
  // Number words count only when no digits were found anywhere, and a request with neither means
  // one track.
  for (const auto word : words)
    for (const auto& entry : kNumberWords)
      if (word == entry.word) return entry.value;
  return 1;
}

std::vector<davud_model::TrackId> named_tracks(const davud_model::CowList<davud_model::track::Track>& tracks,
                                               std::string_view folded) {
  // A copy of the text in which each character that is not a letter or digit becomes a space, so
  // "mute bass, drums" can match a two-word name only where single spaces stand in the right
  // places.
  std::string match;
  match.reserve(folded.size());
  for (std::size_t i = 0; i < folded.size();) {
    const auto c = unicode_text::decode_at(folded, i);
    if (c.valid && unicode_text::is_alphanumeric(c.code)) match.append(folded.substr(i, c.size));
    else match.push_back(' ');
    i += c.size;
  }
  // Master tracks are left out unless the text contains "master", so a master with an everyday
  // name is not picked by accident.
  const bool says_master = folded.find("master") != std::string_view::npos;
  std::vector<std::pair<std::size_t, davud_model::TrackId>> found;
  for (const auto& track : tracks) {
    if (track.kind == davud_model::track::TrackKind::Master && !says_master) continue;
    const std::string name = fold(track.name);
    // A name under two bytes would be found inside almost any sentence, because the search below
    // also matches within longer words.
    if (name.size() < 2) continue;
    if (match.find(name) != std::string::npos) found.emplace_back(name.size(), track.id);
  }
  // Longer names come first, and equal lengths keep the session's order. With tracks "Kick" and
  // "Kick In", the text "mute kick in" returns both, "Kick In" leading.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<davud_model::TrackId> out;
  out.reserve(found.size());
  for (const auto& [length, id] : found) out.push_back(id);
  return out;
}

// Decides without running anything. Mastering is tested before analysis because "lufs" is also an
// analysis word: "master to -14 lufs" must not end as a measurement. Help gives none, since `ask`
// answers it by itself.
std::optional<SlowAction> action_here(std::span<const std::string_view> words) {
  if (has(words, kHelp)) return std::nullopt;
  if (has(words, kMaster)) {
    Json params = Json::object();
    for (const auto entry : kTarget) {
      if (std::any_of(words.begin(), words.end(), [&](std::string_view w) { return begins(w, entry); })) {
        params["target"] = std::string(entry);
        break;
      }
    }
    const auto lufs = std::find_if(words.begin(), words.end(), [](std::string_view w) { return begins(w, "lufs"); });
    if (lufs != words.end()) {
      const auto at = static_cast<std::size_t>(lufs - words.begin());
      // Only the word before "lufs" and that word itself are read, so other numbers in the
      // sentence are ignored. In "master to -14 lufs" the index is 3, and words 2 and 3 give -14.
      // At index 0 there is no earlier word to include.
      const auto from = at == 0 ? 0 : at - 1;
      if (const auto value = number(words.subspan(from, at - from + 1))) params["lufs"] = *value;
    }
    return SlowAction{"assist.master", std::move(params)};
  }
  if (has(words, kAnalyze)) return SlowAction{"assist.analyze", Json::object()};
  if (has(words, kGain)) return SlowAction{"assist.gain_stage", Json::object()};
  if (has(words, kMix)) {
    // "solo the mix" is about single tracks, so it is left for the solo rule in `ask`.
    const bool mute_or_solo = std::any_of(words.begin(), words.end(), [](std::string_view w) {
      return begins(w, "mute") || begins(w, "solo");
    });
    if (!mute_or_solo) return SlowAction{"assist.mix", Json::object()};
  }
  return std::nullopt;
}

// Folds and splits just as `ask` does, so both settle on the same action for the same text.
std::optional<SlowAction> slow_request(std::string_view text) {
  const std::string folded = fold(text);
  return action_here(words_of(folded));
}

CommandResult ask(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "assist.ask";
  const auto text = params.is_object() ? params.find("text") : params.end();
  if (!params.is_object() || text == params.end() || !text->is_string())
    return std::unexpected(bad(kId, "`text` required"));
  const std::string folded = fold(text->get<std::string>());
  const Words words = words_of(folded);
  Json ran = Json::array();
  // `ran` is moved into the answer, so a path may call this once only, as its return value.
  auto reply = [&](std::string said) -> CommandResult {
    Json out = Json::object();
    out["reply"] = std::move(said);
    out["ran"] = std::move(ran);
    return out;
  };
  if (has(words, kHelp)) return reply(std::string(kHelpText));

  if (const auto action = action_here(words)) {
    // The action runs to its end inside this call, and its own result supplies the figures for the
    // reply.
    const auto result = run(engine, ran, action->id, action->params);
    if (!result) return result;
    return reply(slow_reply(*action, *result));
  }

  // 1: new tracks.
  if (has(words, kTrack) && has(words, kCreate)) {
    // "add two midi tracks" becomes count 2, format "stereo" and kind "midi". The kinds are tested
    // in order, so "midi instrument" means midi, and audio is the default.
    const int count = track_count(words);
    const std::string format = has(words, kMono) ? "mono" : "stereo";
    const std::string kind = has(words, kAux)          ? "aux"
                             : has(words, kMidi)       ? "midi"
                             : has(words, kInstrument) ? "instrument"
                                                       : "audio";
    Json p = Json::object();
    p["count"] = count;
    p["format"] = format;
    p["kind"] = kind;
    if (auto done = run(engine, ran, "track.new", p); !done) return done;
    return reply(fmt::format("Added {} {} {} track(s).", count, format, kind));
  }
  // 2: tempo.
  if (has(words, kTempo)) {
    // Without a number the sentence falls through to the later rules, so "toca no tempo" still
    // starts playback.
    if (const auto bpm = number(words)) {
      const double clamped = std::clamp(*bpm, 5.0, 999.0);
      Json p = Json::object();
      p["bpm"] = clamped;
      p["at"] = 0;
      if (auto done = run(engine, ran, "event.tempo", p); !done) return done;
      return reply(fmt::format("Tempo set to {} BPM.", clamped));
    }
  }
  // 3, 4: history.
  if (has(words, kUndo)) {
    if (auto done = run(engine, ran, "edit.undo", Json::object()); !done) return done;
    return reply("Undone.");
  }
  if (has(words, kRedo)) {
    if (auto done = run(engine, ran, "edit.redo", Json::object()); !done) return done;
    return reply("Redone.");
  }
  // Called only by the rules that need names, so the others do not walk the track list.
  const auto named = [&] { return named_tracks(engine.session().tracks, folded); };
  // 5: mute.
  if (has(words, kMute) || has(words, kUnmuteTrigger)) {
    const auto tracks = named();
    // No named track is a normal reply with an empty `ran`, not an error.
    if (tracks.empty()) return reply(std::string(kWhichTrack));
    const bool unmute = has(words, kUnmute);
    Json p = Json::object();
    p["tracks"] = id_list(tracks);
    p["value"] = !unmute;
    if (auto done = run(engine, ran, "mix.mute", p); !done) return done;
    return reply(fmt::format("{} {} track(s).", unmute ? "Unmuted" : "Muted", tracks.size()));
  }
  // 6: solo.
  if (has(words, kSolo)) {
    const auto tracks = named();
    // Solo without a track name clears the solos, whereas mute asks which track is meant.
    if (tracks.empty()) {
      if (auto done = run(engine, ran, "mix.clear_solos", Json::object()); !done) return done;
      return reply("Cleared all solos.");
    }
    Json p = Json::object();
    p["tracks"] = id_list(tracks);
    p["value"] = true;
    if (auto done = run(engine, ran, "mix.solo", p); !done) return done;
    return reply(fmt::format("Soloed {} track(s).", tracks.size()));
  }
  // 7: volume.
  if (has(words, kVolume)) {
    if (const auto tracks = named(); !tracks.empty()) {
      const auto amount = number(words);
      const bool lower = has(words, kLower);
      Json p = Json::object();
      p["tracks"] = id_list(tracks);
      // "volume bass -6" sets -6 dB outright, and with no number 0 dB. A raising or lowering word
      // makes it a relative change, even beside "volume".
      if (has(words, kVolumeWord) && !lower && !has(words, kRaise)) {
        p["db"] = amount.value_or(0.0);
      } else {
        // The direction comes from the word, so the typed sign is dropped: "lower bass -2" and
        // "lower bass 2" both give -2. The step is 3 dB when no number is given.
        const double by = amount ? std::fabs(*amount) : 3.0;
        p["delta_db"] = lower ? -by : by;
      }
      if (auto done = run(engine, ran, "mix.volume", p); !done) return done;
      return reply(fmt::format("Volume changed on {} track(s).", tracks.size()));
    }
  }
  // 8 to 11: transport and loop.
  struct Simple {
    List words;
    std::string_view id;
    std::string_view said;
  };
  const Simple simple[] = {
      {kRecord, "transport.record", "Recording."},
      {kStop, "transport.stop", "Stopped."},
      {kPlay, "transport.play", "Playing."},
      {kLoop, "options.loop_playback", "Loop playback toggled."},
  };
  // The first fitting row wins, so "stop playing" stops because that row stands above play.
  for (const auto& row : simple) {
    if (!has(words, row.words)) continue;
    if (auto done = run(engine, ran, row.id, Json::object()); !done) return done;
    return reply(std::string(row.said));
  }
  return reply(std::string(kUnrecognised) + std::string(kHelpText));
}

}  // namespace davud_engine::cmd::assist
