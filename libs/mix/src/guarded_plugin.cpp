#include "davud/mix/guarded_plugin.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "davud/mix/call_watch.h"
#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/caught_throws.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_mix::guarded_plugin {

namespace {

using davud_plugin_guard::Guardian;
using davud_plugin_guard::Step;

// Set once a call into the instance stopped answering; shared by the
// instance and its state reader, which the window holds apart.
using Hung = std::atomic<bool>;
// Set once a call into the instance threw: it is set aside and called no
// more, but it came back, so it may still be taken down.
using Threw = std::atomic<bool>;

// Runs a call into the other maker's code that may throw: an exception
// sets the plug-in aside at once, with the step, and is told like a plug-in
// that stopped answering. False when it threw.
template <class Call>
bool caught(Guardian& guardian, const std::string& id, Threw& threw, Step step, Call&& call) {
  try {
    call();
    return true;
  } catch (...) {
  }
  threw.store(true);
  guardian.note_hang(id, throw_reasons::threw_reason(step));
  return false;
}

// Asks for the state on the calling thread (the main thread, which the
// formats name for it) under a save watch and the process mark, so that a
// call that has not come back within the hang time is given up: the hang
// watch sets the plug-in aside and takes the thread back, and nothing is
// returned, so the state stored before stands. A throw the host caught
// inside the other maker's code (`host_caught`, asked once the call came
// back) is told like one that reached here.
std::optional<davud_dsp::StateBytes> watched_save(const davud_plugin_guard::ProcessWatch& marks, Hung& hung,
                                                  Threw& threw, Guardian& guardian, const std::string& id,
                                                  const std::function<std::optional<davud_dsp::StateBytes>()>& save,
                                                  const std::function<bool()>& host_caught) {
  if (hung.load() || threw.load() || marks.left_behind()) return std::nullopt;
  const davud_plugin_guard::Watch watch = guardian.watch(Step::StateSave, id);
  std::optional<davud_dsp::StateBytes> saved;
  bool came_back = true;
  if (!caught(guardian, id, threw, Step::StateSave,
              [&] { came_back = marks.run(Step::StateSave, [&] { saved = save(); }); })) {
    return std::nullopt;
  }
  if (!came_back) {
    hung.store(true);
    return std::nullopt;
  }
  if (host_caught() && !threw.exchange(true)) {
    guardian.note_hang(id, throw_reasons::threw_reason(Step::StateSave));
    return std::nullopt;
  }
  return saved;
}

class GuardedReader final : public davud_dsp::PluginStateReader {
 public:
  GuardedReader(std::unique_ptr<davud_dsp::PluginStateReader> inner, Guardian& guardian, std::string id,
                davud_plugin_guard::ProcessWatch marks, std::shared_ptr<Hung> hung, std::shared_ptr<Threw> threw)
      : inner_(std::move(inner)),
        guardian_(guardian),
        id_(std::move(id)),
        marks_(marks),
        hung_(std::move(hung)),
        threw_(std::move(threw)) {}
  ~GuardedReader() override {
    // A reader whose plug-in stopped answering is never touched again.
    if (hung_->load() || marks_.left_behind()) (void)inner_.release();
  }
  GuardedReader(const GuardedReader&) = delete;
  GuardedReader& operator=(const GuardedReader&) = delete;
  std::optional<davud_dsp::StateBytes> save_state() override {
    auto* reader = inner_.get();
    return watched_save(marks_, *hung_, *threw_, guardian_, id_, [reader] { return reader->save_state(); },
                        [reader] { return reader->call_threw(); });
  }

 private:
  std::unique_ptr<davud_dsp::PluginStateReader> inner_;
  Guardian& guardian_;
  std::string id_;
  davud_plugin_guard::ProcessWatch marks_;
  std::shared_ptr<Hung> hung_;
  std::shared_ptr<Threw> threw_;
};

// The process's main thread, which runs the window: the calls it makes into
// a plug-in outside the risky steps (handing it parameter values while
// nothing processes it, switching it to offline rendering, closing its
// window) are watched there too, so that one that never comes back, or asks
// to end the process, is taken back and costs the plug-in, not the start.
// The audio thread's calls are marked only: it is never taken back.
bool guarded_call_on_main_thread() noexcept { return ::gettid() == ::getpid(); }

// Clears the process mark also when the plug-in's call throws.
class Marked {
 public:
  explicit Marked(const davud_plugin_guard::ProcessWatch& marks, Step step = Step::Process) noexcept : marks_(marks) {
    marks_.enter(step);
  }
  ~Marked() { marks_.leave(); }
  Marked(const Marked&) = delete;
  Marked& operator=(const Marked&) = delete;

 private:
  const davud_plugin_guard::ProcessWatch& marks_;
};

// The process mark is set around each call that runs the plug-in's audio
// code; nothing else on those paths may touch the file system. Offline (a
// bounce, which the window waits for) the audio code runs on the watch's
// thread, so that a call that never comes back sets the plug-in aside and
// the render goes on with it bypassed. Starting the instance, saving its
// state and taking it down stay on their thread, watched there (see
// Guardian::run_watched). An instance that stopped answering is never called
// again, not even to be destroyed: its calls are skipped, with the answers
// of an instance that does nothing.
class GuardedPlugin final : public davud_dsp::Plugin {
 public:
  GuardedPlugin(std::unique_ptr<davud_dsp::Plugin> inner, Guardian& guardian, std::string id)
      : inner_(std::move(inner)),
        guardian_(guardian),
        id_(std::move(id)),
        marks_(&guardian, guardian.process_name(id_, inner_->maker_code(), inner_->info().name)),
        hung_(std::make_shared<Hung>(false)),
        threw_(std::make_shared<Threw>(false)) {
    guardian_.instance_made();
  }
  // Taking the instance down (deactivating, stopping, destroying it) runs the
  // other maker's code too; marked like a process call, as it may happen on
  // any thread, the audio thread included. An instance that hung is never
  // called again, not even to be destroyed.
  ~GuardedPlugin() override {
    davud_dsp::Plugin* inner = inner_.release();
    // Last: the Guardian waits for its instances to be taken down.
    struct Gone {
      Guardian& guardian;
      ~Gone() { guardian.instance_gone(); }
    } const gone{guardian_};
    // Also when a watched call of its window (the program's side of it is
    // guarded apart) was taken back.
    if (hung_->load() || marks_.left_behind()) return;
    // Left behind, whatever it holds, when it stops answering. A throw its
    // host caught as it was taken down sets it aside with the step.
    (void)davud_plugin_guard::caught_throws::take();
    const bool came_back = marks_.run(Step::Teardown, [inner] { delete inner; });
    if (came_back && davud_plugin_guard::caught_throws::take() && !threw_->exchange(true)) {
      guardian_.note_hang(id_, throw_reasons::threw_reason(Step::Teardown));
    }
  }
  GuardedPlugin(const GuardedPlugin&) = delete;
  GuardedPlugin& operator=(const GuardedPlugin&) = delete;

  const davud_dsp::PluginInfo& info() const override { return inner_->info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override {
    if (off()) return;
    const davud_plugin_guard::Watch watch = guardian_.watch(Step::Activate, id_);
    // Starting again stops it first: both are watched where they run.
    auto* inner = inner_.get();
    bool came_back = true;
    (void)caught(guardian_, id_, *threw_, Step::Activate, [&] {
      came_back = marks_.run(Step::Activate, [&] { inner->prepare(sample_rate, max_block, channels); });
    });
    if (!came_back) hung_->store(true);
    if (came_back) host_caught(Step::Activate);
  }
  void set_offline(bool offline) override {
    offline_ = offline;
    if (off()) return;
    auto* inner = inner_.get();
    if (!guarded_call_on_main_thread()) {
      (void)caught(guardian_, id_, *threw_, Step::Activate, [&] { inner->set_offline(offline); });
      return;
    }
    on_main_thread(Step::Activate, [inner, offline] { inner->set_offline(offline); });
  }
  void reset() override {
    if (!off()) inner_->reset();
  }
  bool set_param(std::string_view id, float value) override { return !off() && inner_->set_param(id, value); }
  std::optional<float> param(std::string_view id) const override { return inner_->param(id); }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    if (off()) return;  // bypassed: the audio passes unchanged
    if (offline_) {
      watched_process([inner = inner_.get(), channels, frames] { inner->process(channels, frames); });
    } else {
      const Marked marked(marks_);
      const auto began = std::chrono::steady_clock::now();
      inner_->process(channels, frames);
      count(began, frames);
    }
    check_buffers();
  }
  bool process_threw() const override { return inner_->process_threw(); }
  bool wrote_past_buffers() const override { return overran_.load(std::memory_order_relaxed); }
  bool takes_key() const override { return inner_->takes_key(); }
  void process_keyed(davud_dsp::Channels channels, davud_dsp::KeyChannels key, std::size_t frames) override {
    if (off()) return;
    if (offline_) {
      watched_process([inner = inner_.get(), channels, key, frames] { inner->process_keyed(channels, key, frames); });
    } else {
      const Marked marked(marks_);
      const auto began = std::chrono::steady_clock::now();
      inner_->process_keyed(channels, key, frames);
      count(began, frames);
    }
    check_buffers();
  }
  std::size_t latency() const override { return off() ? 0 : inner_->latency(); }
  std::size_t tail_samples() const override { return off() ? 0 : inner_->tail_samples(); }
  float gain_reduction_db() const override { return off() ? 0.0F : inner_->gain_reduction_db(); }
  void set_transport(const davud_dsp::Transport& transport) override {
    if (!off()) inner_->set_transport(transport);
  }
  void flush_params() override {
    if (off()) return;
    if (guarded_call_on_main_thread()) {
      on_main_thread(Step::Params, [inner = inner_.get()] { inner->flush_params(); });
      return;
    }
    const Marked marked(marks_);
    inner_->flush_params();
  }
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override {
    inner_->note_on(offset, note, velocity);
  }
  void note_off(std::size_t offset, std::uint8_t note) override { inner_->note_off(offset, note); }
  void note_on_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) override {
    inner_->note_on_channel(offset, channel, note, velocity);
  }
  void note_off_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note) override {
    inner_->note_off_channel(offset, channel, note);
  }
  void midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    inner_->midi(offset, status, data1, data2);
  }
  void all_notes_off() override { inner_->all_notes_off(); }
  bool set_sample(std::shared_ptr<const davud_dsp::SampleSource> sample) override {
    return inner_->set_sample(std::move(sample));
  }
  std::optional<davud_dsp::StateBytes> save_state() override {
    auto* inner = inner_.get();
    return watched_save(marks_, *hung_, *threw_, guardian_, id_, [inner] { return inner->save_state(); },
                        [inner] { return inner->call_threw(); });
  }
  bool load_state(std::span<const std::uint8_t> state) override {
    if (off()) return false;
    const davud_plugin_guard::Watch watch = guardian_.watch(Step::StateLoad, id_);
    bool taken = false;
    bool came_back = true;
    auto* inner = inner_.get();
    (void)caught(guardian_, id_, *threw_, Step::StateLoad, [&] {
      came_back = marks_.run(Step::StateLoad, [&] { taken = inner->load_state(state); });
    });
    if (!came_back) hung_->store(true);
    if (came_back) host_caught(Step::StateLoad);
    return taken && came_back;
  }
  std::expected<void, std::string> open_editor() override {
    // Once it stopped answering or failed, it answers as a plug-in without an
    // editor of its own; that it is set aside is the guard's to tell.
    if (hung_->load() || threw_->load()) return davud_dsp::Plugin::open_editor();
    const davud_plugin_guard::Watch watch = guardian_.watch(Step::Editor, id_);
    std::expected<void, std::string> opened;
    bool came_back = true;
    auto* inner = inner_.get();
    const bool answered = caught(guardian_, id_, *threw_, Step::Editor,
                                 [&] { came_back = marks_.run(Step::Editor, [&] { opened = inner->open_editor(); }); });
    if (!answered) {
      return std::unexpected(std::string("this plug-in failed with an error while it was opening its window"));
    }
    if (!came_back) {
      hung_->store(true);
      return std::unexpected(std::string("this plug-in stopped answering while it was opening its window"));
    }
    return opened;
  }
  void close_editor() override {
    if (!off()) on_main_thread(Step::Window, [inner = inner_.get()] { inner->close_editor(); });
  }
  // Making the program's side of its window reads the plug-in's parameters.
  std::unique_ptr<davud_dsp::PluginEditor> editor() override {
    std::unique_ptr<davud_dsp::PluginEditor> made;
    if (!off()) on_main_thread(Step::Params, [&made, inner = inner_.get()] { made = inner->editor(); });
    return made;
  }
  const void* maker_code() const override { return inner_->maker_code(); }
  std::unique_ptr<davud_dsp::PluginStateReader> state_reader() override {
    if (off()) return nullptr;
    std::unique_ptr<davud_dsp::PluginStateReader> reader;
    if (!caught(guardian_, id_, *threw_, Step::StateSave, [&] { reader = inner_->state_reader(); })) return nullptr;
    if (!reader) return reader;
    return std::make_unique<GuardedReader>(std::move(reader), guardian_, id_, marks_, hung_, threw_);
  }

  const std::shared_ptr<CallLoad>& load() const { return load_; }

 private:
  // A call that wrote past its buffers may have written anywhere: the
  // instance gets no audio again, and the Guardian sets the plug-in aside
  // (a plain store here; the hang watch writes the list and tells it).
  void check_buffers() noexcept {
    if (hung_->load(std::memory_order_relaxed) || !inner_->wrote_past_buffers()) return;
    if (overran_.exchange(true, std::memory_order_relaxed)) return;
    marks_.note_misdeed(davud_plugin_guard::Misdeed::Overrun);
  }
  void watched_process(std::function<void()> process) {
    // Holds nothing of this object: the call may outlive it.
    const bool came_back = calls_.run(
        [marks = marks_, process = std::move(process)] {
          const Marked marked(marks);
          process();
        },
        guardian_.hang_seconds());
    if (came_back) return;
    hung_->store(true);
    // A misdeed noted first (an end it asked for, which holds the call
    // there) is told as what it is, not as the stall it led to.
    if (marks_.misbehaved()) {
      guardian_.set_misdeeds_aside();
      return;
    }
    guardian_.note_hang(id_, davud_plugin_guard::kHangReason);
  }

  // A call of the main thread's into the plug-in, watched there as `step`:
  // one that never comes back, or asks to end the process, is taken back,
  // and the instance is called no more, not even to be destroyed; one that
  // throws sets the plug-in aside with the step.
  template <class Call>
  void on_main_thread(Step step, Call&& call) {
    bool came_back = true;
    (void)caught(guardian_, id_, *threw_, step, [&] { came_back = marks_.run(step, call); });
    if (!came_back) hung_->store(true);
  }

  // A throw the host caught inside the other maker's code (its interface is
  // C) is told like one that reached here.
  void host_caught(Step step) {
    if (threw_->load() || !inner_->call_threw()) return;
    threw_->store(true);
    guardian_.note_hang(id_, throw_reasons::threw_reason(step));
  }
  // Adds a live process call to the load: the clock is read without a system call.
  void count(std::chrono::steady_clock::time_point began, std::size_t frames) noexcept {
    const auto took = std::chrono::steady_clock::now() - began;
    load_->nanos.fetch_add(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()),
                           std::memory_order_relaxed);
    load_->frames.fetch_add(frames, std::memory_order_relaxed);
  }
  // Called no more: it stopped answering, threw, wrote past its buffers, or
  // a call of it (this instance's or another's) misbehaved otherwise.
  bool off() const noexcept {
    return hung_->load(std::memory_order_relaxed) || threw_->load(std::memory_order_relaxed) ||
           overran_.load(std::memory_order_relaxed) || marks_.misbehaved() || marks_.left_behind();
  }

  std::unique_ptr<davud_dsp::Plugin> inner_;
  Guardian& guardian_;
  std::string id_;
  davud_plugin_guard::ProcessWatch marks_;
  std::shared_ptr<Hung> hung_;
  std::atomic<bool> overran_{false};
  std::shared_ptr<Threw> threw_;
  std::shared_ptr<CallLoad> load_ = std::make_shared<CallLoad>();
  bool offline_ = false;
  call_watch::CallWatch calls_;  // last: goes first
};

}  // namespace

std::shared_ptr<const CallLoad> load_of(const davud_dsp::Plugin& instance) {
  const auto* guarded = dynamic_cast<const GuardedPlugin*>(&instance);
  return guarded != nullptr ? guarded->load() : nullptr;
}

std::unique_ptr<davud_dsp::Plugin> guard_plugin(std::unique_ptr<davud_dsp::Plugin> inner,
                                                davud_plugin_guard::Guardian& guardian, std::string id) {
  if (!inner) return inner;
  return std::make_unique<GuardedPlugin>(std::move(inner), guardian, std::move(id));
}

}  // namespace davud_mix::guarded_plugin
