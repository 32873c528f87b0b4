// Two or four equalisers through one pass (process_pair, process_four):
// each must come out with the bits its own process call gives it, or the
// group is refused with nothing done.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "davud/dsp/plugins/eq.h"

// A namespace of its own: a unity build puts this file beside eq_test.cpp.
namespace davud_dsp::plugins::eq::pair_test {
namespace eq_pair_test_detail {

constexpr float kRate = 48000.0f;

using Settings = std::vector<std::pair<const char*, float>>;

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::vector<float> out(n);
  for (auto& x : out) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return out;
}

template <class Kind = Eq7>
std::unique_ptr<Kind> equaliser(const Settings& settings, std::size_t channels = 2,
                                KernelPath path = KernelPath::kAuto) {
  auto eq = std::make_unique<Kind>();
  eq->use_kernel_path(path);
  eq->prepare(kRate, 1024, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(eq->set_param(id, value)) << id;
  eq->reset();
  return eq;
}

// Audio for one equaliser: one list per channel, and the spans of a block.
struct Audio {
  std::vector<std::vector<float>> lists;

  Audio(std::size_t channels, std::size_t length, unsigned seed) {
    for (std::size_t c = 0; c < channels; ++c) lists.push_back(noise(length, seed + 7 * static_cast<unsigned>(c)));
  }
  std::vector<std::span<float>> block(std::size_t at, std::size_t n) {
    std::vector<std::span<float>> out;
    for (auto& list : lists) out.push_back(std::span<float>(list).subspan(at, n));
    return out;
  }
};

// The index of the first sample whose bits differ, or the length.
std::size_t first_apart(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return i;
  }
  return a.size();
}

// The blocks a pair of equalisers is taken through, in turn, the states
// running on from block to block: lengths that fill no pass and of more
// than one steady interval, and blocks shorter than a pass's fill and
// drain (five iterations for five stages), where every iteration is one
// of those.
constexpr std::size_t kLengths[] = {0, 1, 7, 64, 97, 512, 1024, 0, 1024, 7, 512, 97, 64, 1, 2, 3, 5, 2, 3, 5};

// A stereo input for each twin, with samples that are not finite or that
// overflow in one twin only, each in the middle of a block.
std::pair<Audio, Audio> twin_inputs() {
  const auto block_start = [](std::size_t block) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < block; ++i) at += kLengths[i];
    return at;
  };
  const std::size_t total = block_start(std::size(kLengths));
  Audio first(2, total, 3);
  Audio second(2, total, 41);
  first.lists[0][block_start(4) + 40] = std::numeric_limits<float>::quiet_NaN();  // of 97 frames
  second.lists[1][block_start(5) + 300] = 3e38f;  // finite, but past the float range once shaped
  second.lists[0][block_start(8) + 600] = std::numeric_limits<float>::infinity();  // of 1024 frames
  first.lists[1][block_start(10) + 100] = -3e38f;
  // In blocks shorter than a pass's fill and drain: each channel of each.
  first.lists[0][block_start(15)] = std::numeric_limits<float>::quiet_NaN();  // of 3 frames
  first.lists[1][block_start(18) + 1] = -std::numeric_limits<float>::infinity();  // of 3
  second.lists[0][block_start(16) + 4] = std::numeric_limits<float>::infinity();  // of 5, its last
  second.lists[1][block_start(14) + 1] = std::numeric_limits<float>::quiet_NaN();  // of 2, its last
  return {first, second};
}

// Two equalisers of `Kind` through process_pair, block by block, against
// two more through their own process calls: the same bits.
template <class Kind>
void expect_the_bits_of_their_own_blocks(const Settings& first_settings, const Settings& second_settings,
                                         KernelPath path, const std::string& label) {
  const auto [first_input, second_input] = twin_inputs();
  auto first = equaliser<Kind>(first_settings, 2, path);
  auto second = equaliser<Kind>(second_settings, 2, path);
  auto first_alone = equaliser<Kind>(first_settings, 2, path);
  auto second_alone = equaliser<Kind>(second_settings, 2, path);
  Audio a = first_input, b = second_input, want_a = first_input, want_b = second_input;
  std::size_t at = 0;
  for (std::size_t n : kLengths) {
    const auto blocks_a = a.block(at, n), blocks_b = b.block(at, n);
    ASSERT_TRUE(first->process_pair(*second, blocks_a, blocks_b, n)) << label << ", " << n << " frames";
    first_alone->process(want_a.block(at, n), n);
    second_alone->process(want_b.block(at, n), n);
    at += n;
  }
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(first_apart(a.lists[c], want_a.lists[c]), at) << label << ": the first's channel " << c;
    EXPECT_EQ(first_apart(b.lists[c], want_b.lists[c]), at) << label << ": the second's channel " << c;
  }
  EXPECT_NE(a.lists[0][100], first_input.lists[0][100]) << label << ": the equaliser shapes the sound";
}

constexpr KernelPath kPaths[] = {KernelPath::kAuto, KernelPath::kBaseline, KernelPath::kAvx2, KernelPath::kAvx512};

// Twins of each count of running stages (each layout the passes of two
// strips take, and a chain of two passes whose second has one stage), with
// other settings but the same count; the output gain of neither, of the
// first or of both; a sample in one twin only that is not finite or that
// overflows (that twin alone runs its block again, checked); on every
// kernel path; both kinds.
TEST(EqPairTest, TwinsThroughOnePassGiveTheBitsOfTheirOwnBlocks) {
  struct Twins {
    const char* name;
    Settings first;
    Settings second;
  };
  const Twins twins[] = {
      {"one stage", {{"mid_gain", 6.0f}}, {{"low_mid_gain", -3.0f}, {"low_mid_freq", 400.0f}}},
      {"two stages",
       {{"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}},
       {{"high_mid_gain", 3.0f}, {"high_shelf_gain", -2.0f}}},
      {"three stages",
       {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}},
       {{"low_mid_gain", 5.0f}, {"mid_type", 5.0f}, {"high_mid_gain", 2.0f}, {"high_mid_q", 4.0f}}},
      {"four stages",
       {{"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}, {"high_shelf_gain", 5.0f}, {"low_mid_gain", 9.0f}},
       {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"mid_gain", 2.0f}, {"high_mid_gain", -3.0f}}},
      {"five stages",
       {{"low_shelf_gain", 6.0f}, {"low_mid_gain", 9.0f}, {"mid_gain", -4.0f}, {"high_mid_gain", 2.0f},
        {"high_shelf_gain", 5.0f}},
       {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_freq", 9000.0f}, {"mid_gain", 3.0f},
        {"high_mid_gain", -6.0f}}},
      {"six stages",
       {{"hpf_on", 1.0f}, {"hpf_slope", 0.0f}, {"low_shelf_gain", 4.0f}, {"low_mid_gain", -3.0f}, {"mid_gain", 5.0f},
        {"high_mid_gain", -2.0f}, {"high_shelf_gain", 3.0f}},
       {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 0.0f}, {"lpf_freq", 12000.0f},
        {"mid_gain", -6.0f}, {"high_mid_gain", 4.0f}, {"high_shelf_gain", 2.0f}}},
      {"nine stages",
       {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 3.0f}, {"low_shelf_gain", -4.0f},
        {"low_mid_gain", 5.0f}, {"mid_gain", -9.0f}, {"high_mid_gain", 2.0f}, {"high_shelf_gain", 7.0f}},
       {{"hpf_on", 1.0f}, {"hpf_slope", 2.0f}, {"hpf_freq", 200.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 3.0f},
        {"lpf_freq", 6000.0f}, {"low_shelf_gain", 8.0f}, {"low_mid_gain", -2.0f}, {"mid_type", 5.0f},
        {"high_mid_gain", 12.0f}, {"high_shelf_gain", -3.0f}}},
  };
  const struct {
    const char* name;
    float first, second;  // output gains in dB
  } gains[] = {{"no gains", 0.0f, 0.0f}, {"the first's gain", -5.0f, 0.0f}, {"both gains", 3.0f, -7.5f}};
  for (const KernelPath path : kPaths) {
    if (!kernel_path_available(path)) continue;
    const std::string on_path = ", path " + std::to_string(static_cast<int>(path));
    for (const Twins& pair : twins) {
      for (const auto& gain : gains) {
        Settings first_settings = pair.first;
        first_settings.push_back({"output_gain", gain.first});
        Settings second_settings = pair.second;
        second_settings.push_back({"output_gain", gain.second});
        expect_the_bits_of_their_own_blocks<Eq7>(first_settings, second_settings, path,
                                                 std::string(pair.name) + ", " + gain.name + on_path);
      }
    }
    expect_the_bits_of_their_own_blocks<Eq1>({{"gain", 6.0f}, {"output_gain", -3.0f}},
                                             {{"type", 3.0f}, {"freq", 300.0f}}, path, "one-band kind" + on_path);
  }
}

// Twins whose settings move between their blocks, as a session's do: a
// glide in one twin only (that one then refused until it holds, each
// running alone meanwhile, as the mix does), gains gliding into the
// identity in turn, filters switched on at once in both, a filter switched
// off while another comes on (its stages ringing out first), a band's shape
// switched. Each must keep the bits of its own blocks, and take the pass
// again once its settings hold, with the stages its new design runs.
TEST(EqPairTest, TwinsWhoseSettingsMoveBetweenBlocksKeepTheBitsOfTheirOwnBlocks) {
  struct Move {
    const char* name;
    Settings first, second;  // set before the move's blocks
    std::size_t blocks;      // of 64, 7 and 512 frames in turn
    bool paired_at_end;      // the move's last block went through the pass
  };
  const Move moves[] = {
      {"as made", {}, {}, 6, true},
      {"a glide in the twin only, to the identity", {}, {{"mid_gain", 0.0f}}, 120, false},  // 3 stages against 2
      {"then the first's, to the identity", {{"high_shelf_gain", 0.0f}}, {}, 120, true},
      {"filters switched on in both", {{"hpf_on", 1.0f}}, {{"lpf_on", 1.0f}}, 3, true},
      {"one filter off as another comes on", {{"hpf_on", 0.0f}, {"lpf_on", 1.0f}}, {}, 3, true},
      // The first's band stays in, the twin's comes in as another glides out.
      {"a band's shape switched in each", {{"mid_type", 5.0f}}, {{"mid_type", 5.0f}, {"high_mid_gain", 0.0f}}, 120,
       true},
      {"a glide in the first only", {{"low_shelf_freq", 300.0f}}, {}, 120, true},
  };
  const std::size_t lengths[] = {64, 7, 512};
  for (const KernelPath path : kPaths) {
    if (!kernel_path_available(path)) continue;
    const std::string on_path = ", path " + std::to_string(static_cast<int>(path));
    const Settings first_settings = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}};
    const Settings second_settings = {{"low_mid_gain", 5.0f}, {"mid_gain", 4.0f}, {"high_mid_gain", 2.0f}};
    auto first = equaliser(first_settings, 2, path), second = equaliser(second_settings, 2, path);
    auto first_alone = equaliser(first_settings, 2, path), second_alone = equaliser(second_settings, 2, path);
    for (const Move& move : moves) {
      for (const auto& [id, value] : move.first) {
        first->set_param(id, value);
        first_alone->set_param(id, value);
      }
      for (const auto& [id, value] : move.second) {
        second->set_param(id, value);
        second_alone->set_param(id, value);
      }
      const std::string label = std::string(move.name) + on_path;
      bool paired = false;
      for (std::size_t block = 0; block < move.blocks; ++block) {
        const std::size_t n = lengths[block % std::size(lengths)];
        Audio a(2, n, 5 + static_cast<unsigned>(block)), b(2, n, 77 + static_cast<unsigned>(block));
        Audio want_a = a, want_b = b;
        paired = first->process_pair(*second, a.block(0, n), b.block(0, n), n);
        if (!paired) {
          first->process(a.block(0, n), n);
          second->process(b.block(0, n), n);
        }
        first_alone->process(want_a.block(0, n), n);
        second_alone->process(want_b.block(0, n), n);
        for (std::size_t c = 0; c < 2; ++c) {
          ASSERT_EQ(first_apart(a.lists[c], want_a.lists[c]), n) << label << ", block " << block << ": the first's channel " << c;
          ASSERT_EQ(first_apart(b.lists[c], want_b.lists[c]), n) << label << ", block " << block << ": the twin's channel " << c;
        }
      }
      EXPECT_EQ(paired, move.paired_at_end) << label;
    }
  }
}

// A twin the pass cannot take: false, with both equalisers and their
// samples as they were, each then running on as if the call had not been.
TEST(EqPairTest, TwinsThePassCannotTakeAreRefusedUntouched) {
  const Settings three = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}};
  const Settings other_three = {{"low_mid_gain", 5.0f}, {"mid_gain", 4.0f}, {"high_mid_gain", 2.0f}};
  const Settings two = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}};
  using Make = std::function<std::unique_ptr<Plugin>()>;
  const auto made = [](const Settings& settings, std::size_t channels = 2, KernelPath path = KernelPath::kAuto) {
    return Make([=] { return std::unique_ptr<Plugin>(equaliser(settings, channels, path)); });
  };
  const auto then = [](Make make, std::function<void(Plugin&)> step) {
    return Make([=] {
      auto eq = make();
      step(*eq);
      return eq;
    });
  };
  const auto glide = [](const char* id, float value) { return [=](Plugin& eq) { eq.set_param(id, value); }; };
  // Three stages running, the high-pass among them, which is then switched
  // off with its states ringing: it still runs in the next block.
  const Make ringing = then(made({{"hpf_on", 1.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}}), [](Plugin& eq) {
    std::vector<float> left = noise(256, 5), right = noise(256, 6);
    const std::span<float> both[] = {left, right};
    eq.process(both, 256);
    eq.set_param("hpf_on", 0.0f);
  });
  const KernelPath other_path = kernel_path_available(KernelPath::kAvx2) ? KernelPath::kAvx2 : KernelPath::kBaseline;
  const struct {
    const char* name;
    Make first, second;
    std::size_t first_channels, second_channels;
    // Frames short of the call's in each one's lists.
    std::size_t first_short = 0, second_short = 0;
  } cases[] = {
      {"a twin whose bands glide", made(three), then(made(other_three), glide("mid_gain", -6.0f)), 2, 2},
      {"a first whose bands glide", then(made(three), glide("mid_freq", 3000.0f)), made(other_three), 2, 2},
      {"a twin whose output gain glides", made(three), then(made(other_three), glide("output_gain", 4.0f)), 2, 2},
      {"a twin with a band ringing out", made(three), ringing, 2, 2},
      {"another count of running stages", made(three), made(two), 2, 2},
      {"a mono twin", made(three), made(other_three, 1), 2, 1},
      {"two mono equalisers", made(three, 1), made(other_three, 1), 1, 1},
      {"another kind", made(three), Make([] { return std::unique_ptr<Plugin>(equaliser<Eq1>({{"gain", 6.0f}})); }),
       2, 2},
      {"another kernel path", made(three, 2, KernelPath::kBaseline), made(other_three, 2, other_path), 2, 2},
      {"a twin with shorter lists", made(three), made(other_three), 2, 2, 0, 100},
      {"a first with shorter lists", made(three), made(other_three), 2, 2, 100, 0},
  };
  constexpr std::size_t kFrames = 300;
  for (const auto& refusal : cases) {
    auto first = refusal.first(), second = refusal.second();
    auto first_alone = refusal.first(), second_alone = refusal.second();
    Audio a(refusal.first_channels, 2 * kFrames, 9), b(refusal.second_channels, 2 * kFrames, 19);
    Audio want_a = a, want_b = b;
    const Audio input_a = a, input_b = b;
    EXPECT_FALSE(first->process_pair(*second, a.block(0, kFrames - refusal.first_short),
                                     b.block(0, kFrames - refusal.second_short), kFrames))
        << refusal.name;
    EXPECT_TRUE(a.lists == input_a.lists) << refusal.name << ": the first's samples";
    EXPECT_TRUE(b.lists == input_b.lists) << refusal.name << ": the twin's samples";
    // Each on its own, as if the refused call had not been.
    first->process(a.block(0, 2 * kFrames), 2 * kFrames);
    second->process(b.block(0, 2 * kFrames), 2 * kFrames);
    first_alone->process(want_a.block(0, 2 * kFrames), 2 * kFrames);
    second_alone->process(want_b.block(0, 2 * kFrames), 2 * kFrames);
    for (std::size_t c = 0; c < a.lists.size(); ++c) {
      EXPECT_EQ(first_apart(a.lists[c], want_a.lists[c]), 2 * kFrames) << refusal.name << ": the first's channel " << c;
    }
    for (std::size_t c = 0; c < b.lists.size(); ++c) {
      EXPECT_EQ(first_apart(b.lists[c], want_b.lists[c]), 2 * kFrames) << refusal.name << ": the twin's channel " << c;
    }
  }
  // An equaliser is not its own twin.
  auto eq = equaliser(three);
  Audio a(2, kFrames, 9);
  const Audio input = a;
  EXPECT_FALSE(eq->process_pair(*eq, a.block(0, kFrames), a.block(0, kFrames), kFrames));
  EXPECT_TRUE(a.lists == input.lists);
}

// Four equalisers of one kind through process_four, block by block, against
// four more through their own process calls: the same bits. `inputs` as
// twin_inputs gives them (samples that are not finite or that overflow in
// some only).
void expect_four_with_the_bits_of_their_own_blocks(const std::array<Settings, 4>& settings,
                                                   const std::array<Audio, 4>& inputs, KernelPath path,
                                                   const std::string& label) {
  std::array<std::unique_ptr<Eq7>, 4> four, alone;
  std::array<Audio, 4> got = inputs, want = inputs;
  for (std::size_t i = 0; i < 4; ++i) {
    four[i] = equaliser(settings[i], 2, path);
    alone[i] = equaliser(settings[i], 2, path);
  }
  const std::array<Plugin*, 3> twins = {four[1].get(), four[2].get(), four[3].get()};
  std::size_t at = 0;
  for (std::size_t n : kLengths) {
    std::array<std::vector<std::span<float>>, 4> blocks;
    for (std::size_t i = 0; i < 4; ++i) blocks[i] = got[i].block(at, n);
    const std::array<Channels, 4> channels = {blocks[0], blocks[1], blocks[2], blocks[3]};
    ASSERT_TRUE(four[0]->process_four(twins, channels, n)) << label << ", " << n << " frames";
    for (std::size_t i = 0; i < 4; ++i) alone[i]->process(want[i].block(at, n), n);
    at += n;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(first_apart(got[i].lists[c], want[i].lists[c]), at)
          << label << ": equaliser " << i << "'s channel " << c;
    }
    EXPECT_NE(got[i].lists[0][100], inputs[i].lists[0][100]) << label << ": equaliser " << i << " shapes the sound";
  }
}

// Four equalisers of each count of running stages up to five (a pass of
// four strips side by side, and past it two pairs), each with other
// settings but the same count; with the output gain of none or of one
// (then the four run as two pairs); samples that are not finite or that
// overflow in some of the four only (those alone run their block again,
// checked); on every kernel path.
TEST(EqPairTest, FourThroughOnePassGiveTheBitsOfTheirOwnBlocks) {
  const std::array<std::array<Settings, 4>, 5> groups = {{
      {{{{"mid_gain", 6.0f}},
        {{"low_mid_gain", -3.0f}, {"low_mid_freq", 400.0f}},
        {{"high_shelf_gain", 4.0f}},
        {{"high_mid_gain", -5.0f}, {"high_mid_q", 3.0f}}}},
      {{{{"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}},
        {{"high_mid_gain", 3.0f}, {"high_shelf_gain", -2.0f}},
        {{"hpf_on", 1.0f}, {"hpf_slope", 0.0f}, {"mid_gain", 2.0f}},
        {{"low_mid_gain", 7.0f}, {"mid_type", 5.0f}}}},
      {{{{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}},
        {{"low_mid_gain", 5.0f}, {"mid_type", 5.0f}, {"high_mid_gain", 2.0f}, {"high_mid_q", 4.0f}},
        {{"low_shelf_gain", -6.0f}, {"low_mid_gain", 4.0f}, {"high_mid_gain", -2.0f}},
        {{"hpf_on", 1.0f}, {"hpf_slope", 0.0f}, {"lpf_on", 1.0f}, {"lpf_slope", 0.0f}, {"mid_gain", 9.0f}}}},
      {{{{"low_shelf_gain", 6.0f}, {"mid_gain", -4.0f}, {"high_shelf_gain", 5.0f}, {"low_mid_gain", 9.0f}},
        {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"mid_gain", 2.0f}, {"high_mid_gain", -3.0f}},
        {{"low_shelf_gain", 2.0f}, {"low_mid_gain", -2.0f}, {"mid_gain", 3.0f}, {"high_mid_gain", -4.0f}},
        {{"lpf_on", 1.0f}, {"lpf_slope", 3.0f}, {"lpf_freq", 8000.0f}, {"high_shelf_gain", -6.0f}, {"mid_gain", 2.0f}}}},
      {{{{"low_shelf_gain", 6.0f}, {"low_mid_gain", 9.0f}, {"mid_gain", -4.0f}, {"high_mid_gain", 2.0f},
         {"high_shelf_gain", 5.0f}},
        {{"hpf_on", 1.0f}, {"hpf_slope", 3.0f}, {"lpf_on", 1.0f}, {"lpf_freq", 9000.0f}, {"mid_gain", 3.0f},
         {"high_mid_gain", -6.0f}},
        {{"low_shelf_gain", -3.0f}, {"low_mid_gain", 2.0f}, {"mid_gain", 4.0f}, {"high_mid_gain", -2.0f},
         {"high_shelf_gain", 1.0f}},
        {{"hpf_on", 1.0f}, {"hpf_slope", 1.0f}, {"low_shelf_gain", 5.0f}, {"mid_gain", -3.0f},
         {"high_mid_gain", 6.0f}, {"high_shelf_gain", -2.0f}}}},
  }};
  const auto [first_input, second_input] = twin_inputs();
  // The second strip's samples are the first's backwards (its bad samples
  // in other blocks), the fourth's all sound.
  std::array<Audio, 4> inputs = {first_input, first_input, second_input, Audio(2, first_input.lists[0].size(), 57)};
  for (std::size_t c = 0; c < 2; ++c) std::reverse(inputs[1].lists[c].begin(), inputs[1].lists[c].end());
  for (const KernelPath path : kPaths) {
    if (!kernel_path_available(path)) continue;
    const std::string on_path = ", path " + std::to_string(static_cast<int>(path));
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (const float gain : {0.0f, -4.0f}) {
        std::array<Settings, 4> settings = groups[g];
        settings[2].push_back({"output_gain", gain});
        expect_four_with_the_bits_of_their_own_blocks(
            settings, inputs, path,
            std::to_string(g + 1) + " stages" + (gain != 0.0f ? ", one with a gain" : "") + on_path);
      }
    }
  }
}

// Four the pass cannot take, for one of them: false, with every
// equaliser and its samples as they were.
TEST(EqPairTest, FourThePassCannotTakeAreRefusedUntouched) {
  const Settings three = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}, {"high_shelf_gain", 1.5f}};
  const Settings two = {{"low_shelf_gain", 3.0f}, {"mid_gain", -2.0f}};
  constexpr std::size_t kFrames = 300;
  const struct {
    const char* name;
    std::size_t odd;  // which of the four
    std::function<std::unique_ptr<Plugin>()> make;
    std::size_t channels = 2;
    std::size_t short_by = 0;
  } cases[] = {
      {"another count of running stages", 3, [&] { return std::unique_ptr<Plugin>(equaliser(two)); }},
      {"a twin whose bands glide", 2,
       [&] {
         auto eq = equaliser(three);
         eq->set_param("mid_gain", 5.0f);
         return std::unique_ptr<Plugin>(std::move(eq));
       }},
      {"a first whose output gain glides", 0,
       [&] {
         auto eq = equaliser(three);
         eq->set_param("output_gain", 5.0f);
         return std::unique_ptr<Plugin>(std::move(eq));
       }},
      {"a mono twin", 1, [&] { return std::unique_ptr<Plugin>(equaliser(three, 1)); }, 1},
      {"another kind", 3, [&] { return std::unique_ptr<Plugin>(equaliser<Eq1>({{"gain", 6.0f}})); }},
      {"another kernel path", 2,
       [&] { return std::unique_ptr<Plugin>(equaliser(three, 2, KernelPath::kBaseline)); }},
      {"a twin with shorter lists", 1, [&] { return std::unique_ptr<Plugin>(equaliser(three)); }, 2, 100},
  };
  for (const auto& refusal : cases) {
    std::array<std::unique_ptr<Plugin>, 4> eqs;
    std::array<Audio, 4> audio = {Audio(2, kFrames, 1), Audio(2, kFrames, 2), Audio(2, kFrames, 3),
                                  Audio(2, kFrames, 4)};
    for (std::size_t i = 0; i < 4; ++i) eqs[i] = i == refusal.odd ? refusal.make() : equaliser(three);
    audio[refusal.odd] = Audio(refusal.channels, kFrames, 9);
    const std::array<Audio, 4> input = audio;
    std::array<std::vector<std::span<float>>, 4> blocks;
    for (std::size_t i = 0; i < 4; ++i) blocks[i] = audio[i].block(0, kFrames - (i == refusal.odd ? refusal.short_by : 0));
    const std::array<Channels, 4> channels = {blocks[0], blocks[1], blocks[2], blocks[3]};
    const std::array<Plugin*, 3> twins = {eqs[1].get(), eqs[2].get(), eqs[3].get()};
    EXPECT_FALSE(eqs[0]->process_four(twins, channels, kFrames)) << refusal.name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(audio[i].lists == input[i].lists) << refusal.name << ", " << i;
  }
  // An equaliser among its own twins, or no twin.
  auto eq = equaliser(three), other = equaliser(three), last = equaliser(three);
  std::array<Audio, 4> audio = {Audio(2, kFrames, 1), Audio(2, kFrames, 2), Audio(2, kFrames, 3),
                                Audio(2, kFrames, 4)};
  const std::array<Audio, 4> input = audio;
  std::array<std::vector<std::span<float>>, 4> blocks;
  for (std::size_t i = 0; i < 4; ++i) blocks[i] = audio[i].block(0, kFrames);
  const std::array<Channels, 4> channels = {blocks[0], blocks[1], blocks[2], blocks[3]};
  for (const auto& twins : {std::array<Plugin*, 3>{other.get(), eq.get(), last.get()},
                            std::array<Plugin*, 3>{other.get(), last.get(), last.get()},
                            std::array<Plugin*, 3>{other.get(), nullptr, last.get()}}) {
    EXPECT_FALSE(eq->process_four(twins, channels, kFrames));
  }
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(audio[i].lists == input[i].lists);
}

}  // namespace eq_pair_test_detail
}  // namespace davud_dsp::plugins::eq::pair_test
