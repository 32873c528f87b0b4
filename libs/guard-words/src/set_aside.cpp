/*
 * Turns the name, track and reason of a plug-in set aside into the sentence its reader sees. The
 * window's functions choose an English form, translate it whole and fill in its marks last, so a
 * literal changed here needs its row in the caller's translation table changed too. The engine's
 * functions translate nothing: most wrap one shared clause and add their own ending. hang_text
 * joins two ways of telling, passing some reasons on to set_aside_text and looking up the others
 * in a table of sentences.
 */
#include "davud/guard_words/set_aside.h"

#include <algorithm>
#include <span>

#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_guard_words {

namespace {

// What the user is told for a call that stopped answering, by what it was
// doing: without a track, and on a track.
struct HangWords {
  // Compared by its characters with the reason hang_text is given, so an equal text finds the row
  // wherever it is stored.
  std::string_view reason;
  std::string_view alone;
  std::string_view on_track;
};

// The span points into a static array, so it and the rows found through it stay valid after the
// return. Rows are searched from the top, but the last one has a second role: hang_text falls back
// to it for a reason that no row holds. The row for processing audio must therefore stay at the
// end, and new rows go above it.
std::span<const HangWords> hang_words() {
  using namespace davud_plugin_guard;
  static const HangWords texts[] = {
      {kSaveHangReason,
       "%N stopped answering while it was saving its state and is set aside: the project keeps the state stored "
       "before. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was saving its state and is set aside: the project keeps the state "
       "stored before. Save your work and restart DAVUD."},
      {kStartHangReason,
       "%N stopped answering while it was starting to process audio and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was starting to process audio and is set aside. Save your work and "
       "restart DAVUD."},
      {kTeardownHangReason,
       "%N stopped answering while it was shutting down and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was shutting down and is set aside. Save your work and restart DAVUD."},
      {kOverrunReason,
       "%N wrote past the end of its audio buffers and is set aside: it is bypassed from now on. Save your work and "
       "restart DAVUD.",
       "%N on %T wrote past the end of its audio buffers and is set aside: it is bypassed from now on. Save your work "
       "and restart DAVUD."},
      {kDescriptorsReason,
       "%N tried to close DAVUD's own files and connections and is set aside: DAVUD kept them open, and the plug-in "
       "is bypassed from now on.",
       "%N on %T tried to close DAVUD's own files and connections and is set aside: DAVUD kept them open, and the "
       "plug-in is bypassed from now on."},
      {kEndReason,
       "%N tried to end DAVUD from a thread of its own and is set aside: DAVUD went on, and the plug-in is bypassed "
       "from now on.",
       "%N on %T tried to end DAVUD from a thread of its own and is set aside: DAVUD went on, and the plug-in is "
       "bypassed from now on."},
      {kLimitsReason,
       "%N tried to lower DAVUD's resource limits and is set aside: DAVUD kept its own, and the plug-in is bypassed "
       "from now on.",
       "%N on %T tried to lower DAVUD's resource limits and is set aside: DAVUD kept its own, and the plug-in is "
       "bypassed from now on."},
      {kMemoryReason,
       "%N made DAVUD's memory grow until it would run out and is set aside: it is bypassed from now on. Save your "
       "work and restart DAVUD.",
       "%N on %T made DAVUD's memory grow until it would run out and is set aside: it is bypassed from now on. Save "
       "your work and restart DAVUD."},
      {kLoadHangReason,
       "%N stopped answering while it was being loaded and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was being loaded and is set aside. Save your work and restart DAVUD."},
      {kStateLoadHangReason,
       "%N stopped answering while it was loading its state and is set aside: the project keeps its stored state. "
       "Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was loading its state and is set aside: the project keeps its stored "
       "state. Save your work and restart DAVUD."},
      {kEditorHangReason,
       "%N stopped answering while it was opening its window and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was opening its window and is set aside. Save your work and restart "
       "DAVUD."},
      {kParamsHangReason,
       "%N stopped answering while it was handling its parameters and is set aside. Save your work and restart "
       "DAVUD.",
       "%N on %T stopped answering while it was handling its parameters and is set aside. Save your work and "
       "restart DAVUD."},
      {kWindowHangReason,
       "%N stopped answering while it was updating its window and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was updating its window and is set aside. Save your work and restart "
       "DAVUD."},
      {kHangReason,
       "%N stopped answering while it was processing audio and is set aside. Save your work and restart DAVUD.",
       "%N on %T stopped answering while it was processing audio and is set aside. Save your work and restart "
       "DAVUD."},
  };
  return texts;
}

// Serves texts with and without a track: where the text has no %T, the empty track is simply not
// used. Both values go in during one pass, so a plug-in named "%T" keeps its name.
std::string named_on(std::string_view text, std::string_view name, std::string_view track) {
  return fill(text, {{"%T", track}, {"%N", name}});
}

// "<shown> is set aside by the Zavodu Redovavi (<reason>)", where `shown`
// is the plug-in's name as the sentence shows it, with its track.
std::string set_aside_clause(std::string shown, std::string_view reason) {
  return shown.append(" is set aside by the Zavodu Redovavi (").append(reason).append(")");
}

std::string quoted(std::string_view name) { return std::string("`").append(name).append("`"); }

}  // namespace

std::string found_text(std::string_view first_name, std::size_t count, std::string_view track, Translate tr) {
  if (count == 0) return {};
  // The track is told only when a single plug-in was found; with more than one, it is left out
  // even if the caller gave it.
  if (count == 1 && !track.empty()) {
    return named_on(tr("Zavodu Redovavi: %N on %T closed DAVUD the last time and is set aside. Your "
                       "projects open without it."),
                    first_name, track);
  }
  if (count == 1) {
    return fill(tr("Zavodu Redovavi: %N closed DAVUD the last time and is set aside. Your "
                   "projects open without it."),
                {{"%N", first_name}});
  }
  // The first plug-in is named, so only the others are counted: a count of 3 reads "%N and 2
  // more". The string is a local because a Mark holds just a view of it, which must last until
  // fill returns.
  const std::string more = std::to_string(count - 1);
  return fill(tr("Zavodu Redovavi: %N and %K more closed DAVUD the last time and are set aside. Your "
                 "projects open without them."),
              {{"%N", first_name}, {"%K", more}});
}

std::string set_aside_text(std::string_view name, std::string_view track, std::string_view reason, Translate tr) {
  // The reason is a text of its own and is translated separately before it fills %R. The form
  // supplies the full stop after it, so a reason that ended in one would show two.
  return fill(tr(track.empty() ? "%N is set aside and bypassed, its stored settings kept. %R."
                               : "%N on %T is set aside and bypassed, its stored settings kept. %R."),
              {{"%R", tr(reason)}, {"%T", track}, {"%N", name}});
}

std::string hang_text(std::string_view name, std::string_view track, std::string_view reason, Translate tr) {
  // These reasons are whole sentences about a call that threw or asked to end the program, not one
  // that got stuck, so they are shown as they are through %R instead of being matched to a row.
  // The check comes before the lookup, as the fallback there would tell them as stuck processing
  // audio.
  if (davud_mix::throw_reasons::is_threw_reason(reason) || davud_plugin_guard::is_end_in_call_reason(reason)) {
    return set_aside_text(name, track, reason, tr);
  }
  const auto texts = hang_words();
  // Any other reason is told as the audio code's.
  const auto found = std::ranges::find_if(texts, [&](const auto& t) { return t.reason == reason; });
  // The end iterator must not be read, so an unknown reason takes the last row: "a reason of no
  // step" is told as a plug-in that stopped answering while it was processing audio.
  const auto& chosen = found != texts.end() ? *found : texts.back();
  return named_on(tr(track.empty() ? chosen.alone : chosen.on_track), name, track);
}

std::string refused_insert_text(std::string_view name, std::string_view reason) {
  // The ending tells the user how to get the plug-in back, which the refusal during description
  // below leaves out.
  return set_aside_clause(quoted(name), reason) + "; allow it again in the plug-in list first";
}

std::string set_aside_as_described_text(std::string_view name, std::string_view reason) {
  return set_aside_clause(quoted(name), reason);
}

std::string refused_print_text(std::string_view name, std::string_view track, std::string_view reason) {
  // Only the name stands in backticks and the track follows them, as in "`Blue Drive` on Voice is
  // set aside". The track is added without a check, so an empty one would leave a bare " on ".
  return set_aside_clause(quoted(name).append(" on ").append(track), reason) + ": nothing was applied";
}

std::string bypassed_note(std::string_view name, std::string_view track, std::string_view reason,
                          std::string_view rendering) {
  std::string text = set_aside_clause(std::string(name).append(" on ").append(track), reason);
  // `rendering` is the subject of the closing words and brings its own article: "the export" gives
  // ": the export has it bypassed."
  text.append(": ").append(rendering).append(" has it bypassed.");
  return text;
}

std::string closed_file_clause(std::string_view name, std::string_view track, std::string_view doing) {
  // Starts with the colon because the caller appends it to a failure message already written, and
  // ends without a full stop.
  std::string text = ": ";
  text.append(name);
  // Unlike the notes above, this one allows for a plug-in with no known track and then drops " on
  // " as well.
  if (!track.empty()) text.append(" on ").append(track);
  // `doing` is a participle that completes "while it was": "read" for a file being read, "written"
  // when the caller names nothing.
  text.append(" closed the file while it was ").append(doing).append(" and is set aside");
  return text;
}

std::string set_aside_refusal(std::string_view id, davud_mix::SetAside why) {
  // There is no default case, so a compiler that checks enum switches can point out a value added
  // later without words.
  switch (why) {
    case davud_mix::SetAside::NotLoaded: return std::string(id) + ": set aside by the Zavodu Redovavi, not loaded";
    case davud_mix::SetAside::WhileStarted:
      return std::string(id) + ": set aside by the Zavodu Redovavi while it was started";
    // The id is left out, since the window puts the plug-in's name in front of this text.
    case davud_mix::SetAside::Window: return "this plug-in is set aside";
  }
  // Reached only by a value that is none of the cases above; it gets the wording that needs no id.
  return "this plug-in is set aside";
}

}  // namespace davud_guard_words
