#pragma once
// The compressor's envelope following its reduction targets: each step the
// envelope e moves towards the target t by the attack coefficient's share
// when the target lies above it and by the release's otherwise,
// e' = t + (e - t) c, in double.
//
// Both blends are increasing in e, and the rule's pick is always the larger
// of them when the attack coefficient is at most the release's (the
// smaller otherwise), so k steps together are the largest (smallest) of
// k + 1 straight lines of the envelope before them, one for each count of
// attacks among the k. The lines' intercepts depend on the targets alone.
// The steps run in groups of four: the lines of every group of a run are
// worked out side by side, then the chain of dependent steps from each
// group's start to the next, one fused step and three picks (instead of
// four fused steps and four picks), then each envelope inside a group from
// its start, side by side again. The three passes go a block of eight
// groups at a time, software-pipelined: while the chain links one block,
// the next one's lines are worked out and the one before filled, so that
// the work side by side runs in the chain's shadow.
//
// Groups run from a reset, four steps at a time whatever the blocks: a
// group cut by a block's end is carried over in the state, so that every
// step gives the same bits in blocks of any size.
//
// One envelope's chain from group to group is a run's critical path;
// follow_pair takes two envelopes' runs with their chains in one loop, so
// that each one's dependent steps overlap the other's, every step of each
// giving the bits follow would give it.

#include <array>
#include <cstddef>

namespace davud_dsp::plugins::envelope_glide {

// The most steps one call takes (the compressor's chunk).
inline constexpr std::size_t kMostSteps = 512;

struct Coefficients {
  double attack = 0.0;
  double release = 0.0;
  // The envelope's slope over k steps with j attacks among them,
  // attack^j release^(k - j), at index j.
  std::array<double, 2> one{};
  std::array<double, 3> two{};
  std::array<double, 4> three{};
  std::array<double, 5> four{};
  bool larger = true;  // the pick is the larger blend (attack at most release)

  static Coefficients of(float attack, float release);
};

struct State {
  double envelope = 0.0;            // after the last step
  double start = 0.0;               // before the first step of the group under way
  std::array<double, 3> pending{};  // that group's targets so far
  unsigned phase = 0;               // its steps so far, 0 to 3
};

// kFused: AVX2 with fused multiply-adds; kWide: the same, eight doubles to
// a register (AVX-512). Every path gives the same bits.
enum class Path { kBaseline, kFused, kWide };

// Whether this processor can run `path`.
bool path_available(Path path);
// The widest path this processor can run.
Path widest_path();

// Takes min(m, kMostSteps) steps towards targets[i] from `state`, each
// step's envelope into held[i] as a float. A step whose envelope is not
// finite restarts it from 0 (a target not finite is the caller's to keep
// out).
void follow(State& state, const float* targets, float* held, std::size_t m, const Coefficients& c);
void follow(State& state, const float* targets, float* held, std::size_t m, const Coefficients& c, Path path);

// One envelope's part in follow_pair: what follow takes, but the step count.
struct Run {
  State& state;
  const float* targets;
  float* held;
  const Coefficients& c;
};

// follow for `a` and for `b`, m steps each, in one pass (two distinct
// states, no held slots shared); each ends as its own follow would leave
// it, to the bit, a run whose envelope is not finite taken again alone.
void follow_pair(const Run& a, const Run& b, std::size_t m, Path path);

}  // namespace davud_dsp::plugins::envelope_glide
