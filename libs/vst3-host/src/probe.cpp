// Listing a bundle's classes, in this process or in a probe child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/registry.h"
#include "davud/vst3_host/scan.h"

extern char** environ;

namespace davud_vst3_host::registry {

namespace fs = std::filesystem;

namespace {

// The program starts unset, which makes probe() load bundles in this process; once set, bundles
// are listed in a child that runs it. The mutex guards the program, as scan threads read it while
// a host may still be setting it.
struct Prober {
  std::mutex mutex;
  std::optional<fs::path> program;
};

Prober& prober_state() {
  // Allocated once and never freed, so a detached scan thread still running at exit does not touch
  // a destroyed mutex.
  static Prober* const state = new Prober();
  return *state;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Tabs separate the fields of a probe line and line breaks end it, so each becomes a space: a name
// such as "Gain\tPro" travels as "Gain Pro" and the line keeps its eight fields.
std::string escaped(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

Vst3Error probe_error(const fs::path& bundle, std::string_view reason) {
  return Vst3Error::processing(bundle.string() + ": " + std::string(reason));
}

// Text counts as valid when sanitizing leaves it unchanged.
bool valid_utf8(std::string_view text) { return ffi::sanitize_utf8(text) == text; }

// What the loader said, without the bundle path the parent already names.
std::string load_reason(const Vst3Error& error) {
  if (const auto* load = std::get_if<Vst3Error::Load>(&error.value)) return load->reason;
  return error.display();
}

// The reason of a child that ended with the load failure code: the loader's
// own words (the missing library, say) when the child told them.
std::string could_not_load(std::string_view output) {
  // The reason begins with kCouldNotLoad and the loader's words follow after ": ".
  // retried_on_rescan() looks for just this shape, so both must change together.
  std::string reason(kCouldNotLoad);
  if (!valid_utf8(output)) return reason;
  std::optional<std::string_view> told;
  while (!output.empty()) {
    const auto lf = output.find('\n');
    std::string_view line = output.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A plug-in may print to the same stdout, so lines without the tag are passed over, as is a
    // tag with nothing after it. When several lines carry it, the last one counts.
    if (line.starts_with(kLoadFailureTag) && line.size() > kLoadFailureTag.size()) {
      told = line.substr(kLoadFailureTag.size());
    }
    if (lf == std::string_view::npos) break;
    output.remove_prefix(lf + 1);
  }
  if (told) reason += ": " + std::string(*told);
  return reason;
}

}  // namespace

// Loads the bundle into the calling process, so the plug-in's code runs here. A bundle that loads
// but has no audio class gives an empty list, not an error; callers tell the two apart.
std::expected<std::vector<Vst3Descriptor>, Vst3Error> load_bundle(const fs::path& bundle) {
  auto module = ffi::module::Bundle::load(bundle);
  if (!module) return std::unexpected(std::move(module.error()));
  std::vector<Vst3Descriptor> list;
  for (const auto& raw : (*module)->classes()) {
    if (raw.category != "Audio Module Class") continue;
    Vst3Descriptor d;
    d.class_id = ffi::module::hex(raw.cid);
    d.id = "vst3:" + d.class_id;
    d.name = raw.name.empty() ? "VST3 plugin" : raw.name;
    d.vendor = raw.vendor;
    d.version = raw.version;
    d.sdk_version = raw.sdk_version;
    d.sub_categories = scan::split_sub_categories(raw.sub_categories);
    d.category = scan::category_from_sub_categories(d.sub_categories);
    // Only the first sub-category decides: "Instrument|Synth" is an instrument, "Fx|Instrument" is
    // not.
    d.is_instrument = !d.sub_categories.empty() && equal_ignoring_case(d.sub_categories.front(), "Instrument");
    d.path = bundle;
    list.push_back(std::move(d));
  }
  return list;
}

void set_prober(fs::path program) {
  auto& state = prober_state();
  std::lock_guard lock(state.mutex);
  // The first program set stays for the life of the process; later calls change nothing.
  if (!state.program) state.program = std::move(program);
}

std::optional<fs::path> prober() {
  auto& state = prober_state();
  std::lock_guard lock(state.mutex);
  return state.program;
}

bool probing() { return prober().has_value(); }

// Writes one descriptor as eight tab-separated fields, in the order parse_probe_line() reads them.
// The id, path and category are left out because the parser rebuilds them from the class id, the
// bundle and the sub-categories.
std::string probe_line(const Vst3Descriptor& d) {
  std::string subs;
  for (std::size_t i = 0; i < d.sub_categories.size(); ++i) {
    if (i > 0) subs += '|';
    subs += escaped(d.sub_categories[i]);
  }
  return "plugin\t" + d.class_id + "\t" + escaped(d.name) + "\t" + escaped(d.vendor) + "\t" +
         escaped(d.version) + "\t" + escaped(d.sdk_version) + "\t" + subs + "\t" +
         (d.is_instrument ? "1" : "0");
}

// The reverse of probe_line(). A line with another field count, another first word or a class id
// that is not 32 hex digits gives nullopt, which is how a plug-in's own output is told from a
// descriptor.
std::optional<Vst3Descriptor> parse_probe_line(std::string_view line, const fs::path& bundle) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
    // Ends the split early on a line with far too many tabs; one with exactly nine fields is
    // turned down by the count below.
    if (fields.size() > 8) return std::nullopt;
  }
  if (fields.size() != 8 || fields[0] != "plugin" || fields[1].size() != 32) return std::nullopt;
  for (const char c : fields[1]) {
    if (!is_hex(c)) return std::nullopt;
  }
  Vst3Descriptor d;
  d.class_id = std::string(fields[1]);
  d.id = "vst3:" + d.class_id;
  d.name = std::string(fields[2]);
  d.vendor = std::string(fields[3]);
  d.version = std::string(fields[4]);
  d.sdk_version = std::string(fields[5]);
  std::string_view subs = fields[6];
  while (true) {
    const auto bar = subs.find('|');
    // Empty pieces are dropped, so "Fx||EQ" gives two sub-categories and an empty field gives
    // none.
    if (const auto piece = subs.substr(0, bar); !piece.empty()) d.sub_categories.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    subs.remove_prefix(bar + 1);
  }
  d.category = scan::category_from_sub_categories(d.sub_categories);
  d.is_instrument = fields[7] == "1";
  d.path = bundle;
  return d;
}

// Lines that are not descriptors are skipped, but one invalid UTF-8 sequence anywhere discards the
// whole output. The last line counts even without a line feed.
std::vector<Vst3Descriptor> parse_probe_output(std::string_view output, const fs::path& bundle) {
  std::vector<Vst3Descriptor> list;
  if (!valid_utf8(output)) return list;
  while (!output.empty()) {
    const auto lf = output.find('\n');
    std::string_view line = output.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto d = parse_probe_line(line, bundle)) list.push_back(std::move(*d));
    if (lf == std::string_view::npos) break;
    output.remove_prefix(lf + 1);
  }
  return list;
}

// The child's side of probe(). When the first argument is not the switch, handled is false and the
// caller can go on with its normal start. Status 0 means descriptors were written, 1 a load
// failure with a tagged reason, 2 a missing path.
EntryResult probe_entry(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front() != kProbeSwitch) return {.handled = false, .status = 2};
  if (arguments.size() < 2) {
    std::fputs("vst3-probe: no bundle path given\n", stderr);
    return {.handled = true, .status = 2};
  }
  // A crashing plug-in ends this child quietly: no core file.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const auto listed = load_bundle(fs::path(arguments[1]));
  if (!listed) {
    const std::string line = std::string(kLoadFailureTag) + escaped(load_reason(listed.error())) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {.handled = true, .status = 1};
  }
  // Loaded plug-ins may have threads that print too. Holding the stream lock over the whole list
  // keeps their text from landing between the lines, and the unlocked calls are allowed because
  // the lock is already held.
  flockfile(stdout);
  for (const auto& d : *listed) {
    const std::string line = probe_line(d) + "\n";
    fwrite_unlocked(line.data(), 1, line.size(), stdout);
  }
  fflush_unlocked(stdout);
  funlockfile(stdout);
  return {.handled = true, .status = 0};
}

std::expected<std::vector<Vst3Descriptor>, Vst3Error> probe(const fs::path& bundle) {
  const auto program = prober();
  if (!program) return load_bundle(bundle);

  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of programs spawned by other threads at the same time.
  // The child keeps only the copy made as its descriptor 1.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(probe_error(bundle, std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  // Ignored signals and the signal mask survive an exec, so both are reset; otherwise the child
  // would inherit whatever the host or its calling thread had set.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Group 0 makes the child leader of a new group whose id is its own pid, which the kill(-child)
  // below relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string program_text = program->string();
  std::string probe_switch(kProbeSwitch);
  std::string bundle_text = bundle.string();
  char* argv[] = {program_text.data(), probe_switch.data(), bundle_text.data(), nullptr};
  pid_t child = -1;
  const int started = posix_spawn(&child, program_text.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its write end, or read() would not report end of file after the child
  // closes its own.
  close(pipe_ends[1]);
  if (started != 0) {
    close(pipe_ends[0]);
    return std::unexpected(probe_error(bundle, std::strerror(started)));
  }
  const rlimit no_core{0, 0};
  prlimit(child, RLIMIT_CORE, &no_core, nullptr);
  // Without this, drain() would block on a silent child and the time limit would not be checked.
  fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);

  std::string output;
  bool open = true;
  // Takes what the pipe holds now and returns once it is empty, ended or broken. Calling it on
  // each round also keeps a talkative child from stalling on a full pipe.
  const auto drain = [&] {
    char buffer[65536];
    while (open) {
      const ssize_t n = read(pipe_ends[0], buffer, sizeof(buffer));
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        open = false;
      } else {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) open = false;
        break;
      }
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::expected<std::vector<Vst3Descriptor>, Vst3Error> result = std::vector<Vst3Descriptor>();
  while (true) {
    drain();
    int status = 0;
    const pid_t waited = waitpid(child, &status, WNOHANG);
    if (waited == 0) {
      if (std::chrono::steady_clock::now() - start < std::chrono::seconds(kProbeSeconds)) {
        pollfd watch{pipe_ends[0], POLLIN, 0};
        if (open) {
          poll(&watch, 1, 15);
        } else {
          // After end of file poll() would return at once, so a plain sleep keeps the loop from
          // spinning until the child exits.
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        continue;
      }
      // The group kill also reaches helpers the plug-in started in that group. The blocking wait
      // after it reaps the child so no zombie stays behind, and what it wrote so far is dropped.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      result = std::unexpected(probe_error(bundle, kDidNotAnswer));
      break;
    }
    if (waited < 0) {
      if (errno == EINTR) continue;
      result = std::unexpected(probe_error(bundle, std::strerror(errno)));
      break;
    }
    // What the child wrote before it ended; nothing is awaited past its end.
    drain();
    // Only status 1 promises a tagged reason. A signal or another status gives the bare
    // kCouldNotLoad, which retried_on_rescan() does not accept.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      result = std::unexpected(probe_error(bundle, could_not_load(output)));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result = std::unexpected(probe_error(bundle, kCouldNotLoad));
    } else {
      result = parse_probe_output(output, bundle);
    }
    break;
  }
  close(pipe_ends[0]);
  return result;
}

}  // namespace davud_vst3_host::registry
