/*
 * Table-driven checks of how the command line and environment variables become launch settings,
 * sizes and on/off switches. Each test hands the code under test a lookup built by fake_env, or a
 * literal value, so the variables set on the machine that runs the tests are never consulted here.
 * Rows carry an input and its expected outcome, and a loop runs each row under a trace naming it.
 * An empty optional means unset or not understood, which the tests keep distinct from real values
 * such as port 0 or a size of 0.
 */
#include "davud/studio/launch_args.h"

#include <gtest/gtest.h>

#include <map>

#include "davud/studio/env.h"

namespace davud_studio {
namespace launch_args_test_detail {

using launch_args::ParseError;

// The returned lookup owns its map, so it may outlive the argument. A name not in the map gives
// nullopt, while a variable set to blanks is returned as it is, leaving the code under test to
// decide that blank counts as unset.
EnvLookup fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

struct ArgsCase {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<std::string> files;
  bool no_audio = false;
  std::optional<std::uint16_t> control;
};

TEST(LaunchArgs, ParsesFilesFlagsAndControlTargets) {
  const ArgsCase cases[] = {
      {"nothing", {}, {}, {}, false, std::nullopt},
      {"env loopback", {}, {{"DAVUD_CONTROL_PORT", "localhost:77"}}, {}, false, 77},
      {"no audio and files", {"--no-audio", "a.wav", "b.mid"}, {}, {"a.wav", "b.mid"}, true, std::nullopt},
      {"dash file after --", {"--", "-odd.wav"}, {}, {"-odd.wav"}, false, std::nullopt},
      {"psn dropped", {"-psn_0_1234", "x.dvd"}, {}, {"x.dvd"}, false, std::nullopt},
      {"psn after -- is a file", {"--", "-psn_0_1234"}, {}, {"-psn_0_1234"}, false, std::nullopt},
      {"bare port", {"--control", "8765"}, {}, {}, false, 8765},
      {"equals form", {"--control=localhost:9000"}, {}, {}, false, 9000},
      {"loopback port 0", {"--control", "127.0.0.1:0"}, {}, {}, false, 0},
      {"command line wins over bad env", {"--control", "5"}, {{"DAVUD_CONTROL_PORT", "10.0.0.5:80"}}, {}, false, 5},
      {"env other host ignored", {}, {{"DAVUD_CONTROL_PORT", "192.168.0.10:9000"}}, {}, false, std::nullopt},
      {"blank env is unset", {}, {{"DAVUD_CONTROL_PORT", "   "}}, {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = launch_args::parse(c.args, fake_env(c.env));
    // Stops the whole test at the first row that fails to parse, since the checks below
    // dereference the result.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    std::vector<std::string> files;
    for (const auto& f : parsed->files) files.push_back(f.string());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(parsed->no_audio, c.no_audio);
    EXPECT_EQ(parsed->control, c.control);
  }
}

// Help and version requests also come back through the error side of the result, told apart by
// kind. The pieces in must_contain may appear in any order.
struct ErrorCase {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  ParseError::Kind kind;
  std::vector<std::string> must_contain;
};

TEST(LaunchArgs, ReportsHelpVersionAndErrors) {
  // The version row spells out the release number and platform, so it has to change along with
  // them. Where option and variable are both malformed, the option's value is the one reported.
  const ErrorCase cases[] = {
      {"help", {"--help"}, {}, ParseError::Kind::Help, {"Opens DAVUD STUDIO", "Environment:\n"}},
      {"version", {"--version"}, {}, ParseError::Kind::Version, {"1.2.32 (linux "}},
      {"other host on command line",
       {"--control", "192.168.1.20:9000"},
       {},
       ParseError::Kind::Error,
       {"192.168.1.20:9000", "--control",
        "the control server listens on 127.0.0.1 only: give a port, or host:port with a loopback host (127.0.0.1, "
        "localhost)",
        "Usage: davud-studio"}},
      {"negative port reaches the value parser",
       {"--control", "-1"},
       {},
       ParseError::Kind::Error,
       {"'-1'", "expected a port, 0-65535, or host:port"}},
      {"bad env names the variable",
       {},
       {{"DAVUD_CONTROL_PORT", "80a"}},
       ParseError::Kind::Error,
       {"DAVUD_CONTROL_PORT", "expected a port, 0-65535, or host:port"}},
      {"bad option names the option",
       {"--control", "80a"},
       {{"DAVUD_CONTROL_PORT", "80b"}},
       ParseError::Kind::Error,
       {"--control <PORT>", "'80a'"}},
      {"unknown option", {"--frobnicate"}, {}, ParseError::Kind::Error, {"--frobnicate"}},
      {"missing value", {"--control"}, {}, ParseError::Kind::Error, {"--control"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = launch_args::parse(c.args, fake_env(c.env));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, c.kind);
    // Only a real error exits with 2; asking for help or the version is a success, 0.
    EXPECT_EQ(parsed.error().exit_status(), c.kind == ParseError::Kind::Error ? 2 : 0);
    for (const auto& piece : c.must_contain) EXPECT_NE(parsed.error().text.find(piece), std::string::npos) << parsed.error().text;
  }
  // The table can only demand text that is present. This demands an absence: a bad variable must
  // not be blamed on an option the user never typed.
  const auto env_error = launch_args::parse({}, fake_env({{"DAVUD_CONTROL_PORT", "80a"}}));
  EXPECT_EQ(env_error.error().text.find("--control <PORT>"), std::string::npos);
}

TEST(LaunchArgs, HelpEndsWithTheEnvironmentListing) {
  const std::string listing = env::help();
  EXPECT_TRUE(listing.starts_with("Environment:\n  DAVUD_CONTROL_PORT     The --control fallback"));
  EXPECT_TRUE(listing.ends_with("\n  ignored with a warning in the log.")) << listing;
  EXPECT_NE(listing.find("\n  DAVUD_NO_SYSTEM_FONTS  1 uses the built-in fonts only; 0 or unset is off\n"),
            std::string::npos);
  const auto help = launch_args::help_text();
  EXPECT_NE(help.find(listing), std::string::npos);
}

// Units are powers of 1024, so 6M is 6 * 1048576 = 6291456. 16777216T is 2^24 * 2^40 = 2^64, one
// more than 64 bits hold, and must be refused rather than wrap to 0. The row of twenty nines
// overflows in its digits alone, before any unit.
TEST(Size, ParsesBytesWithBinaryUnits) {
  const std::pair<std::optional<std::string_view>, std::optional<std::uint64_t>> cases[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"0", 0},
      {" 4000000000 ", 4'000'000'000},
      {"6M", 6ull << 20},
      {"20g", 20ull << 30},
      {"1T", 1ull << 40},
      {"1.5G", std::nullopt},
      {"-1", std::nullopt},
      {"20GB", std::nullopt},
      {"16777216T", std::nullopt},  // past 2^64
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(std::string(value.value_or("<unset>")));
    EXPECT_EQ(env::parse_size(env::cache_limit_var, value), expected);
  }
  // Goes through the whole environment reader, tying the variable's name to its field; 2K is 2 *
  // 1024.
  EXPECT_EQ(env::Env::from_lookup(fake_env({{"DAVUD_CACHE_LIMIT", "2K"}})).cache_limit, 2048u);
}

TEST(Switch, ParsesOnOffWords) {
  using switch_::Switch;
  // Case and surrounding blanks do not matter. An unknown word such as "enabled" gives no value
  // instead of Off, so callers can tell it from a deliberate "off".
  const std::pair<std::optional<std::string_view>, std::optional<Switch>> cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},        {"  ", std::nullopt},
      {" YES ", Switch::On},        {"1", Switch::On},         {"True", Switch::On},
      {"on", Switch::On},           {"0", Switch::Off},        {"OFF", Switch::Off},
      {"no", Switch::Off},          {"false", Switch::Off},    {"2", std::nullopt},
      {"enabled", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(std::string(value.value_or("<unset>")));
    EXPECT_EQ(switch_::parse("DAVUD_NO_PREFS", value), expected);
  }
}

TEST(Switch, EnvironmentReadsBothSwitchesAndTheLogFilter) {
  const auto env = env::Env::from_lookup(
      fake_env({{"DAVUD_NO_PREFS", " Yes "}, {"DAVUD_NO_SYSTEM_FONTS", "\xff"}, {"DAVUD_LOG", " debug "}}));
  EXPECT_EQ(env.no_prefs, switch_::Switch::On);
  // The variable is a negative, so switching it on turns preferences off.
  EXPECT_FALSE(env.prefs_on());
  EXPECT_EQ(env.no_system_fonts, std::nullopt);  // U+FFFD is not an on/off word
  // Unlike the switches, the filter is handed on with its blanks intact; a blank value or one that
  // is not valid UTF-8 counts as unset.
  EXPECT_EQ(env::log_filter(fake_env({{"DAVUD_LOG", " debug "}})), " debug ");
  EXPECT_EQ(env::log_filter(fake_env({{"DAVUD_LOG", "  "}})), std::nullopt);
  EXPECT_EQ(env::log_filter(fake_env({{"DAVUD_LOG", "\xff"}})), std::nullopt);
  EXPECT_EQ(env::log_filter(fake_env({})), std::nullopt);
}

}  // namespace launch_args_test_detail
}  // namespace davud_studio
