#pragma once
// Whether the JACK server our clients would talk to is there, and which run
// of it: read from the server's socket, never through libjack, so asking
// costs a connect() and prints nothing. A client of a server that is gone
// must not be closed through libjack (that can crash or hang inside it);
// knowing which run a client was opened on tells a restarted server apart
// from the one that died.

#include <optional>
#include <string>
#include <sys/types.h>

namespace davud_playback::jack_server {

// One run of a server: its socket file, made anew by every start.
struct Run {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// The socket of the server libjack would connect to (JACK_DEFAULT_SERVER, or "default").
std::string socket_path();

// The server's run when one answers on its socket; none when no server is there.
std::optional<Run> running();

}  // namespace davud_playback::jack_server
