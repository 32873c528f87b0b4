#pragma once
// The local control server: JSON requests, one per line, over TCP on
// 127.0.0.1 only, handed to the UI thread through a bounded queue. Only
// processes of the program's own user are served: a connection whose peer
// socket belongs to any other user (root too) is closed before anything of
// it is read, and such refusals are summarised in the log rather than
// written one line each. A connection that stalls or sits idle is closed
// too, so that a stuck or forgotten tool cannot hold the connection places
// for ever.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "davud/studio/owed_replies.h"
#include "davud/ui/control.h"

namespace davud_studio::control_server {

struct Limits {
  std::size_t connections = 16;
  std::size_t queue = 16;
  std::size_t line_bytes = 90'527'064;  // line feed not counted
  std::chrono::milliseconds reply_wait{90'000};
  // A started line with no further byte for this long ends the connection;
  // so does a reply the peer takes no byte of for this long.
  std::chrono::milliseconds partial_line_wait{30'000};
  // A connection with no complete request this long after it was made, or
  // after its last reply, ends and gives its place back; bytes that trickle
  // in without finishing a line do not keep it open.
  std::chrono::milliseconds idle_wait{60'000};
  // Refused connections after the first are counted and logged as one line
  // per this long.
  std::chrono::milliseconds refusal_summary_every{60'000};
};

// `limits` with the idle wait and the refusal summary's period taken from
// DAVUD_CONTROL_IDLE_SECONDS and DAVUD_CONTROL_REFUSAL_SUMMARY_SECONDS where
// they hold a positive number of seconds (fractions allowed), through
// `lookup` (which gives null for an unset name).
Limits limits_from_env(Limits limits, const std::function<const char*(const char*)>& lookup);

// Asks the UI to run a frame now; callable from any thread.
using UiWake = std::function<void()>;

struct Started {
  davud_ui::control::ControlReceiver requests;
  std::optional<std::uint16_t> port;  // the port bound; none when binding failed
};

// Binds 127.0.0.1:`port` (0: any free port), announces the port on standard
// output ("DAVUD_CONTROL_PORT=<port>") and serves until the process ends.
// The receiver never yields a request when binding failed. Every request
// handed to the UI is counted in `owed`, where given, until its reply is
// written.
Started start_with(std::uint16_t port, UiWake ui_wake, const Limits& limits = {},
                   std::shared_ptr<OwedReplies> owed = nullptr);
// start_with with the limits of the process environment (limits_from_env).
davud_ui::control::ControlReceiver start(std::uint16_t port, UiWake ui_wake,
                                         std::shared_ptr<OwedReplies> owed = nullptr);

}  // namespace davud_studio::control_server
