/*
 * Checks the wording of the mix window's routing: texts shortened by character count, the name of
 * a route, the rows of the input list and the name shown for a track's input. Each test feeds a
 * table of cases or a small session built by hand to the routing functions and compares the
 * finished strings, so separators, padding and fallbacks are pinned exactly. No state is shared
 * between the tests.
 */
#include "davud/ui/mix_window/routing.h"

#include <gtest/gtest.h>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace routing_test {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;
namespace routing = davud_ui::mix_window::routing;

// The limit counts UTF-8 characters, and the ellipsis takes one of them: 25 letters at a limit of
// 24 keep 23 and add the mark. Three two-byte letters fit a limit of 3 although they fill six
// bytes. At a limit of 1 an overlong text becomes the ellipsis alone.
TEST(ShortText, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"Out 1-2", 22, "Out 1-2"},
      {"abcdefghijklmnopqrstuvwx", 24, "abcdefghijklmnopqrstuvwx"},
      {"abcdefghijklmnopqrstuvwxy", 24, "abcdefghijklmnopqrstuvw\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      {"", 5, ""},
      {"abc", 1, "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(routing::short_text(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(RouteName, EachRouteKind) {
  davud_model::session::Session session;
  session.busses.push_back({davud_model::BusId{4}, "Drums", ChannelFormat::stereo()});
  EXPECT_EQ(routing::route_name(session, Route{Route::None{}}), "no output");
  EXPECT_EQ(routing::route_name(session, Route{Route::Main{}}), session.outputs.front().name);
  EXPECT_EQ(routing::route_name(session, Route{Route::Bus{davud_model::BusId{4}}}), "Drums");
  // Bus 5 is not in the session, so the name falls back to a placeholder.
  EXPECT_EQ(routing::route_name(session, Route{Route::Bus{davud_model::BusId{5}}}), "bus?");
  EXPECT_EQ(routing::route_name(session, Route{Route::Hardware{"In 3"}}), "In 3");
  // With no outputs the main route still gets a name, and once an output exists again its own name
  // wins.
  session.outputs.clear();
  EXPECT_EQ(routing::route_name(session, Route{Route::Main{}}), "Out 1-2");
  session.outputs.push_back({"Main 5.1", 0, ChannelFormat{ChannelFormat::Kind::Surround51, 0}});
  EXPECT_EQ(routing::route_name(session, Route{Route::Main{}}), "Main 5.1");
}

// A stereo list holds whole pairs, so the fifth of five inputs gets no row. The list still has a
// row when there are too few channels: one channel in stereo gives the pair 1-2, and zero channels
// give input 1.
TEST(InputRows, SingleInputsAndPairs) {
  struct Case {
    std::uint64_t channels;
    bool stereo;
    std::vector<std::string> numbers;
    std::string last_value;
  } cases[] = {
      {1, false, {"01"}, "In 1"},
      {1, true, {"01\xE2\x80\x93" "02"}, "In 1-2"},
      {5, false, {"01", "02", "03", "04", "05"}, "In 5"},
      {5, true, {"01\xE2\x80\x93" "02", "03\xE2\x80\x93" "04"}, "In 3-4"},
      {0, false, {"01"}, "In 1"},
  };
  for (const auto& c : cases) {
    const auto rows = routing::input_rows("", c.channels, c.stereo);
    std::vector<std::string> numbers;
    for (const auto& row : rows) numbers.push_back(row.number);
    EXPECT_EQ(numbers, c.numbers) << c.channels << " " << c.stereo;
    EXPECT_EQ(rows.back().value, c.last_value);
  }
  const auto twelve = routing::input_rows("", 12, true);
  ASSERT_EQ(twelve.size(), 6U);
  EXPECT_EQ(twelve.back().value, "In 11-12");
  // The number and the description join a pair with an en dash, the value with a plain hyphen.
  EXPECT_EQ(twelve.back().number, "11\xE2\x80\x93" "12");
  EXPECT_EQ(twelve.back().description, "Input 11\xE2\x80\x93" "12");
  // Numbers are padded to two digits but not cut to them.
  const auto hundred = routing::input_rows("", 100, false);
  EXPECT_EQ(hundred.back().number, "100");
  const auto named = routing::input_rows("Scarlett", 2, false);
  EXPECT_EQ(named[1].description, "Scarlett \xC2\xB7 Input 2");
}

TEST(InputName, DefaultInputsByFormatAndRoutesOtherwise) {
  davud_model::session::Session session;
  session.busses.push_back({davud_model::BusId{2}, "Verb", ChannelFormat::stereo()});
  struct Case {
    TrackKind kind;
    ChannelFormat format;
    Route input;
    std::string want;
  } cases[] = {
      {TrackKind::Audio, ChannelFormat::mono(), Route{Route::None{}}, "In 1"},
      {TrackKind::Audio, ChannelFormat::stereo(), Route{Route::None{}}, "In 1-2"},
      {TrackKind::Audio, ChannelFormat{ChannelFormat::Kind::Surround51, 0}, Route{Route::None{}}, "In 1-6"},
      {TrackKind::Midi, ChannelFormat{ChannelFormat::Kind::Spatial916, 0}, Route{Route::None{}}, "In 1-16"},
      {TrackKind::Audio, ChannelFormat::ambisonics(1), Route{Route::None{}}, "In 1-4"},
      {TrackKind::Aux, ChannelFormat::stereo(), Route{Route::None{}}, "no input"},
      {TrackKind::Folder, ChannelFormat::stereo(), Route{Route::None{}}, "no input"},
      {TrackKind::Audio, ChannelFormat::stereo(), Route{Route::Hardware{"In 3"}}, "In 3"},
      {TrackKind::Aux, ChannelFormat::stereo(), Route{Route::Bus{davud_model::BusId{2}}}, "Verb"},
      {TrackKind::Aux, ChannelFormat::stereo(), Route{Route::Bus{davud_model::BusId{9}}}, "bus?"},
  };
  for (const auto& c : cases) {
    davud_model::track::Track track;
    track.kind = c.kind;
    track.format = c.format;
    track.mixer.input = c.input;
    EXPECT_EQ(routing::input_name(session, track), c.want) << c.want;
  }
}

}  // namespace routing_test
