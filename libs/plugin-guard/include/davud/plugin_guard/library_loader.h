#pragma once
// Opens and closes the libraries of plug-ins for the hosts. The C library's
// loader runs a library's constructors (and, as it closes, its destructors)
// holding a lock of the whole process, which every later open, close and
// symbol lookup anywhere in the process waits for, and so does every
// thread's first use of a thread-local object with a destructor: a
// constructor that never comes back stops the whole process, and a
// take-back that jumped out of it would leave the lock held for good. So the
// first load of a library in a process is tried in a process of its own (the
// trial child, where the program is given one: setup.h says what a process
// that links the guard sets up; a library that loaded there in
// an earlier start and is unchanged since is known from the record, and one
// whose load did not come back is refused at once from then on), and a
// library whose load does not come back there is never loaded here: the wait for the trial is
// where a take-back of the caller's watched call lands (which sets the
// plug-in aside and tells it), a caller outside a watched call (a listing of
// the plug-ins) gives it up after the time a call may take (the process
// Guardian's hang_seconds), and loading of the other plug-ins goes on. A
// library whose load came back there has the whole time a call may take for
// its load here: the hang watch counts the caller's call anew from then on.
// The load here is a held section (held_section.h), never jumped out of.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace davud_plugin_guard::library {

// Why a library was not opened.
struct Refused {
  enum class Why {
    Loader,            // the C library's loader failed; `text` is its own words (may be empty)
    StoppedAnswering,  // its load did not come back in its trial in time, or the caller was taken back
  };
  Why why = Why::Loader;
  std::string text;
};

// Opens `file` (RTLD_NOW | RTLD_LOCAL) and answers its handle.
std::expected<void*, Refused> open(const std::filesystem::path& file);

// The program run as `program kTrialSwitch file descriptor` to try a library's load in
// a process of its own (`... file descriptor kTrialApart` for a load into a
// namespace apart); none (the default) opens libraries here directly.
inline constexpr std::string_view kTrialSwitch = "--library-trial";
inline constexpr std::string_view kTrialApart = "apart";
void set_trial_program(std::filesystem::path program);
// Opens every library here with no trial, as a process that loads only
// libraries of its own may (a test of the hosts); a trial program set
// before or after is used all the same.
void open_untried_here();
// Whether a trial program is set or open_untried_here was called
// (setup.h checks it before a Guardian watches).
bool trials_set_up();

// Keeps what came of each library's trial in the file `record` (in the
// settings folder), read now: a library file tried in an earlier start and
// unchanged since (its place, inode, size and times) is not tried again; one
// that loaded there is loaded at once, one that did not is refused at once
// with the reason its trial gave (the loader's words, how it crashed, or that
// its load did not come back). A new or changed one is tried again. Without
// it every start tries each library once.
void keep_trials_in(std::filesystem::path record);
// Forgets the libraries the loader refused in their trials, here and in the
// record, so that each is tried again: a rescan of the plug-ins, asked for
// once what a library lacked is installed, finds it loading.
void forget_failed_trials();
inline constexpr std::string_view kTrialRecordName = "tried-libraries.json";

// The trial child's side, for the program's entry: for {kTrialSwitch, file},
// {kTrialSwitch, file, descriptor} or {kTrialSwitch, file, descriptor,
// kTrialApart} (loaded as dlmopen loads it into a new namespace) it loads the library and answers the
// status to end with at once (0 loaded, 1 not, the loader's words then
// written to the descriptor given); not handled for any other arguments.
struct TrialEntry {
  bool handled = false;
  int status = 0;
};
TrialEntry trial_entry(std::span<const std::string> arguments);

// Where a load another maker's code asks for puts the library: among the
// program's libraries (dlopen, or dlmopen into the program's namespace), or
// into a namespace apart (dlmopen), where its constructors, and those of the
// libraries it needs, run anew even where the program holds them already.
enum class Place { Shared, Apart };

// A load another maker's code asks for itself (its own dlopen or dlmopen,
// which the program's entries stand in front of), from inside a call into it
// or on a thread of its own: whether `file` (the library's path, or a name
// the loader is to search for) may be loaded at `place` here (none), or why
// not. Its first load at that place in a start is tried in the trial child
// as it will be loaded (into a namespace apart too), as open() tries one, and
// what came of it is kept as for open(), for each place apart. The caller holds a held section
// (held_section.h) around this and the load that follows: a take-back of its
// watched call waits there and ends the wait, to be made as the section is
// left; outside a watched call the wait is given up after the time a call
// may take. Refused: the load is not to be made, and it is counted for the
// calling thread (own_loads_refused).
std::optional<Refused> own_load_refused(const std::string& file, Place place = Place::Shared);
// How many own loads were refused on the calling thread so far: a host
// compares the counts around a call of a plug-in that no watch guards (a
// CLAP entry's init as the plug-ins are listed) to give that plug-in up.
std::uint64_t own_loads_refused() noexcept;

// Closes a library opened here, on the calling thread, as a held section
// (held_section.h): its destructors run there, never jumped out of.
void close(void* library) noexcept;

}  // namespace davud_plugin_guard::library
