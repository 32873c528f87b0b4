/*
 * Builds the plugin's page once at a fixed design size and then keeps it moving from a timer.
 * Static tables describe the knobs, character pills and printed labels; the constructor turns them
 * into controls bound to the processor's parameters. The controls are children of one content
 * component, so a resize changes a single transform and leaves their bounds alone. A tick takes
 * the meter values out of the processor's atomics, empties the scope FIFO into a sample ring,
 * analyses that ring and repaints the fader, readouts and screen.
 */
#include "editor.h"

#include "artwork.h"
#include "parameters.h"
#include "processor.h"

#include <algorithm>
#include <cmath>

namespace drae {

namespace {

// The id looks up the parameter, the style places the knob in design coordinates, and decibels
// picks the value bubble: db_text when set, percent_text otherwise.
struct KnobSpec {
  const char* id;
  ui::Knob::Style style;
  bool decibels;
  const char* tooltip;
};

// Panel::paint takes rows 0 and 1 by index to draw the scale numbers, so DRAE and CLEAN must stay
// first and in this order. The order is also that of knobs_.
const KnobSpec knob_specs[]{
    {"drae", {{500.0f, 300.0f}, 178.0f, 118.0f, 41, false}, false,
     "DRAE: how much of everything. One knob drives the cleaning, the compression, the adaptive EQ and the character "
     "together. 60 is the sweet spot for most basses."},
    {"clean", {{146.0f, 232.0f}, 92.0f, 64.0f, 11, false}, false,
     "CLEAN: noise reduction. DRAE learns the hiss and buzz of your bass on its own (in the gaps between notes) and "
     "removes it, plus mains hum at 50 or 60 Hz when it finds it."},
    {"punch", {{314.0f, 136.0f}, 40.0f, 0.0f, 0, false}, false,
     "PUNCH: smart compression. Evens out the notes, keeps the attack, tames slap peaks and the notes that boom. The "
     "level is matched automatically."},
    {"tone", {{832.0f, 452.0f}, 50.0f, 36.0f, 11, false}, false,
     "TONE: how far the adaptive EQ moves your bass towards the chosen character. It listens all the time and adjusts "
     "slowly, like an engineer would."},
    {"low", {{956.0f, 452.0f}, 50.0f, 36.0f, 11, true}, true,
     "LOW: your own touch on the low end (shelf at 110 Hz), on top of the automatic EQ."},
    {"bite", {{1080.0f, 452.0f}, 50.0f, 36.0f, 11, true}, true,
     "BITE: string attack and growl (1.8 kHz), on top of the automatic EQ."},
};

struct CharacterPill {
  const char* caption;
  const char* tooltip;
};

// A row's position is the choice index its pill is given, so the order has to match the choices of
// the character parameter. The constructor loops over five rows by a literal count; a sixth row
// needs that loop changed too.
const CharacterPill character_pills[]{
    {"DEEP", "DEEP: big, round sub; clean low mids; soft top."},
    {"ROUND", "ROUND: warm and full fingerstyle tone, smooth top end."},
    {"MODERN", "MODERN: tight lows, clear growl and click. Saturation only above the sub."},
    {"GRIT", "GRIT: forward mids and a driven, amp-like edge on top of a clean low end."},
    {"VINTAGE", "VINTAGE: classic thump and honk with a rolled-off top and tape-like warmth."},
};

struct PanelLabel {
  const char* text;
  juce::uint32 colour;
  float height, x, y, spacing;
  bool centred;
};

const PanelLabel panel_labels[]{
    {"CLEAN", 0xffd6d6d8, 15.0f, 58.0f, 116.0f, 1.6f, false}, {"TONE", 0xffd6d6d8, 15.0f, 790.0f, 116.0f, 1.6f, false},
    {"DRAE", 0xffd6d6d8, 17.0f, 300.0f, 305.0f, 1.8f, false}, {"PUNCH", 0xffd6d6d8, 12.0f, 344.0f, 137.0f, 1.2f, false},
    {"LISTEN", 0xff808288, 11.0f, 146.0f, 514.0f, 1.2f, true}, {"TONE", 0xffd6d6d8, 11.0f, 832.0f, 506.0f, 1.2f, true},
    {"LOW", 0xffd6d6d8, 11.0f, 956.0f, 506.0f, 1.2f, true},    {"BITE", 0xffd6d6d8, 11.0f, 1080.0f, 506.0f, 1.2f, true},
    {"OUT", 0xffd6d6d8, 11.0f, 714.0f, 476.0f, 1.2f, true},    {"GR", 0xff808288, 11.0f, 678.0f, 476.0f, 1.2f, true},
};

struct ScaleLabel {
  float position;
  const char* text;
};

void draw_scale_labels(juce::Graphics& g, const ui::Knob::Style& style, std::initializer_list<ScaleLabel> labels,
                       float height) {
  g.setColour(juce::Colour(0xff808288));
  g.setFont(ui::fonts::medium(height));
  for (const auto& label : labels)
    g.drawText(label.text, ui::scale_label_box(style, label.position), juce::Justification::centred, false);
}

}  // namespace

juce::String ui::percent_text(float value) { return juce::String(juce::roundToInt(value)) + "%"; }

// The travel covers 270 degrees, from -135 at position 0 to +135 at position 1, clockwise from the
// top, hence the sine for x and the subtracted cosine for y. For DRAE the ring radius 118 plus the
// wide gap of 16 gives r = 134; position 0.5 is angle 0, so the box starts at (480, 158) and is
// centred on (500, 166).
juce::Rectangle<float> ui::scale_label_box(const Knob::Style& style, float position) {
  const float r = style.ring_radius + (style.diameter > 120.0f ? 16.0f : 12.0f);
  const float a = juce::degreesToRadians(270.0f * position - 135.0f);
  return {style.centre.x + r * std::sin(a) - 20.0f, style.centre.y - r * std::cos(a) - 8.0f, 40.0f, 16.0f};
}

// Holds what stays the same while the editor is open. The constructor has the result cached as an
// image, so anything that changes over time belongs in another component.
void DraeEditor::Panel::paint(juce::Graphics& g) {
  g.fillAll(juce::Colour(0xff131418));
  ui::draw_mip(g, ui::artwork().background, getLocalBounds().toFloat());
  for (const auto& label : panel_labels) {
    g.setColour(juce::Colour(label.colour));
    ui::draw_tracked(g, label.text, ui::fonts::semi_bold(label.height), label.x, label.y, label.spacing,
                     label.centred ? juce::Justification::horizontallyCentred : juce::Justification::left);
  }
  draw_scale_labels(g, knob_specs[0].style, {{0.0f, "0"}, {0.5f, "50"}, {1.0f, "100"}}, 12.0f);
  draw_scale_labels(g, knob_specs[1].style, {{0.0f, "0"}, {1.0f, "100"}}, 10.0f);
  g.setColour(juce::Colour(0xff606268));
  ui::draw_tracked(g, "INTELLIGENT BASS PROCESSOR", ui::fonts::semi_bold(9.5f), 40.0f, 563.0f, 2.2f,
                   juce::Justification::left);
}

DraeEditor::DraeEditor(DraeProcessor& processor)
    : juce::AudioProcessorEditor(processor),
      processor_(processor),
      header_(processor, [this](float s) { apply_scale(s); }) {
  setLookAndFeel(&look_);
  content_.setLookAndFeel(&look_);
  addAndMakeVisible(content_);
  content_.setBounds(0, 0, design_width, design_height);
  panel_.setBounds(0, 0, design_width, design_height);
  // The readouts cover the whole page and repaint on each tick. Without the cached image, those
  // repaints would draw the artwork and all labels again.
  panel_.setBufferedToImage(true);
  // Later children lie in front of earlier ones, so the panel goes in first and the header, screen
  // and controls end up above the readouts.
  content_.addAndMakeVisible(panel_);
  readouts_.setBounds(0, 0, design_width, design_height);
  readouts_.setInterceptsMouseClicks(false, false);
  content_.addAndMakeVisible(readouts_);
  header_.setBounds(0, 0, design_width, 88);
  content_.addAndMakeVisible(header_);
  screen_.setBounds(788, 168, 336, 156);
  screen_.setInterceptsMouseClicks(false, false);
  content_.addAndMakeVisible(screen_);

  auto& tree = processor_.parameters;
  for (const auto& spec : knob_specs) {
    ui::Knob::ValueText text = spec.decibels ? ui::Knob::ValueText([](float v) { return db_text(v); })
                                             : ui::Knob::ValueText(ui::percent_text);
    // The parameter pointer is dereferenced without a test, so each id in the table must exist in
    // the processor's parameter tree.
    auto knob = std::make_unique<ui::Knob>(*tree.getParameter(spec.id), &processor_.undo_manager, spec.style, text);
    // Half the side of the square component, large enough for both the scale ring and the knob
    // body. DRAE gets max(118 + 4, 89 + 6) = 122, a 244 px square at (378, 178); PUNCH has no ring
    // and gets max(4, 26) = 26.
    const float h = std::max(spec.style.ring_radius + 4.0f, spec.style.diameter / 2.0f + 6.0f);
    knob->setBounds(juce::roundToInt(spec.style.centre.x - h), juce::roundToInt(spec.style.centre.y - h),
                    juce::roundToInt(2.0f * h), juce::roundToInt(2.0f * h));
    knob->setTooltip(spec.tooltip);
    content_.addAndMakeVisible(*knob);
    knobs_.push_back(std::move(knob));
  }

  add_pill(std::make_unique<ui::Pill>(*tree.getParameter("bypass"), &processor_.undo_manager, "BYPASS",
                                      ui::Pill::Kind::toggle, 0, true),
           {298.0f, 486.0f, 104.0f, 36.0f},
           "BYPASS: the original sound, latency-compensated and level-matched in time.");
  add_pill(std::make_unique<ui::Pill>(*tree.getParameter("auto"), &processor_.undo_manager, "AUTO",
                                      ui::Pill::Kind::toggle, 0, true),
           {448.0f, 486.0f, 104.0f, 36.0f},
           "AUTO: DRAE keeps listening and adapting (lit). Turn it off to lock the EQ and the levels it has learned.");
  // All five pills drive the same parameter, each with its own index. Pills 60.8 wide at a pitch
  // of 68.8 leave gaps of 8, and the last one ends at 788 + 275.2 + 60.8 = 1124, the right edge of
  // the screen above.
  for (int i = 0; i < 5; ++i) {
    const auto& c = character_pills[i];
    add_pill(std::make_unique<ui::Pill>(*tree.getParameter("character"), &processor_.undo_manager, c.caption,
                                        ui::Pill::Kind::choice, i, false),
             {788.0f + 68.8f * static_cast<float>(i), 340.0f, 60.8f, 32.0f}, c.tooltip);
  }

  listen_button_ = std::make_unique<ui::ListenButton>(*tree.getParameter("listen"), &processor_.undo_manager);
  listen_button_->setBounds(118, 446, 56, 56);
  listen_button_->setTooltip("LISTEN: hear only what CLEAN is removing. If you hear notes in it, turn CLEAN down.");
  content_.addAndMakeVisible(*listen_button_);
  fader_ = std::make_unique<ui::Fader>(*tree.getParameter("output"), &processor_.undo_manager);
  fader_->setBounds(668, 116, 72, 356);
  fader_->setTooltip(
      "OUT: output level, -24 to +12 dB. Double-click: 0 dB. The bars show the output level; GR shows the "
      "compression.");
  content_.addAndMakeVisible(*fader_);

  // The parent is the editor and not content_, so the tips stay outside the page's scaling
  // transform. They appear after 700 ms.
  tooltip_window_ = std::make_unique<juce::TooltipWindow>(this, 700);
  tooltip_window_->setLookAndFeel(&look_);

  // These limits are 0.5 and 1.4 times the 1180 x 580 page, the same range apply_scale clamps to.
  // Change both together, or the header's scale choice and dragging the corner will disagree.
  constrainer_.setSizeLimits(590, 290, 1652, 812);
  constrainer_.setFixedAspectRatio(static_cast<double>(design_width) / design_height);
  setConstrainer(&constrainer_);
  setResizable(true, true);

  std::optional<juce::Rectangle<int>> user_area;
  if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    user_area = display->userArea;
  const float s = ui::initial_scale(processor_.ui_scale.load(), user_area);
  setSize(juce::roundToInt(design_width * s), juce::roundToInt(design_height * s));
  // Raised after setSize, because setSize runs resized(), which would otherwise write the opening
  // scale over the stored one.
  stores_scale_ = true;
  startTimer(33);
}

// The base class outlives the members, so the editor must let go of look_ here; JUCE asserts when
// a LookAndFeel is destroyed while a component still refers to it.
DraeEditor::~DraeEditor() {
  stopTimer();
  if (tooltip_window_ != nullptr) tooltip_window_->setLookAndFeel(nullptr);
  content_.setLookAndFeel(nullptr);
  setLookAndFeel(nullptr);
}

// The component is 4 px larger than the pill on each side and sits on whole pixels, while area
// keeps the exact fractional rectangle in local coordinates. The second character pill at x =
// 856.8 gets bounds starting at round(852.8) = 853, so its area starts at 3.8.
void DraeEditor::add_pill(std::unique_ptr<ui::Pill> pill, juce::Rectangle<float> r, const juce::String& tooltip) {
  const juce::Rectangle<int> bounds(juce::roundToInt(r.getX() - 4.0f), juce::roundToInt(r.getY() - 4.0f),
                                    juce::roundToInt(std::max(r.getWidth() + 8.0f, 0.0f)),
                                    juce::roundToInt(std::max(r.getHeight() + 8.0f, 0.0f)));
  pill->setBounds(bounds);
  pill->area = r.translated(-static_cast<float>(bounds.getX()), -static_cast<float>(bounds.getY()));
  pill->setTooltip(tooltip);
  content_.addAndMakeVisible(*pill);
  pills_.push_back(std::move(pill));
}

void DraeEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff131418)); }

// The scale comes from the width alone; the constrainer's fixed aspect ratio makes the height
// follow. A width of 826 gives 0.7.
void DraeEditor::resized() {
  const float s = static_cast<float>(getWidth()) / static_cast<float>(design_width);
  content_.setTransform(juce::AffineTransform::scale(s));
  if (stores_scale_) processor_.ui_scale.store(s);
}

// Resizing runs resized(), which sets the transform and stores the new scale, so neither is done
// here. A request for 2.0 becomes 1.4, a window of 1652 x 812.
void DraeEditor::apply_scale(float scale) {
  const float s = std::clamp(scale, 0.5f, 1.4f);
  setSize(juce::roundToInt(design_width * s), juce::roundToInt(design_height * s));
}

void DraeEditor::timerCallback() { tick(); }

void DraeEditor::tick() {
  auto& telemetry = processor_.engine().telemetry;
  // Reading and zeroing in one atomic step hands over the value gathered since the last tick. A
  // separate load and store could wipe out a peak written between the two.
  const float peak_left = processor_.output_peak_left.exchange(0.0f);
  const float peak_right = processor_.output_peak_right.exchange(0.0f);
  const float gr = telemetry.gain_reduction_db.exchange(0.0f);
  const float db_left = 20.0f * std::log10(std::max(peak_left, 1e-12f));
  const float db_right = 20.0f * std::log10(std::max(peak_right, 1e-12f));

  // Meters jump up at once and fall by at most one step per tick, never below the current value.
  // With -6 dB shown and -30 dB measured, the next tick shows -7.2; at 33 ms per tick, 1.2 dB is
  // roughly 36 dB per second.
  const auto fall = [](float shown, float now, float step) { return now > shown ? now : std::max(shown - step, now); };
  fader_->level_left_db = fall(fader_->level_left_db, db_left, 1.2f);
  fader_->level_right_db = fall(fader_->level_right_db, db_right, 1.2f);
  fader_->reduction_db = fall(fader_->reduction_db, gr, 0.35f);
  fader_->repaint();

  const float bypass = processor_.parameters.getRawParameterValue("bypass")->load();
  readouts_.noise_db = telemetry.noise_floor_db.load();
  readouts_.hum_hz = telemetry.hum_hz.load();
  // The number is smoothed instead of held: a steady 10 dB starting from 0 reads 2, 3.6, 4.88 and
  // so on.
  readouts_.reduction_db = 0.8f * readouts_.reduction_db + 0.2f * gr;
  readouts_.active = bypass <= 0.5f;
  readouts_.repaint();

  // Drain everything the audio thread has written; only the newest samples stay.
  auto& fifo = processor_.scope_fifo;
  const int ready = fifo.getNumReady();
  int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
  // The readable samples may wrap around the end of the buffer, so they come as two ranges, the
  // older one first. They must be appended in that order.
  fifo.prepareToRead(ready, start1, size1, start2, size2);
  const auto append = [&](int start, int count) {
    for (int i = 0; i < count; ++i) {
      history_[static_cast<std::size_t>(history_write_pos_)] =
          processor_.scope_samples[static_cast<std::size_t>(start + i)];
      history_write_pos_ = (history_write_pos_ + 1) % ui::SpectrumAnalyser::size;
    }
  };
  append(start1, size1);
  append(start2, size2);
  // Frees the space for the audio thread, so it has to come after both copies.
  fifo.finishedRead(size1 + size2);

  // history_write_pos_ points at the oldest sample, the next to be overwritten, so rotating there
  // puts the samples in time order. A ring of four holding 5, 2, 3, 4 with the position at 1
  // becomes 2, 3, 4, 5.
  std::rotate_copy(history_.begin(), history_.begin() + history_write_pos_, history_.end(), ordered_.begin());
  analyser_.analyse(ordered_.data(), processor_.current_sample_rate(), screen_.spectrum);
  screen_.spectrum_ready = true;
  screen_.eq_curve = ui::eq_curve(telemetry);

  const float pitch = telemetry.pitch_hz.load();
  if (pitch > 0.0f) {
    screen_.note_text = ui::format_note(pitch);
  } else {
    ++tick_count_;
    if (tick_count_ % 30 == 0) screen_.note_text.clear();
  }
  screen_.analysed = telemetry.analysed.load();
  screen_.locked = processor_.parameters.getRawParameterValue("auto")->load() < 0.5f;
  screen_.listen = processor_.parameters.getRawParameterValue("listen")->load() > 0.5f;
  screen_.bypassed = bypass > 0.5f;
  screen_.repaint();
  if (tick_count_ % 6 == 0) header_.refresh();
}

}  // namespace drae
