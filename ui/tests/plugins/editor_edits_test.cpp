// Hosted editors' edits and states reaching the session, editor requests,
// and the preset bars of open editors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/i18n/lang.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/plugins/editor_edits.h"

namespace editor_edits_test {

namespace plugins = davud_ui::app::plugins;
namespace bar = davud_ui::app::preset_bar;
using davud_model::TrackId;
using Edit = bar::EditorHost::Edit;
using Key = bar::SlotKey;

constexpr TrackId kTrack{1};
// The instrument shares the key type of the inserts through a reserved slot number, so the same
// pending lists and host calls serve both.
const Key kInstrument{kTrack, bar::kInstrumentSlot};

// Frames of states changed and editors open; captures are recorded.
struct CaptureRun {
  // Carried from one frame to the next: slots whose state changed and still waits to be captured.
  std::vector<Key> pending;
  std::vector<std::vector<Key>> captured;  // per frame

  // Runs one frame of editor_changes, with the same open answer for whichever slot is asked about.
  // If the capture callback is not called, asked stays empty, so a frame without a capture shows
  // up as an empty list.
  void frame(const std::vector<Edit>& edits, const std::vector<Key>& changed, bool open) {
    std::vector<Key> asked;
    (void)plugins::editor_changes(pending, edits, changed, [&](const Key&) { return open; },
                                  [&](const std::vector<Key>& keys) {
                                    asked = keys;
                                    // Handing back no states keeps the test on when a capture is
                                    // requested and for which slots.
                                    return std::vector<bar::EditorHost::Captured>{};
                                  });
    captured.push_back(asked);
  }
};

TEST(EditorChanges, StatesAreCapturedOnceTheEditorRests) {
  const Key slot{kTrack, 0};
  CaptureRun changing;
  // Three frames with a change capture nothing, as the slot is still moving. The fourth frame is
  // the first without one and captures it, and the fifth is empty because the slot has left the
  // pending list.
  for (int frame = 0; frame < 3; ++frame) changing.frame({}, {slot}, true);
  changing.frame({}, {}, true);
  changing.frame({}, {}, true);
  EXPECT_EQ(changing.captured, (std::vector<std::vector<Key>>{{}, {}, {}, {slot}, {}}));

  CaptureRun closed;
  // A closed editor is not waited for: its state is captured in the very frame that reports the
  // change.
  closed.frame({}, {slot}, false);
  EXPECT_EQ(closed.captured, (std::vector<std::vector<Key>>{{slot}}));

  CaptureRun instrument;
  // Here no state change is reported, just parameter edits. For an instrument these mark its state
  // as changed, so edits in frames one and two lead to one capture in frame three.
  instrument.frame({Edit{kTrack, bar::kInstrumentSlot, "cutoff", 0.5F}}, {}, true);
  instrument.frame({Edit{kTrack, bar::kInstrumentSlot, "cutoff", 0.6F}}, {}, true);
  instrument.frame({}, {}, true);
  EXPECT_EQ(instrument.captured, (std::vector<std::vector<Key>>{{}, {}, {kInstrument}}));
}

// Stands in for the audio side: tests fill edits, open, clicks and opens, and read back bars and
// opened.
struct FakeHost final : bar::EditorHost {
  std::vector<Edit> edits;
  std::map<Key, bool> open;
  std::map<Key, std::vector<davud_dsp::BarAction>> clicks;
  std::vector<Key> bars;
  std::vector<Key> opened;
  bool opens = true;

  bool has_editor(TrackId, std::size_t) override { return true; }
  // Indexing the map adds a missing key as false, so a slot the test never mentioned counts as
  // closed.
  bool editor_open(TrackId t, std::size_t s) override { return open[{t, s}]; }
  std::expected<void, std::string> open_editor(TrackId t, std::size_t s) override {
    // The attempt is recorded before the outcome is decided, so failed openings are listed too.
    // Opening does not change the open map.
    opened.push_back({t, s});
    if (!opens) return std::unexpected(std::string("no window"));
    return {};
  }
  void editor_bar(TrackId t, std::size_t s, const davud_dsp::EditorBar&) override { bars.push_back({t, s}); }
  std::vector<davud_dsp::BarAction> take_editor_bar_actions(TrackId t, std::size_t s) override {
    // Taking the clicks empties the list, so one click cannot run again on a later call.
    return std::exchange(clicks[{t, s}], {});
  }
  bool editor_load_state(TrackId, std::size_t, std::span<const std::uint8_t>) override { return true; }
  void reload_instance(TrackId, std::size_t) override {}
  std::optional<std::vector<std::uint8_t>> capture_state(TrackId, std::size_t) override { return std::nullopt; }
  void publish() override {}
  // Edits are drained in the same way, so a test sets them anew before each call that should see
  // some.
  std::vector<Edit> idle() override { return std::exchange(edits, {}); }
};

class EditorEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& session = engine_.session_mut();
    auto track = davud_model::track::Track::create(kTrack, "Vox", davud_model::track::TrackKind::Instrument,
                                                   davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3});
    // The slots are chosen for the tests below: 0 holds a built-in, 1 and 3 hold hosted plugins,
    // and 2 stays empty on purpose.
    track.mixer.inserts[0] = davud_model::mixer::Insert::create("compressor");
    track.mixer.inserts[1] = davud_model::mixer::Insert::create("vst3:AB");
    track.mixer.inserts[3] = davud_model::mixer::Insert::create("vst3:CD");
    track.instrument = davud_model::mixer::Insert::create("vst3:EF");
    session.tracks.push_back(std::move(track));
    // Commands go to the real engine, so their effects can be read from the session. A failure is
    // reduced to its display text, which is the error type this callback returns.
    context_.run = [this](std::string_view id, const nlohmann::ordered_json& params)
        -> std::expected<nlohmann::ordered_json, std::string> {
      commands_.push_back(std::string(id));
      auto done = engine_.execute(id, params);
      if (!done) return std::unexpected(done.error().display());
      return *done;
    };
  }

  davud_engine::Engine engine_;
  std::string status_;
  bar::Presets presets_;
  std::vector<std::string> commands_;
  // Must stay below the three members it is built from, since members are initialised in order of
  // declaration. The host is left for each test to set.
  bar::BarContext context_{engine_, status_, presets_};
};

TEST_F(EditorEditsTest, ParameterEditsMergePerParameterAndInstrumentsOnlyTouch) {
  FakeHost host;
  // The instrument has to be open for its edit to stay pending; a closed editor would be captured
  // at once.
  host.open[kInstrument] = true;
  std::vector<Key> pending;
  std::vector<std::string> touched;
  const auto touch = [&](const Edit& e) { touched.push_back(e.param); };
  // Looks the value up again on every call, because a command may replace the part of the session
  // that a kept reference would point into.
  const auto ratio = [&] { return engine_.session().tracks[0].mixer.inserts[0]->params.at("ratio"); };
  host.edits = {Edit{kTrack, 0, "ratio", 3.0F}};
  plugins::apply_editor_edits(engine_, &host, pending, touch, {});
  host.edits = {Edit{kTrack, 0, "ratio", 5.0F}, Edit{kTrack, bar::kInstrumentSlot, "cutoff", 0.5F}};
  plugins::apply_editor_edits(engine_, &host, pending, touch, {});
  EXPECT_EQ(ratio(), 5.0F);
  // The edits to 3 and then 5 came in separate calls yet leave one undo step, as both carry the
  // same merge key. The cutoff edit adds no step: it calls touch and marks the instrument pending.
  EXPECT_EQ(engine_.undo_history(), std::vector<std::string>{"Set Plugin Parameter"});
  EXPECT_EQ(touched, (std::vector<std::string>{"ratio", "ratio", "cutoff"}));
  EXPECT_EQ(pending, std::vector<Key>{kInstrument});
  host.edits = {Edit{kTrack, 0, "ratio", std::numeric_limits<float>::quiet_NaN()}};
  plugins::apply_editor_edits(engine_, &host, pending, touch, {});
  EXPECT_EQ(ratio(), 5.0F) << "not a number goes as null, which the command refuses";
  // Without a host there is nothing to capture from, so the pending list is emptied rather than
  // kept.
  plugins::apply_editor_edits(engine_, nullptr, pending, touch, {});
  EXPECT_TRUE(pending.empty());
  // Track, slot and parameter are all part of the key, so edits to different parameters or slots
  // do not merge into each other.
  EXPECT_EQ(plugins::param_merge_key(kTrack, 2, "gain"), "param:1:2:gain");
}

TEST_F(EditorEditsTest, RequestsOpenHostedEditorsOrTheProgramsOwnWindow) {
  struct Case {
    std::string name;
    Key request;
    bool with_host;
    bool opens;
    std::vector<plugins::WindowKey> windows;
    std::string status;
  };
  // Slot 0 goes to the program's window although the fake claims an editor for every slot. A
  // hosted plugin falls back to that window when there is no host or its opening fails, and just
  // the failure writes a status.
  const std::vector<Case> cases = {
      {"a built-in opens the program's window", {kTrack, 0}, true, true, {{1, 0}}, ""},
      {"a hosted editor opens", {kTrack, 1}, true, true, {}, ""},
      {"without audio the program's window", {kTrack, 1}, false, true, {{1, 1}}, ""},
      {"a failed opening says why and falls back", {kTrack, 1}, true, false, {{1, 1}}, "vst3:AB: no window"},
      {"an empty slot does nothing", {kTrack, 2}, true, true, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.opens = c.opens;
    context_.host = c.with_host ? &host : nullptr;
    status_.clear();
    std::vector<plugins::WindowKey> windows;
    std::vector<plugins::WindowKey> offers;
    // Asking twice must give the same result as asking once: a window already listed is not added
    // again, and the status is not doubled.
    for (int twice = 0; twice < 2; ++twice) {
      // Servicing consumes the request, so it is set again for each round.
      std::optional<Key> request = c.request;
      plugins::service_editor_bars(context_, request, windows, offers);
      EXPECT_FALSE(request.has_value());
    }
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(status_, c.status);
  }
}

TEST_F(EditorEditsTest, OpenHostedEditorsGetBarsAndTheirClicksRunAfterAllBars) {
  FakeHost host;
  // Slots 1 and 3 both have a click waiting, but slot 1 is closed, which shows that a waiting
  // click alone is not enough.
  host.open = {{{kTrack, 1}, false}, {{kTrack, 3}, true}, {kInstrument, true}};
  host.clicks[{kTrack, 1}] = {{davud_dsp::BarAction::Kind::Button, static_cast<std::size_t>(bar::BarButton::Bypass)}};
  host.clicks[{kTrack, 3}] = {{davud_dsp::BarAction::Kind::Button, static_cast<std::size_t>(bar::BarButton::Copy)}};
  context_.host = &host;
  std::optional<Key> none;
  std::vector<plugins::WindowKey> windows;
  // In order: a filled slot, an empty slot, a slot number with no insert and a track that does not
  // exist. Just the first survives.
  std::vector<plugins::WindowKey> offers{{1, 0}, {1, 2}, {1, 9}, {7, 0}};
  // The fake records the reopening without marking the slot open, so in this same call slot 1
  // still counts as closed, gets no bar and its Bypass click does not run.
  presets_.reopen = {{kTrack, 1}};
  plugins::service_editor_bars(context_, none, windows, offers);
  EXPECT_EQ(host.opened, (std::vector<Key>{Key{kTrack, 1}})) << "reopened after a reload";
  EXPECT_EQ(host.bars, (std::vector<Key>{{kTrack, 3}, kInstrument})) << "a closed editor gets no bar";
  EXPECT_TRUE(presets_.copied.has_value()) << "the open editor's click ran";
  EXPECT_FALSE(engine_.session().tracks[0].mixer.inserts[1]->bypass) << "the closed editor's click did not";
  EXPECT_EQ(offers, (std::vector<plugins::WindowKey>{{1, 0}})) << "offers of empty, missing or gone slots are dropped";
}

TEST_F(EditorEditsTest, FailedPluginStatus) {
  const auto& session = engine_.session();
  // Without a third argument the message blames invalid audio; passing Threw selects the other
  // wording.
  EXPECT_EQ(plugins::failed_plugin_status(session, kTrack, 0),
            bar::plugin_name("compressor") +
                " on Vox put out invalid audio, so it is bypassed until playback stops or starts again.");
  EXPECT_EQ(plugins::failed_plugin_status(session, kTrack, 0, davud_mix::SlotFailure::Threw),
            bar::plugin_name("compressor") +
                " on Vox stopped with an error while processing audio, so it is bypassed until playback stops or "
                "starts again.");
  // An empty slot, a slot number past the filled ones and an unknown track each give no message
  // instead of failing.
  EXPECT_EQ(plugins::failed_plugin_status(session, kTrack, 2), std::nullopt);
  EXPECT_EQ(plugins::failed_plugin_status(session, kTrack, 40), std::nullopt);
  EXPECT_EQ(plugins::failed_plugin_status(session, TrackId{9}, 0), std::nullopt);
  EXPECT_TRUE(plugins::failed_plugin_status(session, kTrack, bar::kInstrumentSlot).has_value());

  // Said in the language shown, the names put into the translated sentence.
  davud_ui::i18n::CURRENT.store(static_cast<std::uint8_t>(davud_ui::i18n::Lang::Ru));
  // The language is shared by the whole process, so both messages are built first and the value is
  // set to 0 before any check. A failing ASSERT then cannot leave Russian on for later tests.
  const auto russian = plugins::failed_plugin_status(session, kTrack, 0);
  const auto russian_threw = plugins::failed_plugin_status(session, kTrack, 0, davud_mix::SlotFailure::Threw);
  davud_ui::i18n::CURRENT.store(0);
  EXPECT_EQ(russian, bar::plugin_name("compressor") +
                         " \u043d\u0430 Vox \u0432\u044b\u0434\u0430\u043b "
                         "\u043d\u0435\u0434\u043e\u043f\u0443\u0441\u0442\u0438\u043c\u044b\u0439 "
                         "\u0437\u0432\u0443\u043a, \u043f\u043e\u044d\u0442\u043e\u043c\u0443 "
                         "\u043e\u043d \u043e\u0431\u043e\u0439\u0434\u0451\u043d, "
                         "\u043f\u043e\u043a\u0430 "
                         "\u0432\u043e\u0441\u043f\u0440\u043e\u0438\u0437\u0432\u0435\u0434\u0435\u043d\u0438\u0435 "
                         "\u043d\u0435 \u043e\u0441\u0442\u0430\u043d\u043e\u0432\u0438\u0442\u0441\u044f "
                         "\u0438\u043b\u0438 \u043d\u0435 \u043d\u0430\u0447\u043d\u0451\u0442\u0441\u044f "
                         "\u0441\u043d\u043e\u0432\u0430.");
  // Checked first because the next line dereferences the optional.
  ASSERT_TRUE(russian_threw.has_value());
  EXPECT_NE(russian_threw->find(" \u043d\u0430 Vox \u043e\u0441\u0442\u0430\u043d\u043e\u0432\u0438\u043b\u0441\u044f \u0441 \u043e\u0448\u0438\u0431\u043a\u043e\u0439"),
            std::string::npos)
      << *russian_threw;
}

}  // namespace editor_edits_test
