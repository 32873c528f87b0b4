// Routes, buses and output paths: hardware input mapping and the stored forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/model/route.h"
#include "mixer_test_support.h"

namespace route_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_model::BusId;
using davud_model::mixer::Bus;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;

Route hardware(std::string name) { return Route{Route::Hardware{std::move(name)}}; }

// The result holds one zero-based input channel for each of the count channels asked for. Routes
// other than hardware, and hardware names without a usable number, simply count up from 0.
TEST(Route, InputChannels) {
  struct Case {
    Route route;
    std::size_t count;
    std::vector<std::uint64_t> expected;
  };
  const std::uint64_t top = UINT64_MAX;
  // A name may start with "In " and is split at dashes and spaces. A single number repeats one
  // channel, so "In 3" gives {2, 2}; a second piece makes the channels run upward, so "In 3-4"
  // gives {2, 3}. That piece sets no upper end: asked for four channels, "In 3-4" goes on to 5,
  // and "In 3-9" stops after two. It need not be a number either, as the x in the last case shows.
  // The step to zero-based stops at 0, and counting up stops at the largest value.
  const Case cases[] = {
      {Route{Route::Main{}}, 2, {0, 1}},
      {Route{Route::None{}}, 2, {0, 1}},
      {Route{Route::Bus{BusId{4}}}, 3, {0, 1, 2}},
      {hardware("In 3"), 0, {}},
      {hardware("In 3"), 2, {2, 2}},
      {hardware("In 3-4"), 2, {2, 3}},
      {hardware("In 3-4"), 4, {2, 3, 4, 5}},
      {hardware("In 3-9"), 2, {2, 3}},
      {hardware("In 5-"), 2, {4, 4}},
      {hardware("In 5 6"), 2, {4, 5}},
      {hardware("7"), 2, {6, 6}},
      {hardware("In In 7"), 1, {6}},
      {hardware("In +2"), 2, {1, 1}},
      {hardware("In 0"), 3, {0, 0, 0}},
      {hardware("In L"), 2, {0, 1}},
      {hardware("In3"), 2, {0, 1}},
      {hardware("Out 1-2"), 2, {0, 1}},
      {hardware("In "), 2, {0, 1}},
      {hardware("In +"), 2, {0, 1}},
      {hardware("In -3"), 2, {2, 2}},  // an empty piece before the number is skipped
      {hardware("In 18446744073709551616"), 2, {0, 1}},
      {hardware("In 18446744073709551615-x"), 3, {top - 1, top, top}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.route.input_channels(c.count), c.expected) << compact(c.route) << " x" << c.count;
  }
}

TEST(Route, JsonForms) {
  // A route without a payload is written as a bare name, one with a payload as an object with a
  // single key.
  const std::pair<Route, std::string> written[] = {
      {Route{Route::None{}}, R"("None")"},
      {Route{Route::Main{}}, R"("Main")"},
      {Route{Route::Bus{BusId{12}}}, R"({"Bus":12})"},
      {hardware("Out 1-2"), R"({"Hardware":"Out 1-2"})"},
  };
  for (const auto& [route, text] : written) {
    EXPECT_EQ(compact(route), text);
    EXPECT_EQ(davud_json::from_text<Route>(text), route);
    EXPECT_EQ(davud_json::from_value<Route>(davud_json::to_value(route)), route);
  }
  // The object form with null is read for routes without a payload. The opposite is refused: "Bus"
  // or "Hardware" alone would leave the id or the name unknown.
  EXPECT_EQ(davud_json::from_text<Route>(R"({"Main": null})"), Route{Route::Main{}});
  EXPECT_EQ(davud_json::from_text<Route>(R"({"None": null})"), Route{Route::None{}});
  EXPECT_EQ(error_of<Route>(R"("Bus")"), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(error_of<Route>(R"("Hardware")"), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(error_of<Route>(R"("Aux")"), "unknown variant `Aux`, expected one of `None`, `Main`, `Bus`, `Hardware`");
  EXPECT_EQ(error_of<Route>(R"("main")"), "unknown variant `main`, expected one of `None`, `Main`, `Bus`, `Hardware`");
  EXPECT_EQ(error_of<Route>(R"({"Bus": -1})"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(error_of<Route>(R"({"Bus": 1, "Main": null})"), "invalid value: map, expected map with a single key");
}

TEST(Route, BusesAndOutputPaths) {
  // This format carries a number and is therefore written as an object, while Surround51 below is
  // written as a bare name and its 0 does not appear in the text.
  const Bus bus{BusId{6}, "Reverb", ChannelFormat::ambisonics(2)};
  EXPECT_EQ(compact(bus), R"({"id":6,"name":"Reverb","format":{"Ambisonics":2}})");
  EXPECT_EQ(davud_json::from_text<Bus>(compact(bus)), bus);
  EXPECT_EQ(davud_json::from_text<Bus>(R"([6, "Reverb", {"Ambisonics": 2}])"), bus);
  // Keys are matched by name, so their order is free, and the unknown key x is skipped instead of
  // refused.
  EXPECT_EQ(davud_json::from_text<Bus>(R"({"format": {"Ambisonics": 2}, "x": [], "name": "Reverb", "id": 6})"), bus);

  // The name counts channels from one, first_channel from zero: 3 - 1 = 2. Channels 3 to 8 are the
  // six that 5.1 needs.
  const OutputPath path{"Out 3-8", 2, ChannelFormat{ChannelFormat::Kind::Surround51, 0}};
  EXPECT_EQ(compact(path), R"({"name":"Out 3-8","first_channel":2,"format":"Surround51"})");
  EXPECT_EQ(davud_json::from_text<OutputPath>(compact(path)), path);
  EXPECT_EQ(davud_json::from_value<OutputPath>(davud_json::to_value(path)), path);

  const std::pair<std::string, std::string> bus_errors[] = {
      {R"({"id": 1, "name": "b"})", "missing field `format`"},
      {R"({"name": "b", "format": "Stereo"})", "missing field `id`"},
      {R"({"id": 1, "id": 2, "name": "b", "format": "Stereo"})", "duplicate field `id`"},
      {R"([1, "b"])", "invalid length 2, expected struct Bus with 3 elements"},
      {R"([1, "b", "Stereo", 4])", "invalid length 4, expected fewer elements in array"},
      {R"("b")", "invalid type: string \"b\", expected struct Bus"},
  };
  for (const auto& [text, error] : bus_errors) EXPECT_EQ(error_of<Bus>(text), error) << text;
  // first_channel has 16 bits, so 70000 must be refused; cut down to 16 bits it would become 70000
  // - 65536 = 4464 and point at another channel.
  const std::pair<std::string, std::string> path_errors[] = {
      {R"({"name": "o", "format": "Stereo"})", "missing field `first_channel`"},
      {R"({"name": "o", "first_channel": 70000, "format": "Stereo"})", "invalid value: integer `70000`, expected u16"},
      {R"({"name": "o", "first_channel": 0})", "missing field `format`"},
      {R"([])", "invalid length 0, expected struct OutputPath with 3 elements"},
      {R"(7)", "invalid type: integer `7`, expected struct OutputPath"},
  };
  for (const auto& [text, error] : path_errors) EXPECT_EQ(error_of<OutputPath>(text), error) << text;
}

}  // namespace route_test
