// The extra windows without a window: the renderer's format, the display
// names, where each speaker stands, which tracks are objects, the toggles
// of "window.renderer" and "window.config_auto_update", and when the
// interface scale goes to the toolkit.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/panels/studio_windows/extra_windows.h"
#include "davud/ui/sound_app.h"

namespace extra_windows_test {

namespace ew = davud_ui::panels::extra_windows;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Speaker;
using Kind = ChannelFormat::Kind;
using Json = nlohmann::ordered_json;

// Ambisonics of order n has (n + 1) squared channels, which puts the upper limit between two table
// rows: order 3 has 16 and is drawn as it is, order 4 has 25 and falls back to stereo. Mono, with
// one channel, misses the lower limit and gets the same fallback.
TEST(RendererFormat, MainOutputOfTwoToSixteenChannelsElseStereo) {
  auto session = davud_model::session::Session::create("s", 48000);
  struct Case {
    ChannelFormat output;
    ChannelFormat drawn;
    std::string name;
  };
  const Case cases[] = {
      {ChannelFormat{Kind::Surround51}, ChannelFormat{Kind::Surround51}, "5.1"},
      {ChannelFormat{Kind::Spatial714}, ChannelFormat{Kind::Spatial714}, "7.1.4"},
      {ChannelFormat{Kind::Spatial916}, ChannelFormat{Kind::Spatial916}, "9.1.6"},
      {ChannelFormat::ambisonics(2), ChannelFormat::ambisonics(2), "2nd Order Ambisonics"},
      {ChannelFormat::ambisonics(3), ChannelFormat::ambisonics(3), "3rd Order Ambisonics"},
      {ChannelFormat::ambisonics(4), ChannelFormat::stereo(), "Stereo"},
      {ChannelFormat{Kind::Mono}, ChannelFormat::stereo(), "Stereo"},
  };
  for (const Case& c : cases) {
    session.outputs.front().format = c.output;
    const auto drawn = ew::renderer_format(session);
    EXPECT_EQ(drawn, c.drawn) << c.name;
    EXPECT_EQ(ew::format_display_name(drawn), c.name);
  }
  // This has to come after the loop, which calls front() on the outputs; on an empty list that is
  // undefined. A session without outputs is drawn as stereo too.
  session.outputs.clear();
  EXPECT_EQ(ew::renderer_format(session), ChannelFormat::stereo());
  // Orders 6 and 7 have 49 and 64 channels, too many to be drawn, so the name function is asked
  // directly: it does not share the limit of 16.
  EXPECT_EQ(ew::format_display_name(ChannelFormat::ambisonics(6)), "6th Order Ambisonics");
  EXPECT_EQ(ew::format_display_name(ChannelFormat::ambisonics(7)), "7th Order Ambisonics");
}

// Angles count from 0 at the centre speaker, negative to the left and positive to the right, up to
// 180 behind. The angle alone does not tell places apart: Lss and Ltm both stand at -90, and just
// the top one is on the inner circle.
TEST(RendererSpeakers, AnglesAndCircles) {
  struct Case {
    Speaker speaker;
    float angle;
    bool inner;
  };
  const Case cases[] = {{Speaker::L, -30, false},   {Speaker::R, 30, false},    {Speaker::C, 0, false},
                        {Speaker::Ls, -110, false}, {Speaker::Rs, 110, false},  {Speaker::Lc, -15, false},
                        {Speaker::Rc, 15, false},   {Speaker::Cs, 180, false},  {Speaker::Lss, -90, false},
                        {Speaker::Rss, 90, false},  {Speaker::Lrs, -150, false}, {Speaker::Rrs, 150, false},
                        {Speaker::Lw, -60, false},  {Speaker::Rw, 60, false},   {Speaker::Ltf, -45, true},
                        {Speaker::Rtf, 45, true},   {Speaker::Ltm, -90, true},  {Speaker::Rtm, 90, true},
                        {Speaker::Ltr, -135, true}, {Speaker::Rtr, 135, true}};
  for (const Case& c : cases) {
    const auto place = ew::speaker_place(c.speaker);
    // Ends the test when a speaker has no place, since the next lines dereference the optional.
    ASSERT_TRUE(place) << davud_model::mixer::speaker_name(c.speaker);
    EXPECT_EQ(place->angle_degrees, c.angle) << davud_model::mixer::speaker_name(c.speaker);
    EXPECT_EQ(place->inner, c.inner) << davud_model::mixer::speaker_name(c.speaker);
  }
  EXPECT_FALSE(ew::speaker_place(Speaker::Lfe)) << "below the centre, on no circle";
}

TEST(RendererObjects, TracksMarkedAsObjectsWithTheirPanners) {
  auto session = davud_model::session::Session::create("s", 48000);
  using davud_model::track::Track;
  using davud_model::track::TrackKind;
  auto a = Track::create(davud_model::TrackId{7}, "Lead", TrackKind::Audio, {}, {1, 2, 3});
  a.mixer.surround = davud_model::mixer::SurroundPan{};
  a.mixer.surround->x = 1.0F;
  a.mixer.surround->y = -1.0F;
  a.mixer.surround->z = 1.0F;
  auto b = Track::create(davud_model::TrackId{8}, "Pad", TrackKind::Audio, {}, {1, 2, 3});
  auto c = Track::create(davud_model::TrackId{9}, "Quiet", TrackKind::Audio, {}, {1, 2, 3});
  auto m = Track::create(davud_model::TrackId{10}, "Master", TrackKind::Master, {}, {1, 2, 3});
  session.tracks = {a, b, c, m};
  // A flag names its track by id, so object.7 is Lead. Quiet has no flag and is left out; Master
  // has one and is still left out, because of its kind.
  session.edit.flags.insert("object.7");
  session.edit.flags.insert("object.8");
  session.edit.flags.insert("object.10");
  // Pad is flagged but was given no panner, so it is expected at 0, 1, 0 rather than skipped. The
  // order is that of the session's tracks.
  const std::vector<ew::SpatialObject> want = {{"Lead", 1.0F, -1.0F, 1.0F}, {"Pad", 0.0F, 1.0F, 0.0F}};
  EXPECT_EQ(ew::object_tracks(session), want);
}

TEST(ExtraWindowCommands, TogglesTakeOnlyABooleanValue) {
  // One app serves all cases, so each row starts from the state the row before left, and the order
  // of the rows matters. A boolean sets the state, which is why true twice stays true; an empty
  // object, a text and an array each flip it, giving false, true, false, true in rows three to
  // six.
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  struct Case {
    const char* id;
    Json params;
    bool after;
  };
  const Case cases[] = {
      {"window.renderer", {{"value", true}}, true},
      {"window.renderer", {{"value", true}}, true},
      {"window.renderer", Json::object(), false},
      {"window.renderer", Json::object(), true},
      {"window.renderer", {{"value", "no"}}, false},
      {"window.renderer", Json::array(), true},
      {"window.config_auto_update", Json::object(), true},
      {"window.config_auto_update", {{"value", false}}, false},
  };
  for (const Case& c : cases) {
    const auto done = app.run(c.id, c.params);
    ASSERT_TRUE(done.has_value()) << c.id;
    EXPECT_EQ((*done)["value"], c.after) << c.id << " " << c.params.dump();
  }
  EXPECT_TRUE(app.ui_requests.show_renderer);
  EXPECT_FALSE(app.ui_requests.config_auto_update);
}

// The scale is limited before it is compared with the applied one: 2.0 becomes 1.5, which is a
// step from 1.0 but none when 1.5 is already applied. A held button puts off a change that is
// otherwise due, such as 1.25 over 1.0.
TEST(Customization, ScaleLimitsAndWhenItIsApplied) {
  struct Case {
    const char* what;
    ew::Applied applied;
    float scale;
    bool reduce, held;
    ew::CustomizationStep step;
  };
  const Case cases[] = {
      {"first frame at 1: effects only", {}, 1.0F, false, false, {true, std::nullopt, false}},
      {"first frame at 1.25", {}, 1.25F, true, false, {true, 1.25F, true}},
      {"too large", {0, 1.0F, 0}, 2.0F, false, false, {true, 1.5F, false}},
      {"too small", {0, 1.0F, 0}, 0.5F, false, false, {true, 0.75F, false}},
      {"nothing changed", {0, 1.5F, 0}, 2.0F, false, false, {}},
      {"effects changed", {0, 1.0F, 0}, 1.0F, true, false, {true, 1.0F, true}},
      {"a button is held", {0, 1.0F, 0}, 1.25F, false, true, {}},
  };
  for (const Case& c : cases) {
    const auto step = ew::customization_step(c.applied, c.scale, c.reduce, c.held);
    EXPECT_EQ(step.apply, c.step.apply) << c.what;
    EXPECT_EQ(step.zoom, c.step.zoom) << c.what;
    EXPECT_EQ(step.reduce, c.step.reduce) << c.what;
  }
  // Comparisons with NaN are false, so a plain clamp would let it through; it has to come out as
  // 1.
  EXPECT_EQ(ew::limited_scale(std::nanf("")), 1.0F);
}

}  // namespace extra_windows_test
