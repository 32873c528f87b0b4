#pragma once
// Every sentence about a plug-in of another maker that the Zavodu Redovavi
// set aside. The window's take the caller's translation (its table has a row
// for each English form here); the engine's replies and notes are English
// and name the plug-in as the Zavodu Redovavi knows it, since nothing set
// aside is loaded to be named.

#include <cstddef>
#include <string>
#include <string_view>

#include "davud/guard_words/fill.h"
#include "davud/mix/set_aside.h"

namespace davud_guard_words {

// ---- the window's ----

// The report of plug-ins set aside at this start for closing DAVUD the last
// time: the first one named, with its track when it alone was found and its
// track is known; empty for none.
std::string found_text(std::string_view first_name, std::size_t count, std::string_view track = {},
                       Translate tr = as_written);

// A plug-in set aside and bypassed where it is inserted, its stored settings
// kept: its name, its track (none when no track holds it) and the reason it
// was set aside (translated too).
std::string set_aside_text(std::string_view name, std::string_view track, std::string_view reason,
                           Translate tr = as_written);

// A plug-in that stopped answering (or failed with an error, told as
// set_aside_text) and is set aside, by what it was doing as `reason` says; a
// reason of no other step is told as one stuck processing audio.
std::string hang_text(std::string_view name, std::string_view track, std::string_view reason,
                      Translate tr = as_written);

// ---- the engine's ----

// Each begins with the one clause "<name> is set aside by the Zavodu
// Redovavi (<reason>)", the name in backticks in a refusal.

// An insert of a plug-in set aside, refused.
std::string refused_insert_text(std::string_view name, std::string_view reason);
// An insert refused as the plug-in is set aside while it is described (it failed there).
std::string set_aside_as_described_text(std::string_view name, std::string_view reason);

// A print (an effect applied to audio) through a plug-in set aside on `track`, refused.
std::string refused_print_text(std::string_view name, std::string_view track, std::string_view reason);

// A note of a render (`rendering`: "the export", ...) that ran without a
// plug-in of `track` set aside.
std::string bypassed_note(std::string_view name, std::string_view track, std::string_view reason,
                          std::string_view rendering);

// What a failed write says after its own words when a plug-in (on `track`,
// may be empty) closed the file being written (or, `doing` "read", being
// read) and was set aside for it, beginning with ": ".
std::string closed_file_clause(std::string_view name, std::string_view track, std::string_view doing = "written");

// ---- the log's, and the hosts' refusals ----

// What mix's refusal of the plug-in `id` set aside says: a log line of an
// instance not made (naming the id), or an editor's refusal to open its
// window, which the window shows after the plug-in's name. Fits
// `davud_mix::SetAsideWords`.
std::string set_aside_refusal(std::string_view id, davud_mix::SetAside why);

}  // namespace davud_guard_words
