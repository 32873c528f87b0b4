/*
 * Checks which plugin ids count as hosted, which inserts of a session become instance specs, and
 * how a slot gets its processor. Built-in processors are made on the spot, while a hosted id
 * either comes out of the map of prepared instances or yields nothing. The create tests call the
 * free functions directly, with an optional guard and a warning sink. The Slots tests go through a
 * SlotCtx that shares the prepared map and the retired list with the fixture, so each make or
 * retire can be checked by what it moved between them.
 */
#include "davud/mix/instances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "davud/mix/slot_ctx.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/plugin_guard/guardian.h"
#include "probe_plugin.h"

namespace davud_mix::instances {
namespace instances_test_detail {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::track::TrackKind;

TEST(Instances, ThirdPartyIds) {
  struct Case {
    std::string_view id;
    bool hosted;
  };
  // The colon is part of the prefix: "au:" is hosted even with nothing after it, while "au" and
  // "vst3x:abc" are not.
  for (const Case c : {Case{"au:", true}, Case{"au:x", true}, Case{"au", false}, Case{"vst3", false},
                       Case{"vst3x:abc", false}, Case{"vst3:abc", true}, Case{"clap:", true}, Case{"clap:a", true},
                       Case{"vst3:", true}, Case{"compressor", false}, Case{"", false}}) {
    EXPECT_EQ(is_third_party(c.id), c.hosted) << c.id;
  }
}

TEST(Instances, SpecsCoverHostedInsertsAndInstruments) {
  auto session = davud_model::session::Session::create("s", 48000);
  session.outputs = {{"Out", 0, ChannelFormat::mono()}};
  const auto wide = session.add_track(TrackKind::Audio, {ChannelFormat::Kind::Surround51, 0});
  const auto keys = session.add_track(TrackKind::Instrument, ChannelFormat::mono());
  auto& w = session.tracks.mut(0);
  w.mixer.inserts[0] = Insert::create("compressor");
  w.mixer.inserts[2] = Insert::create("vst3:ABC");
  // State text that fails to decode does not drop the insert. Its spec is still listed, only
  // without state, as the second row of want shows.
  Insert broken = Insert::create("clap:x.y");
  broken.state = "not base64 !!";
  w.mixer.inserts[4] = broken;
  Insert stored = Insert::create("au:z");
  stored.set_state_bytes(std::vector<std::uint8_t>{1, 2, 3});
  w.mixer.inserts[5] = stored;
  // A hosted id in the curve equaliser's place yields no spec, which is why four are expected and
  // not five.
  w.mixer.curve_eq = Insert::create("clap:never");
  session.tracks.mut(1).instrument = Insert::create("clap:synth");

  const auto specs = instance_specs(session);
  // This has to stop the test on a mismatch, because the loop below indexes want by the size of
  // specs.
  ASSERT_EQ(specs.size(), 4U);
  struct Want {
    std::string id;
    davud_model::TrackId track;
    std::size_t slot;
    std::size_t channels;
    bool has_state;
  };
  // Specs follow track order, then slot order, with the built-in in slot 0 left out. The surround
  // track gives 6 channels (5 + 1), but the instrument on a mono track is still asked for 2.
  const Want want[] = {{"vst3:ABC", wide, 2, 6, false},
                       {"clap:x.y", wide, 4, 6, false},
                       {"au:z", wide, 5, 6, true},
                       {"clap:synth", keys, strip::kInstrumentSlotIndex, 2, false}};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].id, want[i].id);
    EXPECT_EQ(specs[i].track, want[i].track);
    EXPECT_EQ(specs[i].slot, want[i].slot);
    EXPECT_EQ(specs[i].channels, want[i].channels);
    EXPECT_EQ(specs[i].state.has_value(), want[i].has_state) << i;
  }
  EXPECT_EQ(*specs[2].state, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Instances, CreateMakesBuiltinsOnly) {
  EXPECT_TRUE(create_instance("compressor", std::nullopt, 48000.0F, 512, 2).has_value());
  EXPECT_FALSE(create_instance("no_such_processor", std::nullopt, 48000.0F, 512, 2).has_value());
  EXPECT_FALSE(create_instance("vst3:0123", std::nullopt, 48000.0F, 512, 2).has_value());
}

TEST(Instances, RejectedStateStillGivesAnInstance) {
  std::vector<std::string> warnings;
  auto sink = [&](std::string_view target, std::string_view text) {
    warnings.push_back(std::string(target) + " " + std::string(text));
  };
  const std::vector<std::uint8_t> bytes{9, 9};
  const auto made =
      create_instance_for("compressor", std::span<const std::uint8_t>(bytes), 48000.0F, 512, 2, true, nullptr, sink);
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(made->instance, nullptr);
  // Refused state is reported twice, by this flag and by one warning, and the instance is handed
  // back all the same.
  EXPECT_TRUE(made->state_rejected);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"davud_mix::instances compressor: the plugin did not accept its stored state"}));
}

TEST(Instances, GuardianSetsBlockedPluginsAside) {
  const auto folder = std::filesystem::path(DAVUD_TEST_TMP) / "guardian_instances";
  // Files left by an earlier run would be counted by watch_files, so the folder starts out empty.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  davud_plugin_guard::Guardian guard;
  guard.start(folder, {{"vst3:BAD", "crashed"}});
  std::vector<std::string> warnings;
  auto sink = [&](std::string_view target, std::string_view text) {
    warnings.push_back(std::string(target) + " " + std::string(text));
  };
  const auto watch_files = [&] {
    std::size_t n = 0;
    // The comparison adds 1 for a ".watch" file and 0 for anything else.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().extension() == ".watch";
    return n;
  };
  // Not loaded, and said so as a reason for the guard's words to tell.
  const auto blocked = create_instance_for("vst3:BAD", std::nullopt, 48000.0F, 512, 2, false, &guard, sink);
  // A blocked plugin gives a value whose instance is null, unlike an id that cannot be made, which
  // gives no value at all. Callers have to test both.
  ASSERT_TRUE(blocked.has_value());
  EXPECT_EQ(blocked->instance, nullptr);
  EXPECT_EQ(blocked->set_aside, davud_mix::SetAside::NotLoaded);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(watch_files(), 0U);
  // Any other hosted id is tried under a watch, which is gone afterwards.
  EXPECT_FALSE(create_instance_for("clap:ok", std::nullopt, 48000.0F, 512, 2, false, &guard, sink).has_value());
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(watch_files(), 0U);
  EXPECT_TRUE(create_instance_for("compressor", std::nullopt, 48000.0F, 512, 2, false, &guard, sink).has_value());
}

// Fixture whose ctx holds pointers to prepared and retired, so the tests see directly what ctx
// takes from one and adds to the other. Both must outlive ctx, which their place before it in the
// class ensures.
class Slots : public ::testing::Test {
 protected:
  strip::PreparedMap prepared;
  strip::Retired retired;
  strip::SlotCtx ctx{512, &prepared, &retired, 48000.0F, true, false};
  davud_model::TrackId track{7};

  // Puts a probe into the map under {track, slot}, as if it had been made ahead of time for that
  // id and channel count. A second call for the same slot would replace the first entry.
  void prepare(std::string id, std::size_t slot, std::size_t channels) {
    auto log = std::make_shared<davud_mix_test::ProbeLog>();
    prepared[{track, slot}] = PreparedInstance{std::move(id), std::make_unique<davud_mix_test::Probe>(log), track,
                                               slot, channels};
  }
};

TEST_F(Slots, HostedSlotsComeOnlyFromPrepared) {
  const Insert hosted = Insert::create("vst3:AB");
  // With nothing prepared, a hosted insert gets no slot.
  EXPECT_FALSE(ctx.make(track, 0, hosted, 2).has_value());

  prepare("vst3:AB", 0, 2);
  EXPECT_TRUE(ctx.waiting(track, 0));
  EXPECT_FALSE(ctx.make(track, 0, hosted, 6).has_value());  // prepared for 2 channels, strip now has 6
  // The misfit is neither used nor left waiting: it leaves the map and goes to the retired list.
  EXPECT_EQ(retired.size(), 1U);
  EXPECT_TRUE(prepared.empty());

  // The same happens when the id differs: slot 1 holds "vst3:OTHER" while the insert asks for
  // "vst3:AB", so the retired count goes from 1 to 2.
  prepare("vst3:OTHER", 1, 2);
  EXPECT_FALSE(ctx.make(track, 1, hosted, 2).has_value());
  EXPECT_EQ(retired.size(), 2U);

  prepare("vst3:AB", 3, 2);
  auto slot = ctx.make(track, 3, hosted, 2);
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->id, "vst3:AB");
  EXPECT_EQ(slot->channels, 2U);
  EXPECT_NE(slot->instance, nullptr);
  EXPECT_FALSE(slot->failed);
  EXPECT_TRUE(slot->values.empty());
  // A successful make takes the entry out of the map, so the slot no longer waits.
  EXPECT_FALSE(ctx.waiting(track, 3));
}

TEST_F(Slots, BuiltinsAreMadeInPlace) {
  auto slot = ctx.make(track, 0, Insert::create("compressor"), 6);
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->channels, 6U);
  EXPECT_FALSE(ctx.make(track, 0, Insert::create("unknown"), 2).has_value());
  ctx.awaits_prepared = false;  // an offline engine makes hosted ones itself; none is linked here
  EXPECT_FALSE(ctx.make(track, 0, Insert::create("clap:x"), 2).has_value());
}

TEST_F(Slots, RetireKeepsTheInstanceForLater) {
  // An empty optional is accepted and adds no null entry to the list.
  ctx.retire(std::nullopt);
  EXPECT_TRUE(retired.empty());
  ctx.retire(ctx.make(track, 0, Insert::create("compressor"), 2));
  ASSERT_EQ(retired.size(), 1U);
  EXPECT_NE(retired[0], nullptr);
}

}  // namespace instances_test_detail
}  // namespace davud_mix::instances
