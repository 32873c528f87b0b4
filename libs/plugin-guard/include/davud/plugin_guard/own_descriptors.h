#pragma once
// The program's own descriptors, which no call into a plug-in may take away.
// A plug-in that closes every descriptor it can (close(3..1023), as a
// helper that daemonises itself does) or puts /dev/null over them would take
// the program's window-system connection (a fatal error at the next
// request), its control connections and its guard files with it. The
// program's close and dup entries ask may_take_descriptor inside a kept call
// (kept_state.h) and refuse a descriptor kept here, as if it were not open;
// the call's plug-in is noted as having tried (Misdeed::Descriptors), so that
// it is set aside and bypassed while the program goes on.
//
// Kept are the descriptors open before any plug-in's code first runs (the
// log, the window system's, the audio's), and those the program opens for
// good later (its guard files, its control connections); each with the file
// it was, so that a number the program gave back without its close entry
// (through the C library's own closing) and a plug-in got again is the
// plug-in's. Descriptors from 3 up to kKeptDescriptors are kept; the
// standard three are left to plug-ins that quieten their output.

#include <cstdint>

namespace davud_plugin_guard {

inline constexpr int kKeptDescriptors = 4096;

// Keeps every descriptor open now (from 3 up). Not for the audio thread.
void keep_open_descriptors() noexcept;
// Keeps one the program opened; forgets one it closes or hands over.
void keep_descriptor(int fd) noexcept;
void forget_descriptor(int fd) noexcept;
// Keeps, besides the listening socket `listener` itself (kept as any other),
// every connection it accepts from the moment the system made it: a call
// that sweeps the descriptors between the program's accept and its keeping
// of the number would take the connection before the program could keep it.
// Such a connection is known by its own address, the listener's. Up to
// kKeptListeners of them; false when there is no room or `listener` has no
// address.
inline constexpr int kKeptListeners = 4;
bool keep_connections_of(int listener) noexcept;
// Whether a kept call may close `fd` or put another descriptor in its place:
// false for the program's own (a connection of a listener kept by
// keep_connections_of among them, kept from then on), and the plug-in whose marked call runs on
// this thread (on a thread of a plug-in's own, that plug-in) is noted as
// having tried. Inside the program's own step (ProgramsOwnStep) any may,
// and is forgotten as the program's own close forgets it. One system call for a kept number; for another, while a
// listener's connections are kept, one more, and one for a socket.
bool may_take_descriptor(int fd) noexcept;

// A step of the program's own made on this thread inside a kept call (a
// library's trial in another process, and the record of it, made as the
// library is opened in a plug-in's call): while one lives, what the thread
// closes or replaces is the program's, as outside a kept call. Without it,
// the trial's pipes and the settings folder its record is written beside
// would be noted as taken by the plug-in, and a save or autosave of the
// program that ran meanwhile would set that plug-in aside as having closed
// its files. Nests; one plain store each way.
class ProgramsOwnStep {
 public:
  ProgramsOwnStep() noexcept;
  ~ProgramsOwnStep();
  ProgramsOwnStep(const ProgramsOwnStep&) = delete;
  ProgramsOwnStep& operator=(const ProgramsOwnStep&) = delete;
};
// Whether the calling thread runs such a step now.
bool in_programs_own_step() noexcept;

// A descriptor the program does not keep that a kept call closed (or put
// another in place of) may still be one the program writes through (an
// export's file, opened for a while only): the program's close and dup
// entries note each open one taken so, with the plug-in whose call took it
// (as may_take_descriptor names it) and the count of such takings then, so
// that a write the program makes on it and that fails names the plug-in. A
// few plain stores after one system call.
void note_taken_in_call(int fd) noexcept;
// The count of takings noted so far.
std::uint64_t takings_in_calls() noexcept;
// The plug-in (its process name, guardian.h) that took `fd` after the
// count was `since`; 0 none.
std::uint32_t taken_by(int fd, std::uint64_t since) noexcept;
// The same, only where what it took was the file `device`/`inode` (as
// fstat told them): a number the program holds is its own file's, never
// one a plug-in opened and closed of its own before the program got it.
std::uint32_t taken_by(int fd, std::uint64_t device, std::uint64_t inode, std::uint64_t since) noexcept;
// The plug-in that took any descriptor of the file `device`/`inode` after
// the count was `since` (a file the program reads through descriptors it
// does not see, such as an import's); 0 none. Looks at every number.
std::uint32_t taken_file_by(std::uint64_t device, std::uint64_t inode, std::uint64_t since) noexcept;

}  // namespace davud_plugin_guard
