#include "davud/plugin_formats/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "davud/dsp/registry.h"

namespace davud_plugin_formats {
namespace registry_test_detail {

// A host that makes a gain for every id of its form.
std::unique_ptr<davud_dsp::Plugin> make_gain(std::string_view) { return davud_dsp::create("gain"); }
// A host whose plug-in could not be loaded.
std::unique_ptr<davud_dsp::Plugin> make_nothing(std::string_view) { return nullptr; }

// Returned by value, so each test fills and owns its own registry.
Registry two_formats() {
  Registry formats;
  formats.add({"Works", "works:", &make_gain});
  formats.add({"Fails", "fails:", &make_nothing});
  return formats;
}

TEST(PluginFormats, MakesThroughTheFormatTheIdNames) {
  struct Case {
    std::string_view id;
    std::string_view format;  // the format that claims it; empty for none
    std::string_view error;   // empty when an instance is made
  };
  // The prefix match is exact: "works:" alone is claimed, while "works" lacks the colon and
  // "Works:a" differs in case. "fails:a.b" is claimed and still gives an error, so format and
  // error are checked separately.
  const Case cases[] = {
      {"works:a.b", "Works", ""},
      {"works:", "Works", ""},
      {"fails:a.b", "Fails", "`fails:a.b`: the Fails host could not make it"},
      {"vst3:0123", "", "`vst3:0123`: no plug-in format hosts this id"},
      {"compressor", "", "`compressor`: no plug-in format hosts this id"},
      {"Works:a", "", "`Works:a`: no plug-in format hosts this id"},
      {"works", "", "`works`: no plug-in format hosts this id"},
      {"", "", "``: no plug-in format hosts this id"},
  };
  const Registry formats = two_formats();
  for (const Case& c : cases) {
    const Format* claimed = formats.format_of(c.id);
    // A null result is mapped to an empty view, which matches the empty format name of the
    // unclaimed cases.
    EXPECT_EQ(claimed != nullptr ? std::string_view(claimed->name) : std::string_view(), c.format) << c.id;
    auto made = formats.make(c.id);
    if (c.error.empty()) {
      ASSERT_TRUE(made.has_value()) << c.id << ": " << made.error();
      EXPECT_NE(made->get(), nullptr) << c.id;
    } else {
      ASSERT_FALSE(made.has_value()) << c.id;
      EXPECT_EQ(made.error(), c.error);
    }
  }
}

TEST(PluginFormats, AnEmptyRegistryHostsNothing) {
  const Registry none;
  EXPECT_TRUE(none.formats().empty());
  ASSERT_FALSE(none.make("clap:org.example.synth").has_value());
  EXPECT_EQ(none.make("clap:org.example.synth").error(), "`clap:org.example.synth`: no plug-in format hosts this id");
}

TEST(PluginFormats, AnInstallationLastsWhileItLives) {
  // The installed pointer is shared by the whole process, so this holds only if no earlier test
  // left a registry installed.
  ASSERT_EQ(installed(), nullptr);
  const Registry outer = two_formats();
  // Both registries are declared before the scopes, so they outlive the installations that point
  // to them.
  const Registry inner;
  {
    const Installation first(outer);
    EXPECT_EQ(installed(), &outer);
    {
      const Installation second(inner);
      EXPECT_EQ(installed(), &inner);
    }
    // The end of the inner scope brings back the outer registry rather than null, because each
    // installation remembers what it replaced.
    EXPECT_EQ(installed(), &outer);
  }
  EXPECT_EQ(installed(), nullptr);
}

}  // namespace registry_test_detail
}  // namespace davud_plugin_formats
