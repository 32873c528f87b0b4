// A hosted plug-in whose call the window waits for (its state at a save, its
// audio in a bounce) and that never comes back: the wait ends after the
// Guardian's hang time, the plug-in is set aside at once with what it was
// doing, nothing it would have given is used, and it is never called again.

#include "davud/mix/guarded_plugin.h"
#include "davud/mix/editor_guard.h"
#include "davud/plugin_guard/foreign_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/plugin_info.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"

namespace guarded_plugin_test_detail {

namespace fs = std::filesystem;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;

// Where it never comes back; the last are calls the main thread makes
// outside the risky steps: handing it parameter values while nothing
// processes it, and its window's, serving it once a frame, asking for a
// value's text, closing it.
enum class Stuck { Nowhere, Prepare, Save, ReaderSave, Process, Teardown, Flush, Idle, ValueText, Close };

struct Calls {
  std::atomic<int> processed{0};
  std::atomic<int> saved{0};
  std::atomic<int> destroyed{0};
  std::thread::id saved_on;  // the thread the last state save ran on
};

// The plug-in's own code that never comes back, called as a host calls it
// (through a foreign call, where a take-back lands); taken back, the host's
// code goes on from there.
void hang_in_plugins_code() {
  (void)davud_plugin_guard::call_foreign([] {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  });
}

// The window of a plug-in, whose calls may never come back.
class HangingEditor final : public davud_dsp::PluginEditor {
 public:
  explicit HangingEditor(Stuck stuck) : stuck_(stuck) {}
  std::expected<void, std::string> open() override { return {}; }
  void close() override { hang_in(Stuck::Close); }
  bool is_open() const override { return true; }
  std::vector<davud_dsp::ParamEdit> idle() override {
    hang_in(Stuck::Idle);
    return {};
  }
  std::optional<std::string> value_text(std::string_view, float) override {
    hang_in(Stuck::ValueText);
    return "0.5 dB";
  }

 private:
  void hang_in(Stuck here) const {
    if (stuck_ == here) hang_in_plugins_code();
  }
  Stuck stuck_;
};

// Never comes back from the call it is told to hang in. It outlives the test
// (an instance that stopped answering is never destroyed), so what it counts
// lives apart.
class Hanging final : public davud_dsp::Plugin {
 public:
  Hanging(Stuck stuck, std::shared_ptr<Calls> calls) : stuck_(stuck), calls_(std::move(calls)) {}
  ~Hanging() override {
    if (stuck_ == Stuck::Teardown) {
      hang();
      return;
    }
    ++calls_->destroyed;
  }
  Hanging(const Hanging&) = delete;
  Hanging& operator=(const Hanging&) = delete;
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {
    if (stuck_ == Stuck::Prepare) hang();
  }
  void reset() override {}
  void flush_params() override {
    if (stuck_ == Stuck::Flush) hang();
  }
  std::unique_ptr<davud_dsp::PluginEditor> editor() override {
    return std::make_unique<HangingEditor>(stuck_);
  }
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    ++calls_->processed;
    if (stuck_ == Stuck::Process) {
      hang();
      return;
    }
    for (const auto& channel : channels) {
      for (std::size_t i = 0; i < frames && i < channel.size(); ++i) channel[i] *= 0.5F;
    }
  }
  std::optional<davud_dsp::StateBytes> save_state() override { return state(Stuck::Save); }
  bool load_state(std::span<const std::uint8_t>) override { return true; }
  std::unique_ptr<davud_dsp::PluginStateReader> state_reader() override {
    auto calls = calls_;
    const Stuck stuck = stuck_;
    return std::make_unique<davud_dsp::CallableStateReader<std::function<std::optional<davud_dsp::StateBytes>()>>>(
        [calls, stuck]() -> std::optional<davud_dsp::StateBytes> {
          ++calls->saved;
          calls->saved_on = std::this_thread::get_id();
          if (stuck == Stuck::ReaderSave) {
            hang();
            return std::nullopt;
          }
          return davud_dsp::StateBytes{1, 2, 3};
        });
  }

 private:
  static void hang() { hang_in_plugins_code(); }
  std::optional<davud_dsp::StateBytes> state(Stuck here) {
    ++calls_->saved;
    calls_->saved_on = std::this_thread::get_id();
    if (stuck_ == here) {
      hang();
      return std::nullopt;
    }
    return davud_dsp::StateBytes{1, 2, 3};
  }
  Stuck stuck_;
  std::shared_ptr<Calls> calls_;
  davud_dsp::PluginInfo info_{.id = "clap:org.example.hangs", .name = "Hangs"};
};

struct Case {
  const char* name;
  Stuck stuck;
  std::string_view reason;  // empty: nothing hangs
};

TEST(GuardedPlugin, ACallTheWindowWaitsForThatNeverComesBackIsGivenUpAndSetAside) {
  const Case cases[] = {
      {"nothing hangs", Stuck::Nowhere, {}},
      {"starting", Stuck::Prepare, davud_plugin_guard::kStartHangReason},
      {"state save", Stuck::Save, davud_plugin_guard::kSaveHangReason},
      {"state save through the reader", Stuck::ReaderSave, davud_plugin_guard::kSaveHangReason},
      {"processing in a bounce", Stuck::Process, davud_plugin_guard::kHangReason},
      {"taking it down", Stuck::Teardown, davud_plugin_guard::kTeardownHangReason},
      {"taking parameter values while stopped", Stuck::Flush, davud_plugin_guard::kParamsHangReason},
      {"serving its window", Stuck::Idle, davud_plugin_guard::kWindowHangReason},
      {"telling a value's text in its window", Stuck::ValueText, davud_plugin_guard::kParamsHangReason},
      {"closing its window", Stuck::Close, davud_plugin_guard::kWindowHangReason},
  };
  const std::string id = "clap:org.example.hangs";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives on with the calls left stuck, as the program's does.
    auto* guardian = new Guardian();
    const fs::path folder = fs::path(DAVUD_TEST_TMP) / "guarded_plugin" / c.name;
    fs::remove_all(folder);
    guardian->start(folder, {});
    davud_plugin_guard::library::open_untried_here();  // no library is loaded
    guardian->watch_for_hangs(0.3);
    auto calls = std::make_shared<Calls>();
    auto plugin = davud_mix::guarded_plugin::guard_plugin(std::make_unique<Hanging>(c.stuck, calls), *guardian, id);
    plugin->set_offline(true);
    auto reader = plugin->state_reader();
    ASSERT_TRUE(reader);

    std::vector<float> samples(64, 1.0F);
    const auto prepared = std::chrono::steady_clock::now();
    plugin->prepare(48000.0F, samples.size(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - prepared, std::chrono::seconds(5)) << "the wait did not end";
    // The main thread's own calls: the values set while stopped, the window's frame.
    const auto idled = std::chrono::steady_clock::now();
    plugin->flush_params();
    // The words of a refusal do not matter here, only that the calls come back.
    const davud_mix::SetAsideWords no_words = [](std::string_view, davud_mix::SetAside) { return std::string(); };
    auto editor = davud_mix::editor_guard::guard_editor(plugin->editor(), guardian, id, no_words);
    const bool in_its_window = c.stuck == Stuck::Idle || c.stuck == Stuck::ValueText || c.stuck == Stuck::Close;
    if (in_its_window) {
      ASSERT_TRUE(editor);
    }
    if (editor) {
      (void)editor->idle();
      (void)editor->value_text("gain", 0.5F);
      editor->close();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - idled, std::chrono::seconds(5)) << "the wait did not end";
    std::vector<std::span<float>> channels{std::span<float>(samples)};
    const auto started = std::chrono::steady_clock::now();
    plugin->process(channels, samples.size());
    const auto saved = plugin->save_state();
    const auto read = reader->save_state();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the wait did not end";
    // A state is asked for on the thread that wants it, the main thread the formats name.
    if (c.stuck == Stuck::Nowhere) {
      EXPECT_EQ(calls->saved_on, std::this_thread::get_id());
    }

    const bool hung = !c.reason.empty() && c.stuck != Stuck::Teardown;
    const std::vector<BlockedPlugin> told = guardian->take_stuck();
    const std::vector<BlockedPlugin> expected =
        hung ? std::vector<BlockedPlugin>{{id, std::string(c.reason), "Hangs"}} : std::vector<BlockedPlugin>{};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(guardian->is_blocked(id), hung);
    // Nothing of a stuck instance is used: the audio passes as it came, no state is given.
    EXPECT_EQ(saved.has_value(), !hung || c.stuck == Stuck::ReaderSave);
    EXPECT_EQ(read.has_value(), !hung);
    const bool stuck_before_processing =
        c.stuck == Stuck::Process || c.stuck == Stuck::Prepare || c.stuck == Stuck::Flush || in_its_window;
    EXPECT_FLOAT_EQ(samples[0], stuck_before_processing ? 1.0F : 0.5F);
    // Never called again, and its destruction leaves it alone.
    const int processed = calls->processed;
    const int asked = calls->saved;
    plugin->process(channels, samples.size());
    (void)plugin->save_state();
    (void)reader->save_state();
    EXPECT_EQ(calls->processed - processed, hung ? 0 : 1);
    EXPECT_EQ(calls->saved - asked, hung ? 0 : 2);
    reader.reset();
    // Taking it down waits for it only the hang time, on the thread that does it.
    const auto ending = std::chrono::steady_clock::now();
    plugin.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5)) << "the wait did not end";
    EXPECT_EQ(calls->destroyed, hung || c.stuck == Stuck::Teardown ? 0 : 1);
    if (c.stuck == Stuck::Teardown) {
      EXPECT_EQ(guardian->take_stuck(), (std::vector<BlockedPlugin>{{id, std::string(c.reason), "Hangs"}}));
      EXPECT_TRUE(guardian->is_blocked(id));
    }
  }
}

}  // namespace guarded_plugin_test_detail
