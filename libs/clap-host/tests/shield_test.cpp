/*
 * Checks that an exception thrown inside a foreign call comes back as an ordinary answer, first on
 * `shielded` alone with small lambdas, then through `Bundle::instantiate` on a test plug-in loaded
 * with the "throw" switch.
 */
#include "davud/clap_host/ffi/shield.h"

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/ffi/instance.h"
#include "test_plugin.h"

namespace clap_shield_test {
namespace shield_test_detail {

// An exception out of a plug-in's function ends that call alone.
TEST(ClapShield, AThrowingCallAnswersNothing) {
  using davud_clap_host::ffi::shield::shielded;
  EXPECT_EQ(shielded([] { return 7; }), std::optional<int>(7));
  EXPECT_EQ(shielded([]() -> int { throw std::runtime_error("x"); }), std::nullopt);
  EXPECT_TRUE(shielded([] {}));
  // A thrown int has no std::exception base, so this holds only if the shield catches more than
  // that type.
  EXPECT_FALSE(shielded([] { throw 3; }));
}

TEST(ClapShield, APluginThatThrowsOnCreateFailsWithAClapError) {
  auto loaded = clap_test::load_copy("throw");
  ASSERT_TRUE(loaded.bundle);
  const auto made = davud_clap_host::ffi::bundle::Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().display(),
            "cannot create CLAP plugin `org.davud.test-clap`: the plug-in threw an exception in create_plugin");
}

}  // namespace shield_test_detail
}  // namespace clap_shield_test
