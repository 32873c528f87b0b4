// A Zenk6 master whose EQ gains and steps are automated across their whole
// range renders at every common rate: finite, audible, and without
// allocating or locking once the strips have their channels. The Kestra and
// Coriel masters go through the same with their own settings automated.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_counter.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "engine_fixture.h"
#include "lock_counter.h"

namespace console_render_test_detail {

using namespace davud_mix_test;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::automation::kConsoleSlot;
using davud_model::console::Desk;
using davud_model::console::Sheen;

// Each pair is a frame position and a value in the setting's own unit. Switches and steps are
// given as whole numbers in the same way.
AutomationLane sweep(const char* name, std::vector<std::pair<std::int64_t, float>> points) {
  AutomationLane lane{AutoParam::plugin(kConsoleSlot, name), {}, true};
  for (auto [at, v] : points) lane.points.push_back({at, v, 0.0F});
  return lane;
}

struct RenderCase {
  float rate;
  Desk desk;
};

class MasterConsoleRender : public testing::TestWithParam<RenderCase> {};

TEST_P(MasterConsoleRender, SweptEqRendersFiniteWithoutAllocatingOrLocking) {
  const float rate = GetParam().rate;
  // The automation below spans exactly this length, so each sweep covers its whole range at any
  // rate: 22050 frames at 44100 Hz, 96000 at 192000 Hz.
  const auto total = static_cast<std::int64_t>(rate / 2);  // half a second
  EngineRig rig;
  const std::size_t track = rig.add(TrackKind::Audio);
  rig.clip(track, {sine(static_cast<std::size_t>(total), 110.0, 0.5F, rate), sine(static_cast<std::size_t>(total), 3000.0, 0.3F, rate)});
  const std::size_t master = rig.add(TrackKind::Master);
  auto& m = rig.at(master);
  auto& c = m.mixer.channel;
  c.desk = GetParam().desk;
  // The settings of all three models are switched on whichever desk is under test, so one setup
  // serves every case.
  c.eq = c.comp = true;
  c.hiss = 0.1F;
  c.limit = true;
  c.coriel.eq = c.coriel.comp = true;
  c.zenk6.eq = true;
  c.zenk6.comp = true;
  c.zenk6.threshold_dbu = -10.0F;
  c.zenk6.fast = true;
  c.zenk6.sheen = Sheen::Low;
  // Quarter points place the steps of the switched settings at different times, so that they
  // change while the gains are still moving.
  const std::int64_t q = total / 4;
  m.automation.push_back(sweep("lf", {{0, -15.0F}, {total, 15.0F}}));
  m.automation.push_back(sweep("mf", {{0, 15.0F}, {total, -15.0F}}));
  m.automation.push_back(sweep("hf", {{0, -15.0F}, {2 * q, 15.0F}, {total, -15.0F}}));
  m.automation.push_back(sweep("lf_freq", {{0, 0.0F}, {q, 1.0F}, {2 * q, 2.0F}, {3 * q, 3.0F}}));
  m.automation.push_back(sweep("mf_freq", {{0, 5.0F}, {2 * q, 0.0F}}));
  m.automation.push_back(sweep("mf_q", {{0, 0.0F}, {q, 1.0F}}));
  m.automation.push_back(sweep("hf_peak", {{0, 0.0F}, {3 * q, 1.0F}}));
  // The other models' settings move too (Kestra and Coriel redesign on every change).
  m.automation.push_back(sweep("low", {{0, -15.0F}, {total, 15.0F}}));
  m.automation.push_back(sweep("drive", {{0, 0.0F}, {total, 1.0F}}));
  m.automation.push_back(sweep("character", {{0, 0.0F}, {2 * q, 2.0F}}));
  m.automation.push_back(sweep("width", {{0, 0.0F}, {total, 2.0F}}));
  m.automation.push_back(sweep("cl_hmf", {{0, -18.0F}, {total, 18.0F}}));
  m.automation.push_back(sweep("cl_lf_freq", {{0, 30.0F}, {total, 450.0F}}));
  m.automation.push_back(sweep("cl_hpf", {{0, 16.0F}, {total, 350.0F}}));

  const std::size_t block = 256;
  // The session arrives as a kit prepared off the render path, as in live playback.
  davud_mix::SyncPreparer preparer(rate, block);
  // Preparation comes before the audio thread scope below, since it is not part of what must run
  // without allocating.
  std::unique_ptr<davud_mix::SyncKit> kit = preparer.prepare(rig.session);
  MixEngine engine(rate, block);
  engine.awaits_prepared = true;
  engine.stopped = false;
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  // The kit is handed over by move, and it must be adopted before the engine is synced and the
  // first block is rendered.
  engine.adopt(std::move(kit));
  engine.ensure_synced(rig.session);
  Buffers out(2, std::vector<float>(block, 0.0F));
  // The views point into out, which must not be resized from here on. Each render overwrites the
  // same two buffers, so a block has to be examined before the next one.
  std::vector<std::span<float>> views(out.begin(), out.end());
  // The first blocks let every strip's console grow its channels.
  engine.render(rig.session, 0, block, views);
  engine.render(rig.session, static_cast<std::int64_t>(block), block, views);

  // Results are gathered in plain variables and asserted after the inner scope, so that the test
  // framework's own work is not counted against the engine.
  bool finite = true;
  double energy = 0.0;
  std::size_t allocated = 0, locked = 0;
  {
    davud_testing::AllocationCounter allocations;
    LockCounter locks;
    // Only whole blocks are rendered, after the two warm-up blocks. At 44100 Hz that makes 84
    // counted blocks, and the last 34 of the 22050 frames are left out.
    for (std::int64_t at = 2 * static_cast<std::int64_t>(block); at + static_cast<std::int64_t>(block) <= total;
         at += static_cast<std::int64_t>(block)) {
      engine.render(rig.session, at, block, views);
      for (const auto& ch : out) {
        for (float x : ch) {
          // Once false, this stays false, so a single bad sample anywhere in the run is enough to
          // fail.
          finite = finite && std::isfinite(x);
          energy += double(x) * x;
        }
      }
    }
    allocated = allocations.allocations();
    locked = locks.locks();
  }
  EXPECT_TRUE(finite);
  // Silence would pass the finite check too, so the output must also carry energy.
  EXPECT_GT(energy, 1.0);
  EXPECT_EQ(allocated, 0U);
  EXPECT_EQ(locked, 0U);
}

// The array is indexed by the value of Desk, so its order must follow the enumeration, and a new
// desk needs an entry here. The name joins desk and rate, as in Kestra48000, and has to be unique
// within the suite.
std::string case_name(const testing::TestParamInfo<RenderCase>& info) {
  static const char* const names[] = {"Kestra", "Zenk6", "Coriel"};
  return std::string(names[static_cast<int>(info.param.desk)]) + std::to_string(static_cast<int>(info.param.rate));
}

// Zenk6 runs at all six rates, while Kestra runs at 48000 and 192000 Hz and Coriel at 44100 and
// 192000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Rates, MasterConsoleRender,
    testing::Values(RenderCase{44100.0F, Desk::Zenk6}, RenderCase{48000.0F, Desk::Zenk6}, RenderCase{88200.0F, Desk::Zenk6},
                    RenderCase{96000.0F, Desk::Zenk6}, RenderCase{176400.0F, Desk::Zenk6}, RenderCase{192000.0F, Desk::Zenk6},
                    RenderCase{48000.0F, Desk::Kestra}, RenderCase{192000.0F, Desk::Kestra}, RenderCase{44100.0F, Desk::Coriel},
                    RenderCase{192000.0F, Desk::Coriel}),
    case_name);

}  // namespace console_render_test_detail
