// A CLAP that leaves rounding toward zero and flush-to-zero off after one of
// its steps (as it loads, in init, activate, process, saving or loading its
// state) finds the host's floating-point modes as they were once the step
// returns, on the thread that called it. (The locale it also switches is the
// program's own entry's to keep, which this test does not have: it finds no
// German locale here.)

#include <gtest/gtest.h>

#include <cfenv>
#include <filesystem>
#include <string>

#include <xmmintrin.h>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/plugin.h"
#include "davud/clap_host/registry.h"

namespace process_state_test {

namespace fs = std::filesystem;
using namespace davud_clap_host;

constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;

class LeftStates : public testing::Test {
 protected:
  void SetUp() override {
    std::fesetround(FE_TONEAREST);
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
  }
  void TearDown() override {
    _mm_setcsr(0x1F80);
    std::fesetround(FE_TONEAREST);
  }
  static void expect_host_state(const std::string& after) {
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << after;
    EXPECT_EQ(_mm_getcsr() & (kFlushToZero | kDenormalsAreZero), kFlushToZero | kDenormalsAreZero) << after;
  }
};

TEST_F(LeftStates, EveryStepOfAPluginThatLeavesThemChangedFindsThemPutBack) {
  for (const char* name : {"RoundingAndLocaleAtLoad", "RoundingAndLocaleInInit", "RoundingAndLocaleInActivate",
                           "RoundingAndLocaleInProcess", "RoundingAndLocaleInSave", "RoundingAndLocaleInLoad"}) {
    SCOPED_TRACE(name);
    std::string id = std::string("org.davud.faulty.") + name;
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto bundle = ffi::bundle::Bundle::load(fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / (std::string(name) + ".clap"));
    ASSERT_TRUE(bundle.has_value()) << bundle.error().display();
    expect_host_state("loading the library");
    auto made = ffi::bundle::Bundle::instantiate(*bundle, id);
    ASSERT_TRUE(made.has_value()) << made.error().display();
    expect_host_state("making the instance");
    ClapDescriptor described;
    described.id = "clap:" + id;
    described.name = name;
    const davud_dsp::PluginInfo info = registry::build_info(described, *made);
    plugin::ClapPlugin hosted(std::move(*made), info);
    hosted.prepare(48000.0F, 64, 2);
    expect_host_state("activating");
    std::vector<std::vector<float>> samples(2, std::vector<float>(64, 0.25F));
    std::vector<std::span<float>> channels(samples.begin(), samples.end());
    hosted.process(channels, 64);
    expect_host_state("processing");
    const auto saved = hosted.save_state();
    expect_host_state("saving the state");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(hosted.load_state(*saved));
    expect_host_state("loading the state");
    EXPECT_EQ(hosted.save_state(), saved) << "the state read back is the state written";
  }
}

}  // namespace process_state_test
