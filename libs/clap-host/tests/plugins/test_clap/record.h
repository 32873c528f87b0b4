#pragma once
// What the test CLAP plug-in saw, read by the tests through the exported
// davud_test_clap_record() of the loaded library.

#include <cstdint>

#include <clap/events.h>

namespace davud_test_clap {

inline constexpr const char* kPluginId = "org.davud.test-clap";
inline constexpr const char* kSecondId = "org.davud.test-clap-synth";
inline constexpr std::uint32_t kLatency = 96;
inline constexpr std::uint32_t kEditorWidth = 320;
inline constexpr std::uint32_t kEditorHeight = 200;
inline constexpr std::uint32_t kEditorColour = 0x3366CC;
// The environment variable that makes the plug-in misbehave: a comma list of
// switches read when the library loads.
inline constexpr const char* kMisbehave = "DAVUD_TEST_CLAP_MISBEHAVE";

// Parameter ids.
enum : std::uint32_t { kGain = 0, kSteps = 1, kMode = 2, kBypass = 3, kHidden = 4, kPitch = 7, kUnnamed = 9 };

struct SeenEvent {
  std::uint32_t call = 0;  // index of the process call
  std::uint32_t time = 0;
  std::uint16_t type = 0;
  std::int16_t key = 0;
  std::int16_t channel = 0;
  std::int32_t expression = 0;
  std::uint32_t param_id = 0;
  double value = 0.0;
  std::uint8_t midi[3] = {0, 0, 0};
};

inline constexpr std::uint32_t kMaxSeen = 4096;
inline constexpr std::uint32_t kMaxCalls = 256;

struct Record {
  std::uint32_t entry_inits = 0;
  std::uint32_t entry_deinits = 0;
  std::uint32_t inits = 0;
  std::uint32_t destroys = 0;
  std::uint32_t activations = 0;
  std::uint32_t deactivations = 0;
  std::uint32_t start_processing = 0;
  std::uint32_t stop_processing = 0;
  std::uint32_t resets = 0;
  std::uint32_t flushes = 0;  // params.flush calls
  std::uint32_t main_thread_calls = 0;
  std::int32_t render_mode = -1;
  double sample_rate = 0.0;
  std::uint32_t min_frames = 0;
  std::uint32_t max_frames = 0;
  std::uint32_t calls = 0;
  std::uint32_t frames[kMaxCalls] = {};
  std::int64_t steady[kMaxCalls] = {};
  std::uint32_t input_ports = 0;
  std::uint32_t output_ports = 0;
  bool had_transport = false;
  clap_event_transport_t transport{};
  std::uint32_t seen = 0;
  SeenEvent events[kMaxSeen];
  std::uint32_t pushes_refused = 0;  // output pushes that answered false
  char host_name[64] = {};
  char host_vendor[64] = {};
  char host_version[64] = {};
  std::uint32_t host_clap[3] = {};
  bool host_has_thread_check = false;
  std::uint32_t gui_creates = 0;
  std::uint32_t gui_destroys = 0;
  std::uint32_t gui_shows = 0;
  std::uint32_t gui_hides = 0;
  std::uint32_t gui_set_parent = 0;
  std::uint32_t timer_calls = 0;  // the editor's timer, served by the host's UI loop
  std::uint32_t fd_calls = 0;     // the editor's X connection became readable
  std::uint32_t x_events = 0;     // X events the editor read from it
};

}  // namespace davud_test_clap
