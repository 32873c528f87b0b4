/*
 * Checks the library's outer functions with no plug-in loaded: the text of each error kind, the
 * parsing of "clap:" ids, and create() for ids that can't name a CLAP plug-in.
 */
#include "davud/clap_host/lib.h"

#include <gtest/gtest.h>

#include "davud/dsp/plugin.h"

namespace lib_test_detail {

using davud_clap_host::ClapError;

TEST(ClapError, DisplayTexts) {
  const struct {
    ClapError error;
    const char* text;
  } cases[] = {
      {ClapError::load("/p/x.clap", "no loadable binary"), "cannot load CLAP plugin /p/x.clap: no loadable binary"},
      {ClapError::not_found("clap:a.b"), "no CLAP plugin `clap:a.b`"},
      {ClapError::create("a.b", "failed before"), "cannot create CLAP plugin `a.b`: failed before"},
      {ClapError::processing("not active"), "CLAP processing: not active"},
      {ClapError{ClapError::Unsupported{}}, "CLAP plugins are not supported on this platform"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(ClapId, ParseId) {
  using namespace std::string_literals;
  // The prefix has to match in lower case, and what follows is kept as it stands, leading space
  // included. Nothing after the prefix gives no id. Neither does a NUL byte inside, which would
  // end the text early once passed on as a C string.
  const struct {
    std::string id;
    std::optional<std::string> plugin;
  } cases[] = {
      {"clap:", std::nullopt},
      {"clap:x", "x"},
      {"clap:com.example.synth", "com.example.synth"},
      {"clap:a\0b"s, std::nullopt},
      {"CLAP:x", std::nullopt},
      {"vst3:x", std::nullopt},
      {"clap", std::nullopt},
      {"clap: spaced id", " spaced id"},
  };
  for (const auto& c : cases) EXPECT_EQ(davud_clap_host::parse_id(c.id), c.plugin) << c.id;
}

TEST(ClapCreate, ForeignAndMalformedIdsGiveNothing) {
  // Ids of other formats are answered with null, not with an exception.
  for (const char* id : {"vst3:00112233445566778899AABBCCDDEEFF", "au:aufx:abcd:Wxyz", "eq_1band", "clap:"}) {
    EXPECT_EQ(davud_clap_host::create(id), nullptr) << id;
  }
}

}  // namespace lib_test_detail
