/*
 * Builds the plug-in window from the layout document, connects its controls to the processor's
 * parameters and animates the meters and lamps. Positions are kept in layout units; resized() and
 * paint() scale them by the window's width. Knobs and most keys follow their parameters through
 * attachments, while a 30 Hz timer polls what has none: meters, the ratio key, lamps and the
 * preset text. The constructor must fill the board before it sets a size, because that calls
 * resized(), and the destructor takes things down in a fixed order.
 */
#include "editor.h"

#include "art.h"
#include "controls.h"
#include "processor.h"
#include "skin.h"

#include <cmath>
#include <vector>

namespace vek {

// One knob with its readout, unit label and parameter link, plus their rectangles in layout units.
struct KnobEntry {
  juce::String id;
  juce::Rectangle<float> rect, number_rect, unit_rect;
  std::unique_ptr<Rotary> knob;
  std::unique_ptr<Readout> readout;
  std::unique_ptr<juce::Label> unit_label;
  std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

  KnobEntry() = default;
  // The destructor below suppresses the implicit move, which the vector needs because the owning
  // pointers cannot be copied.
  KnobEntry(KnobEntry&&) = default;
  ~KnobEntry() {
    // The attachment listens to the knob and the readout points at it, so both go before the knob.
    // In a moved-from entry these pointers are null and the resets do nothing.
    attachment.reset();
    unit_label.reset();
    readout.reset();
    knob.reset();
  }
};

struct KeyEntry {
  juce::String id;
  juce::Rectangle<float> rect;
  std::unique_ptr<Key> key;
  std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

  KeyEntry() = default;
  KeyEntry(KeyEntry&&) = default;
  ~KeyEntry() {
    // The attachment refers to the key and so must go first.
    attachment.reset();
    key.reset();
  }
};

// Everything the editor owns. Member order matters: the skin is built from the art's typeface, and
// it is declared before the tooltip window and controls so that it outlives them.
struct Board {
  std::shared_ptr<Art> art = Art::shared();
  Skin skin{art->typeface};
  juce::TooltipWindow tooltip_window{nullptr, 700};
  juce::ComboBox preset_box{""};
  std::vector<KnobEntry> knobs;
  std::vector<KeyEntry> keys;
  std::vector<KeyEntry> pilots;
  float layout_width = 2400.0f;
  float layout_height = 800.0f;
  juce::Rectangle<float> meter_rects[2];
  juce::Rectangle<float> gr_rect, preset_rect;
  // Linear peak levels after decay, not decibels; paint() converts them.
  float meter_levels[2] = {0.0f, 0.0f};
  float shown_gain_reduction = 0.0f;
  // The text timerCallback last put in the preset box, kept to detect changes.
  juce::String shown_preset_text;
  int ticks = 0;
  bool snapshot_taken = false;
};

namespace {

constexpr int meter_segments = 16;
constexpr int reduction_segments = 24;

const juce::Colour preset_text_colour{0xffa0cff5};
const juce::Colour meter_low{0xff279aff};
const juce::Colour meter_mid{0xff70cfff};
const juce::Colour meter_top{0xffc9eeff};
const juce::Colour reduction_colour{0xff55bbff};

// The section switch a pilot lamp follows, or none.
const char* lamp_switch(const juce::String& lamp) {
  // A lamp without a switch gets null and then depends on bypass alone.
  if (lamp == "pilotTone") return "eqOn";
  if (lamp == "pilotOpto") return "compOn";
  if (lamp == "pilotField") return "widthOn";
  if (lamp == "pilotFlux") return "fluxOn";
  return nullptr;
}

}  // namespace

juce::Rectangle<float> rect_of(const juce::var& value) {
  const juce::Array<juce::var>* items = value.getArray();
  // Anything but an array of four numbers (x, y, width, height) gives an empty rectangle, so a
  // missing layout entry takes up no space.
  if (items == nullptr || items->size() != 4) return {};
  return {static_cast<float>((*items)[0]), static_cast<float>((*items)[1]), static_cast<float>((*items)[2]),
          static_cast<float>((*items)[3])};
}

juce::Rectangle<int> scaled_rect(juce::Rectangle<float> r, float s) {
  // Rounds outwards so no edge is cut: x 10 and width 21 at scale 0.6 span 6 to 18.6, which
  // becomes 6 to 19.
  return (r * s).getSmallestIntegerContainer();
}

VEKEditor::VEKEditor(VEKProcessor& processor)
    : juce::AudioProcessorEditor(processor), board_(std::make_unique<Board>()), processor_(processor) {
  Board& b = *board_;
  setLookAndFeel(&b.skin);
  setOpaque(true);
  // The tooltip window is not a child of the editor, so it does not inherit the skin.
  b.tooltip_window.setLookAndFeel(&b.skin);

  const juce::var& layout = b.art->layout;
  b.layout_width = static_cast<float>(layout.getProperty("width", 2400.0));
  b.layout_height = static_cast<float>(layout.getProperty("height", 800.0));

  if (const juce::Array<juce::var>* knobs = layout["knobs"].getArray()) {
    for (const juce::var& item : *knobs) {
      const juce::String id = item["id"].toString();
      juce::RangedAudioParameter* parameter = processor.parameters.getParameter(id);
      // A layout knob whose id matches no parameter is left out.
      if (parameter == nullptr) continue;
      KnobEntry entry;
      entry.id = id;
      entry.rect = rect_of(item["rect"]);
      entry.number_rect = rect_of(item["numberRect"]);
      entry.unit_rect = rect_of(item["unitRect"]);
      // A layout item without a usable number rectangle falls back to its value rectangle.
      if (entry.number_rect.getWidth() <= 0.0f || entry.number_rect.getHeight() <= 0.0f)
        entry.number_rect = rect_of(item["valueRect"]);
      KnobParts parts = make_knob_parts(id, *parameter, static_cast<bool>(item["darkReadout"]));
      entry.knob = std::move(parts.knob);
      entry.readout = std::move(parts.readout);
      entry.unit_label = std::move(parts.unit_label);
      addAndMakeVisible(*entry.knob);
      addAndMakeVisible(*entry.readout);
      addAndMakeVisible(*entry.unit_label);
      entry.attachment =
          std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters, id, *entry.knob);
      // Fills the readout and unit label explicitly, since the attachment's first update may leave
      // the knob's value unchanged and so trigger no callback.
      entry.knob->onValueChange();
      b.knobs.push_back(std::move(entry));
    }
  }

  if (const juce::Array<juce::var>* buttons = layout["buttons"].getArray()) {
    for (const juce::var& item : *buttons) {
      KeyEntry entry;
      entry.id = item["id"].toString();
      entry.rect = rect_of(item["rect"]);
      entry.key = make_key(entry.id);
      addAndMakeVisible(*entry.key);
      // This key has no attachment. A click writes one end of the parameter's range, and
      // timerCallback brings later parameter changes back to the key.
      if (entry.id == "ratio") {
        Key* key = entry.key.get();
        entry.key->onClick = [this, key] {
          if (juce::RangedAudioParameter* ratio = processor_.parameters.getParameter("ratio")) {
            ratio->beginChangeGesture();
            ratio->setValueNotifyingHost(key->getToggleState() ? 1.0f : 0.0f);
            ratio->endChangeGesture();
          }
        };
      } else if (processor.parameters.getParameter(entry.id) != nullptr) {
        entry.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            processor.parameters, entry.id, *entry.key);
      }
      b.keys.push_back(std::move(entry));
    }
  }

  // Item ids start at 1 because a combo box uses 0 for no selection; onChange subtracts 1 to get
  // the preset index.
  b.preset_box.addItemList(processor.factory_preset_names(), 1);
  b.preset_box.setColour(juce::ComboBox::textColourId, preset_text_colour);
  b.preset_box.setName("Factory preset");
  b.preset_box.setTooltip("Select an original VEK factory preset.");
  b.preset_box.onChange = [this] {
    const int selected = board_->preset_box.getSelectedId();
    if (selected > 0) processor_.apply_factory_preset(selected - 1);
  };
  addAndMakeVisible(b.preset_box);

  b.preset_rect = rect_of(layout["preset"]);
  b.gr_rect = rect_of(layout["gr"]);
  b.meter_rects[0] = rect_of(layout["meters"][0]);
  b.meter_rects[1] = rect_of(layout["meters"][1]);

  if (const juce::Array<juce::var>* pilots = layout["pilots"].getArray()) {
    for (const juce::var& item : *pilots) {
      KeyEntry entry;
      entry.id = item["id"].toString();
      entry.rect = rect_of(item["rect"]);
      entry.key = make_key(entry.id);
      // Lamps are ordinary keys that ignore mouse and keyboard; only the timer changes their
      // state.
      entry.key->setInterceptsMouseClicks(false, false);
      entry.key->setWantsKeyboardFocus(false);
      addAndMakeVisible(*entry.key);
      b.pilots.push_back(std::move(entry));
    }
  }

  setResizable(true, true);
  if (juce::ComponentBoundsConstrainer* constrainer = getConstrainer())
    constrainer->setFixedAspectRatio(static_cast<double>(b.layout_width / b.layout_height));
  setResizeLimits(1200, 400, 2400, 800);
  // Calls resized(), so all entries and rectangles must be in place by now. 1440 by 480 is 0.6 of
  // the default 2400 by 800 layout.
  setSize(1440, 480);
  startTimerHz(30);
}

VEKEditor::~VEKEditor() {
  // The flag lives in the processor and outlasts this window: the next editor shows an empty
  // preset text while it is set, not the preset's name with a star.
  if (processor_.differs_from_current_preset()) processor_.fresh = true;
  // The timer callback uses the board, and the components use the skin inside it. Both ties must
  // be cut before the board is destroyed.
  stopTimer();
  board_->tooltip_window.setLookAndFeel(nullptr);
  setLookAndFeel(nullptr);
  board_.reset();
}

// Width alone sets the scale, because the constrainer holds the aspect ratio. At 1440 pixels a
// 2400-unit layout gives 0.6.
float VEKEditor::scale() const { return static_cast<float>(getWidth()) / board_->layout_width; }

juce::Rectangle<int> VEKEditor::scaled(juce::Rectangle<float> layout_rect) const {
  return scaled_rect(layout_rect, scale());
}

void VEKEditor::resized() {
  Board& b = *board_;
  const float s = scale();
  for (KnobEntry& entry : b.knobs) {
    entry.knob->setBounds(scaled(entry.rect));
    entry.readout->setBounds(scaled(entry.number_rect));
    // Font heights are in layout units too: 38.5 becomes 23.1 pixels at scale 0.6.
    entry.readout->setFont(juce::Font(b.art->typeface).withHeight(38.5f * s));
    entry.unit_label->setBounds(scaled(entry.unit_rect));
    entry.unit_label->setFont(juce::Font(b.art->typeface).withHeight(14.0f * s));
  }
  for (KeyEntry& entry : b.keys) entry.key->setBounds(scaled(entry.rect));
  b.preset_box.setBounds(scaled(b.preset_rect));
  for (KeyEntry& entry : b.pilots) entry.key->setBounds(scaled(entry.rect));
}

void VEKEditor::paint(juce::Graphics& g) {
  Board& b = *board_;
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  g.drawImage(b.art->background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
  // The background is drawn in window pixels; from here on, drawing uses layout units.
  g.addTransform(juce::AffineTransform::scale(scale()));

  for (int m = 0; m < 2; ++m) {
    const float level = b.meter_levels[m];
    // Silence is handled apart because its logarithm is minus infinity. The floor of -60 lies
    // below the lowest segment, so nothing lights.
    const float db = level > 0.0f ? std::max(-60.0f, 20.0f * std::log10(level)) : -60.0f;
    const juce::Rectangle<float> r = b.meter_rects[m];
    for (int i = 0; i < meter_segments; ++i) {
      // Thresholds run from -48 dB in steps of 3.2 dB up to 0 dB. A level of 0.5 is about -6.02
      // dB, which lights segments 0 to 13, the last of them at -6.4 dB.
      const bool lit = db >= static_cast<float>(i) * 48.0f / 15.0f - 48.0f;
      const juce::Colour colour = i < 12 ? meter_low : (i < 14 ? meter_mid : meter_top);
      g.setColour(colour.withAlpha(lit ? 0.94f : 0.10f));
      const float h = r.getHeight() / meter_segments;
      // Segments stack upwards from the bottom edge, with 2 units of each one's height left as a
      // gap.
      g.fillRoundedRectangle(r.getX(), r.getY() + r.getHeight() - static_cast<float>(i + 1) * h, r.getWidth(),
                             h - 2.0f, 1.0f);
    }
  }

  const juce::Rectangle<float> gr = b.gr_rect;
  for (int k = 0; k < reduction_segments; ++k) {
    // Each segment stands for 0.5 of gain reduction, and the strict comparison keeps all dark at
    // zero. A reduction of 3.2 lights the first seven segments.
    const bool lit = b.shown_gain_reduction > 0.5f * static_cast<float>(k);
    g.setColour(reduction_colour.withAlpha(lit ? 0.85f : 0.08f));
    const float w = gr.getWidth() / reduction_segments;
    g.fillRoundedRectangle(gr.getX() + static_cast<float>(k) * w, gr.getY(), w - 4.0f, gr.getHeight(), 1.0f);
  }
}

void VEKEditor::timerCallback() {
  Board& b = *board_;
  const float peaks[2] = {processor_.meters.output_peak_left.load(), processor_.meters.output_peak_right.load()};
  for (int m = 0; m < 2; ++m) {
    // Rises at once and falls by a factor of 0.88 per tick, about 1.1 dB or some 33 dB a second at
    // 30 Hz. Changing the timer rate changes the fall speed.
    b.meter_levels[m] = std::max(b.meter_levels[m] * 0.88f, peaks[m]);
    // Only the meter's area is redrawn, with a two-pixel margin around it.
    repaint(scaled(b.meter_rects[m]).expanded(2));
  }
  b.shown_gain_reduction = processor_.meters.gain_reduction.load();
  repaint(scaled(b.gr_rect).expanded(2));

  for (KeyEntry& entry : b.keys)
    if (entry.id == "ratio")
      entry.key->setToggleState(processor_.parameter_value("ratio") > 0.5f, juce::dontSendNotification);

  // Either the plug-in's own bypass or the host's turns all lamps off.
  const bool active = processor_.parameter_value("bypass") < 0.5f && !processor_.meters.host_bypassed.load();
  for (KeyEntry& entry : b.pilots) {
    const char* section = lamp_switch(entry.id);
    const bool lit = active && (section == nullptr || processor_.parameter_value(section) > 0.5f);
    entry.key->setToggleState(lit, juce::dontSendNotification);
  }

  if (processor_.current_preset < factory_preset_count) {
    juce::String text;
    if (!processor_.fresh) {
      text = factory_presets[static_cast<std::size_t>(processor_.current_preset)].name;
      if (processor_.differs_from_current_preset()) text += " *";
    }
    // The box is touched only when the text changes, not on every tick. The silent update keeps
    // onChange from applying a preset again.
    if (text != b.shown_preset_text) {
      b.shown_preset_text = text;
      b.preset_box.setText(text, juce::dontSendNotification);
    }
  }

  b.ticks += 1;
  // The fifteenth tick comes about half a second after opening. The flag limits the environment
  // check to once per editor.
  if (b.ticks == 15 && !b.snapshot_taken) {
    b.snapshot_taken = true;
    const juce::String path = juce::SystemStats::getEnvironmentVariable("VEK_SNAPSHOT", {});
    if (path.isNotEmpty()) write_snapshot(juce::File(path));
  }
}

bool VEKEditor::write_snapshot(const juce::File& file) {
  Board& b = *board_;
  file.getParentDirectory().createDirectory();
  std::unique_ptr<juce::FileOutputStream> stream = file.createOutputStream();
  if (stream == nullptr || stream->failedToOpen()) return false;
  // A file output stream opens an existing file at its end, so old contents must be cut away
  // before writing.
  stream->setPosition(0);
  stream->truncate();
  // Lamps need no flag, since they take neither mouse nor focus and so draw no highlight.
  auto set_capturing = [&b](bool on) {
    for (KnobEntry& entry : b.knobs) entry.knob->capturing = on;
    for (KeyEntry& entry : b.keys) entry.key->capturing = on;
  };
  set_capturing(true);
  // The scale factor makes the picture as wide as the layout whatever the window size: 1440 pixels
  // times 2400 / 1440 gives 2400.
  const juce::Image picture =
      createComponentSnapshot(getLocalBounds(), true, b.layout_width / static_cast<float>(getWidth()));
  set_capturing(false);
  juce::PNGImageFormat png;
  const bool written = png.writeImageToStream(picture, *stream);
  // Destroying the stream flushes and closes the file before the caller gets the result.
  stream.reset();
  return written;
}

// Searches knobs, then keys, then lamps, so the first match wins if an id is repeated. The board
// keeps ownership, so the pointer is valid only while the editor lives.
juce::Component* VEKEditor::control(const juce::String& id) const {
  for (const KnobEntry& entry : board_->knobs)
    if (entry.id == id) return entry.knob.get();
  for (const KeyEntry& entry : board_->keys)
    if (entry.id == id) return entry.key.get();
  for (const KeyEntry& entry : board_->pilots)
    if (entry.id == id) return entry.key.get();
  if (id == "preset") return &board_->preset_box;
  return nullptr;
}

juce::String VEKEditor::preset_text() const { return board_->preset_box.getText(); }

// Any index other than 0 reads the second meter. The value is the decayed linear level.
float VEKEditor::meter_level(int index) const { return board_->meter_levels[index == 0 ? 0 : 1]; }

}  // namespace vek
