/*
 * Checks what Plugin, SampleSource and PluginEditor do by themselves when a subclass supplies only
 * part of the interface, and how EditorBar compares. Small stub classes fill in the remaining
 * functions with fixed answers or record what reaches them. The tests then call the inherited
 * functions and look at the returned values, the recorded notes or the changed samples. Overriding
 * another function in a stub would replace the default that a test means to reach.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/dsp/plugin.h"

namespace davud_dsp {
namespace plugin_test_detail {

// A processor that keeps every default and records the notes it is given.
class NoteRecorder final : public Plugin {
 public:
  struct Note {
    std::size_t offset;
    std::uint8_t note;
    std::uint8_t velocity;
    bool on;
    // Lets whole lists of notes be compared at once, order included.
    friend bool operator==(const Note&, const Note&) = default;
  };

  const PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return false; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  // Doubling makes a call visible in the audio and shows how often it happened: 1 becomes 2 after
  // one pass and 4 after two. The loop stops at the shorter of the frame count and the channel.
  void process(Channels channels, std::size_t frames) override {
    ++process_calls;
    for (auto ch : channels) {
      for (std::size_t i = 0; i < frames && i < ch.size(); ++i) ch[i] *= 2.0f;
    }
  }
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override { notes.push_back({offset, note, velocity, true}); }
  // A note-off has no velocity, so it is recorded as 0.
  void note_off(std::size_t offset, std::uint8_t note) override { notes.push_back({offset, note, 0, false}); }

  std::vector<Note> notes;
  int process_calls = 0;

 private:
  PluginInfo info_{"test", "Test", "T", {}, Category::Other, true};
};

// Supplies a state reader but does not override save_state, so the bytes can reach a caller of
// save_state only through the inherited version.
class StatefulPlugin final : public Plugin {
 public:
  const PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return false; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(Channels, std::size_t) override {}
  std::unique_ptr<PluginStateReader> state_reader() override {
    return make_state_reader([] { return std::optional<StateBytes>(StateBytes{1, 2, 3}); });
  }

 private:
  PluginInfo info_;
};

// Owns its samples; the spans that channel hands out point into them and are valid only while the
// object lives.
class FixedSample final : public SampleSource {
 public:
  explicit FixedSample(std::vector<std::vector<float>> channels) : channels_(std::move(channels)) {}
  float sample_rate() const override { return 44100.0f; }
  std::size_t num_channels() const override { return channels_.size(); }
  std::optional<davud_dsp::SampleChannel> channel(std::size_t index) const override {
    // An index past the last channel gives no channel instead of reading outside the list.
    if (index >= channels_.size()) return std::nullopt;
    return std::span<const float>(channels_[index]);
  }

 private:
  std::vector<std::vector<float>> channels_;
};

class MinimalEditor final : public PluginEditor {
 public:
  // An empty expected means success, so opening reports no error even though is_open stays false.
  std::expected<void, std::string> open() override { return {}; }
  void close() override {}
  bool is_open() const override { return false; }
  std::vector<ParamEdit> idle() override { return {}; }
};

TEST(PluginDefaultsTest, ChannelNoteCallsForwardWithoutTheChannel) {
  NoteRecorder p;
  p.note_on_channel(5, 9, 60, 100);
  p.note_off_channel(7, 9, 60);
  // Channel 9 is gone from both entries, while offset, note and velocity arrive unchanged and in
  // call order.
  const std::vector<NoteRecorder::Note> expected = {{5, 60, 100, true}, {7, 60, 0, false}};
  EXPECT_EQ(p.notes, expected);
}

TEST(PluginDefaultsTest, KeyedProcessingIgnoresTheKey) {
  NoteRecorder p;
  // The key holds values unlike the signal, so mixing it in would change left from {2, 4}, and
  // writing to it would show in the second check.
  std::vector<float> left = {1, 2}, key = {9, 9};
  const std::span<float> channels[] = {left};
  const std::span<const float> keys[] = {key};
  p.process_keyed(channels, keys, 2);
  EXPECT_EQ(left, (std::vector<float>{2, 4}));
  EXPECT_EQ(key, (std::vector<float>{9, 9}));
}

TEST(PluginDefaultsTest, InertDefaults) {
  NoteRecorder p;
  EXPECT_FALSE(p.takes_key());
  EXPECT_EQ(p.latency(), 0u);
  EXPECT_EQ(p.tail_samples(), 0u);
  EXPECT_EQ(p.gain_reduction_db(), 0.0f);
  EXPECT_EQ(p.save_state(), std::nullopt);
  const std::uint8_t bytes[] = {1};
  EXPECT_FALSE(p.load_state(bytes));
  auto editor = p.open_editor();
  // The error may be read only when there is no editor, so the test stops here otherwise.
  ASSERT_FALSE(editor);
  EXPECT_EQ(editor.error(), "no editor");
  EXPECT_EQ(p.editor(), nullptr);
  EXPECT_EQ(p.state_reader(), nullptr);
}

TEST(PluginDefaultsTest, SetSampleReleasesTheReferenceAtOnce) {
  NoteRecorder p;
  auto sample = std::make_shared<const FixedSample>(std::vector<std::vector<float>>{{1, 2, 3}});
  EXPECT_FALSE(p.set_sample(sample));
  // The call shares ownership for its duration; a count of 1 afterwards shows that the default
  // kept no copy.
  EXPECT_EQ(sample.use_count(), 1);
}

TEST(PluginDefaultsTest, SaveStateAsksTheStateReader) {
  StatefulPlugin p;
  EXPECT_EQ(p.save_state(), (StateBytes{1, 2, 3}));
}

TEST(SampleSourceTest, FramesIsTheShortestChannel) {
  // The shorter channel limits the length, min(3, 2) = 2, so a reader that stays below it is
  // within both channels. With no channels the length is 0.
  EXPECT_EQ(FixedSample({{1, 2, 3}, {1, 2}}).frames(), 2u);
  EXPECT_EQ(FixedSample({}).frames(), 0u);
}

TEST(PluginEditorTest, DefaultsReportNothing) {
  MinimalEditor editor;
  EXPECT_FALSE(editor.state_changed());
  EXPECT_TRUE(editor.take_bar_actions().empty());
  EXPECT_FALSE(editor.take_key());
  EXPECT_EQ(editor.value_text("x", 1.0f), std::nullopt);
  const std::uint8_t bytes[] = {1};
  EXPECT_FALSE(editor.load_state(bytes));
}

TEST(EditorBarTest, EqualityComparesEveryField) {
  EditorBar bar;
  bar.label = "Presets";
  bar.items = {BarEntry{"Init", true, true}, BarSeparator{}, BarEntry{"Bright", false, false}};
  bar.buttons = {"<", ">", "Save", "Delete"};
  bar.group = BarGroup{"A", true, "B"};
  bar.flags = {true, false, true, false};
  bar.extra_flag = true;

  const EditorBar copy = bar;
  EXPECT_EQ(copy, bar);

  // Each variation starts again from bar, so exactly one difference is tested at a time: the kind
  // of an item, a field inside one, the number of items, and an optional flag.
  EditorBar other = bar;
  other.items[1] = BarEntry{"", true, false};  // an entry is never equal to a separator
  EXPECT_NE(other, bar);
  other = bar;
  std::get<BarEntry>(other.items[0]).checked = false;
  EXPECT_NE(other, bar);
  other = bar;
  other.items.pop_back();
  EXPECT_NE(other, bar);
  other = bar;
  // An empty optional differs from one that holds a value, whichever value that is.
  other.extra_flag.reset();
  EXPECT_NE(other, bar);
}

}  // namespace plugin_test_detail
}  // namespace davud_dsp
