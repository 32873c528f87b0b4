/*
 * Checks parsing, the loopback answer, printing, the blank environment rule and the version text.
 * Parsing inputs sit in one table run through control_target, so another input needs just a row.
 */
#include "davud/automation/control_target.h"

#include <gtest/gtest.h>

namespace davud_automation {
namespace control_target_test_detail {

struct TargetCase {
  std::string_view text;
  std::optional<ControlTarget> expected;
  // Read only when parsing succeeds, so rows expecting nullopt leave it out.
  bool loopback = false;
};

ControlTarget port_only(std::uint16_t port) { return {std::nullopt, port}; }
ControlTarget with_host(std::string host, std::uint16_t port) { return {std::move(host), port}; }

TEST(ControlTarget, ParsesPortsAndHosts) {
  // The rows sit on both sides of each limit: 65535 passes and 65536 fails. The long run of nines
  // is refused at its fifth digit, when the sum reaches 99999.
  const TargetCase cases[] = {
      {"0", port_only(0), true},
      {"  8765 \t", port_only(8765), true},
      {"+80", port_only(80), true},
      {"65535", port_only(65535), true},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"80a", std::nullopt},
      {"0x50", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"localhost:9000", with_host("localhost", 9000), true},
      {"127.0.0.1:0", with_host("127.0.0.1", 0), true},
      {"127.0.0.2:80", with_host("127.0.0.2", 80), false},
      {"LOCALHOST:80", with_host("LOCALHOST", 80), false},
      {"192.168.1.20:9000", with_host("192.168.1.20", 9000), false},
      {"[::1]:9000", with_host("[::1]", 9000), false},
      {"::1:9000", std::nullopt},
      {":9000", std::nullopt},
      {"localhost:", std::nullopt},
      {"localhost:+", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto parsed = control_target(c.text);
    // ASSERT rather than EXPECT: it leaves the test on a mismatch, so the dereference of expected
    // below cannot meet an empty optional.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
      EXPECT_EQ(parsed->is_loopback(), c.loopback);
    }
  }
}

TEST(ControlTarget, DisplaysHostAndPort) {
  EXPECT_EQ(to_text(with_host("localhost", 9000)), "localhost:9000");
  EXPECT_EQ(to_text(port_only(5)), "127.0.0.1:5");
  EXPECT_EQ(to_text(port_only(0)), "127.0.0.1:0");
}

TEST(ControlTarget, BlankEnvironmentCountsAsUnset) {
  EXPECT_TRUE(args::blank_env_is_unset(std::string_view("")));
  EXPECT_TRUE(args::blank_env_is_unset(std::string_view(" \t ")));
  EXPECT_FALSE(args::blank_env_is_unset(std::string_view("80")));
  // An absent variable is already unset, so the answer is false; only a value that is present but
  // blank gives true.
  EXPECT_FALSE(args::blank_env_is_unset(std::nullopt));
}

TEST(ControlTarget, LongVersionNamesVersionSystemAndProcessor) {
  const std::string& text = long_version();
  // Searching backwards from position 0 can match only at the start, making this a prefix check.
  // The machine name after it varies by computer and is not compared.
  EXPECT_EQ(text.rfind("1.2.32 (linux ", 0), 0u) << text;
  EXPECT_EQ(text.back(), ')');
  // Equal addresses show that both calls return the same stored string.
  EXPECT_EQ(&text, &long_version());
}

}  // namespace control_target_test_detail
}  // namespace davud_automation
