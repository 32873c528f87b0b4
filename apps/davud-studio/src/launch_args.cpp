/*
 * Turns the program's arguments into LaunchArgs, or into a ParseError whose text is ready to print
 * and whose kind tells help and version requests from real errors. parse() filters the arguments,
 * walks them once from left to right and stops at the first that ends the run. The control value
 * is only collected during the walk; afterwards the environment fills in for a missing one, and
 * either is checked in the same way.
 */
#include "davud/studio/launch_args.h"

#include "davud/automation/control_target.h"
#include "davud/studio/logging.h"
#include "davud/studio/text.h"

namespace davud_studio::launch_args {

namespace {

using davud_automation::args::ControlOption;

constexpr std::string_view control_display = "--control <PORT>";

// Lays out the message, then an indented tip if there is one, then the usage line and a pointer to
// --help, with blank lines between them.
ParseError error(std::string message, std::string tip = {}) {
  std::string text = "error: ";
  text.append(message).append("\n");
  if (!tip.empty()) text.append("\n  tip: ").append(tip).append("\n");
  text.append("\n").append(usage_line()).append("\n\nFor more information, try '--help'.\n");
  return {ParseError::Kind::Error, std::move(text)};
}

// Drops "-psn_..." arguments (added by some launchers) before any "--".
std::vector<std::string> filtered(std::span<const std::string> arguments) {
  // The "--" itself is kept, because parse() needs it to stop reading options at the same place. A
  // "-psn_..." that is not valid UTF-8 is kept too and ends up refused as an unexpected argument.
  std::vector<std::string> out;
  bool options_allowed = true;
  for (const auto& arg : arguments) {
    if (arg == "--") {
      options_allowed = false;
    } else if (options_allowed && arg.size() > 4 && arg.starts_with("-psn_") && text::is_valid_utf8(arg)) {
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

// A control value not yet checked. Its origin decides which name an error shows and whether
// another host is an error or only a warning.
struct RawControl {
  std::string value;
  bool from_env = false;
};

}  // namespace

std::string usage_line() { return "Usage: davud-studio [OPTIONS] [FILES]..."; }

std::string help_text() {
  std::string out = "Opens DAVUD STUDIO with the given files\n\n";
  out += usage_line() + "\n\n";
  out += "Arguments:\n";
  out += "  [FILES]...        Sessions, audio and MIDI files to open. Put `--` before a name that starts with `-`\n\n";
  out += "Options:\n";
  out += "      --no-audio        Don't open an audio device\n";
  out += "      --control <PORT>  " + std::string(ControlOption::help) +
         " [env: " + std::string(ControlOption::env_var) + "=]\n";
  out += "  -h, --help            Print help\n";
  out += "  -V, --version         Print version\n\n";
  out += env::help() + "\n";
  return out;
}

// The first deciding argument wins: --help after an unknown option is never reached, while --help
// after a bad --control value still prints the help, as that value is checked only after the walk.
std::expected<LaunchArgs, ParseError> parse(std::span<const std::string> arguments, const EnvLookup& env) {
  const auto args = filtered(arguments);
  LaunchArgs out;
  std::optional<RawControl> control;
  bool options_allowed = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a file name, and so does everything after "--", even "--help".
    if (!options_allowed || arg == "-" || !arg.starts_with("-")) {
      out.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_allowed = false;
    } else if (arg == "--help" || arg == "-h") {
      return std::unexpected(ParseError{ParseError::Kind::Help, help_text()});
    } else if (arg == "--version" || arg == "-V") {
      return std::unexpected(
          ParseError{ParseError::Kind::Version, "davud-studio " + davud_automation::long_version() + "\n"});
    } else if (arg == "--no-audio") {
      out.no_audio = true;
    } else if (arg == "--control" || arg.starts_with("--control=")) {
      // A second --control is refused even with the same value. The environment is read later, so
      // it never counts as a repeat.
      if (control) {
        return std::unexpected(
            error("the argument '" + std::string(control_display) + "' cannot be used multiple times"));
      }
      if (arg == "--control") {
        // The next argument is the value even when it looks like a negative
        // number, so "-1" is refused as a port rather than as an option.
        if (i + 1 >= args.size()) {
          return std::unexpected(
              error("a value is required for '" + std::string(control_display) + "' but none was supplied"));
        }
        // Steps over the value as well, so that the loop does not read it as a file or an option.
        control = RawControl{args[++i], false};
      } else {
        // "--control=9000" gives "9000". A bare "--control=" gives an empty value that still
        // counts as given, so the environment is not asked.
        control = RawControl{arg.substr(std::string("--control=").size()), false};
      }
    } else if (arg.starts_with("--no-audio=")) {
      // 11 is the length of "--no-audio=", so the message shows just what follows the equals sign.
      return std::unexpected(error("unexpected value '" + arg.substr(11) + "' for '--no-audio' found; no more were expected"));
    } else {
      // The argument may hold any bytes, so it is made valid UTF-8 before it goes into the
      // message.
      return std::unexpected(error("unexpected argument '" + text::to_utf8_lossy(arg) + "' found",
                                   "to pass '" + text::to_utf8_lossy(arg) + "' as a value, use '-- " +
                                       text::to_utf8_lossy(arg) + "'"));
    }
  }

  // The command line comes first; the variable is looked up only without the option, and a blank
  // value counts as not set.
  if (!control) {
    const auto env_value = env(ControlOption::env_var);
    if (env_value && !davud_automation::args::blank_env_is_unset(std::string_view(*env_value))) {
      control = RawControl{*env_value, true};
    }
  }
  if (!control) return out;

  // A bad value from the environment names the variable, not the option.
  const std::string name = control->from_env ? std::string(ControlOption::env_var) : std::string(control_display);
  // Checked before the errors below quote the value as it came.
  if (!text::is_valid_utf8(control->value)) {
    return std::unexpected(error("invalid UTF-8 was detected in one or more arguments"));
  }
  const auto target = davud_automation::control_target(control->value);
  if (!target) {
    return std::unexpected(error("invalid value '" + control->value + "' for '" + name +
                                 "': " + std::string(davud_automation::args::NotATarget::text)));
  }
  // Only the port is kept, as the host has done its work once it is known to be loopback.
  if (target->is_loopback()) {
    out.control = target->port;
  } else if (control->from_env) {
    // A variable naming another host does not stop the start: control stays unset and the files
    // still open. The same value given with --control is an error.
    logging::warn("davud_studio::launch_args",
                  "DAVUD_CONTROL_PORT=" + davud_automation::to_text(*target) +
                      " names another host, so no control server starts: it listens on 127.0.0.1 only");
  } else {
    return std::unexpected(error(
        "invalid value '" + davud_automation::to_text(*target) + "' for '" + name + "'",
        "the control server listens on 127.0.0.1 only: give a port, or host:port with a loopback host (127.0.0.1, "
        "localhost)"));
  }
  return out;
}

}  // namespace davud_studio::launch_args
