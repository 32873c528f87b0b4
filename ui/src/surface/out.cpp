/*
 * Works out what the surfaces should show and sends what has changed. strip(), lights() and
 * counter_text() describe the state without regard to a protocol; mackie() and hui_unit() turn it
 * into bytes, and answers() does the same for learned bindings. Unit::sent remembers the last
 * bytes queued for an item, so a steady picture costs no traffic. send() runs once per frame: it
 * fills a queue, passes it to the ports, and forgets the cache of a port that refused a message.
 * Its result tells the caller that items are still waiting.
 */
#include "davud/ui/surface/out.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/model/mixer_fader.h"
#include "davud/ui/records/surface/actions.h"
#include "davud/ui/surface/hui.h"
#include "davud/ui/surface/keys.h"
#include "davud/ui/surface/mcu.h"

namespace davud_ui::surface::out {

namespace {

using davud_model::automation::AutomationMode;
using Bytes = std::vector<std::uint8_t>;

std::string signed_db(float db) { return fmt::format("{}{:.1f}", db >= 0 ? "+" : "-", std::fabs(db)); }

// -143.9 sits just above the -144 floor that meter_db uses for silence, so a rounded floor value
// still reads as -inf.
std::string volume_text(float db) { return db <= -143.9f ? std::string("-inf") : signed_db(db); }

float meter_db(float linear) { return linear > 0 ? 20.0f * std::log10(linear) : -144.0f; }

// The volume in dB a strip shows: the stored one under a hand, else as shown.
float volume_db(const Scene& scene, const davud_model::track::Track& track) {
  // Under a hand the stored value is what the user is setting; the shown one may differ from it,
  // as when automation plays.
  if (scene.host.dragging_volume(track.id) || scene.live.holds(track.id, "volume", scene.now)) return track.mixer.volume_db;
  return scene.host.shown(track, "volume", track.mixer.volume_db);
}

// Decodes one UTF-8 code point; a bad byte reads as itself.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  // Plain ASCII, a stray continuation byte and a sequence cut off by the end of the text all take
  // one byte. Advancing by at least one is what ends the loop in fold().
  if (extra == 0 || at + static_cast<std::size_t>(extra) >= text.size()) {
    ++at;
    return byte;
  }
  // Strips the length bits of the first byte, leaving 5, 4 or 3 of them. For C3 89 that is 3, and
  // (3 << 6) | 9 gives 0xC9, É.
  char32_t code = byte & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      // Only the first byte is used up, so the byte that broke the sequence is read again as the
      // start of the next character.
      ++at;
      return byte;
    }
    code = (code << 6) | (next & 0x3F);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return code;
}

std::optional<char> fold_one(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<char>(c);
  // Control characters vanish, whereas an unknown character further on becomes a space and keeps
  // its place.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
  if (c >= 0xC0 && c <= 0xFF) {
    // À..ÿ: the base letter, x where there is none (shown as a space).
    static constexpr std::string_view upper = "AAAAAAxCEEEEIIII" "xNOOOOOxOUUUUxxs";
    static constexpr std::string_view lower = "aaaaaaxceeeeiiii" "xnooooo" "xouuuuxxx";
    // É is 0xC9, so index 9 in the upper table, an E. Both tables need exactly 32 entries for this
    // to hold.
    const std::size_t i = c - 0xC0;
    const char base = i < 32 ? upper[i] : lower[i - 32];
    return base == 'x' ? ' ' : base;
  }
  return ' ';
}

// Folding comes first, so one byte is one cell and the cut can't fall inside a character. The
// result has exactly `width` characters, which the fixed display offsets rely on.
std::string cell(std::string_view text, std::size_t width) {
  std::string folded = fold(text);
  folded.resize(width, ' ');
  return folded;
}

}  // namespace

std::string fold(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    if (auto c = fold_one(next_code_point(utf8, at))) out.push_back(*c);
  }
  return out;
}

// Without a device, or with no track under the strip, the default Strip comes back. Sending that
// one is how an unused strip gets cleared.
Strip strip(const Scene& scene, std::optional<std::size_t> device, std::uint32_t index, bool held) {
  Strip out;
  if (!device) return out;
  const auto id = strip_track(scene.seen(), *device, index);
  const auto* track = id ? scene.track(*id) : nullptr;
  if (track == nullptr) return out;
  out.track = track->id;
  out.name = track->name;
  const Live& live = scene.live;
  // Index 0 stands for the eight normal strips, as control_of treats just strip 8 differently.
  const keys::Control knob = keys::control_of(live, true, 0);
  const keys::Control fader = keys::control_of(live, false, 0);
  if (const auto value = actions::level(scene, knob.key, track->id, knob.slot)) {
    out.knob = *value;
    out.ring = knob.key == "pan" ? 0 : 1;
  }
  if (const auto value = actions::level(scene, fader.key, track->id, fader.slot)) {
    // Levels for pan run from -1 to 1 but a fader from 0 to 1, so the centre, 0, becomes 0.5. The
    // ring takes pan unscaled, as its style 0 expects -1 to 1.
    out.fader = fader.key == "pan" ? (*value + 1.0f) * 0.5f : *value;
  }
  // The text has an order of priority: the volume while the fader is held, then the name of the
  // knob mode, then the value of the knob.
  if (held) {
    out.text = volume_text(volume_db(scene, *track));
  } else if (live.name_value) {
    out.text = live.knob.name();
  } else if (const auto v = actions::level(scene, knob.key, track->id, knob.slot)) {
    if (knob.key == "pan") {
      // Rounded before the test for the centre, so -0.004 shows <C> and not L 0, while -0.5 shows
      // "L 50".
      const long n = std::lround(std::fabs(*v) * 100.0f);
      out.text = n == 0 ? std::string("<C>") : fmt::format("{}{:>3}", *v < 0 ? 'L' : 'R', n);
    } else if (knob.key == "trim") {
      // Trim spans 48 dB around the middle: 0 is -24, 0.5 is 0 and 1 is +24.
      out.text = signed_db(48.0f * *v - 24.0f);
    } else {
      // Reached for sends, and for the volume when flip has moved it to the knob; both use the
      // fader curve.
      const float db = davud_model::mixer::fader_pos_to_db(*v);
      out.text = *v <= 0 || db <= -143.9f ? std::string("-inf") : signed_db(db);
    }
  }
  const auto [left, right] = scene.host.meter(*track);
  out.meter_left = meter_db(left);
  out.meter_right = meter_db(right);
  out.armed = track->mixer.record_arm;
  out.soloed = track->mixer.solo;
  out.muted = actions::is_on(scene, "mute", track->id);
  out.selected = actions::is_on(scene, "select", track->id);
  out.not_read = track->mixer.automation_mode != AutomationMode::Read;
  return out;
}

// Lists keys for both protocols. A key the surface has no light for is dropped later, where
// note_of or place_of finds no place for it.
std::vector<std::pair<Key, Lit>> lights(const Scene& scene) {
  const auto& session = scene.host.session();
  const Live& live = scene.live;
  const bool playing = scene.host.playing();
  bool any_armed = false;
  bool any_solo = false;
  // Goes over the whole session, not just the bank in view, so an armed or soloed track out of
  // sight still lights its key.
  for (const auto& track : session.tracks) {
    any_armed = any_armed || track.mixer.record_arm;
    any_solo = any_solo || track.mixer.solo;
  }
  const auto on = [](bool b) { return b ? Lit::On : Lit::Off; };
  // Stays empty without a selected track, and then the automation lights are off, AutoOff
  // included.
  std::optional<AutomationMode> mode;
  if (const auto selected = selected_track(session)) {
    if (const auto* track = scene.track(*selected)) mode = track->mixer.automation_mode;
  }
  using M = AutomationMode;
  const auto is = [&](std::initializer_list<M> modes) {
    return on(mode && std::find(modes.begin(), modes.end(), *mode) != modes.end());
  };
  std::vector<std::pair<Key, Lit>> out{
      {{KeyKind::Play}, on(playing)},
      {{KeyKind::Stop}, on(!playing)},
      {{KeyKind::Record}, scene.host.recording() ? Lit::On : any_armed ? Lit::Blink : Lit::Off},
      {{KeyKind::Rewind}, on(live.wind && live.wind->direction < 0)},
      {{KeyKind::Forward}, on(live.wind && live.wind->direction > 0)},
      {{KeyKind::Cycle}, on(session.edit.loop_playback)},
      {{KeyKind::Click}, on(session.edit.click)},
      {{KeyKind::Drop}, on(session.edit.punch_recording)},
      {{KeyKind::RudeSolo}, on(any_solo)},
      {{KeyKind::SoloClear}, on(any_solo)},
      {{KeyKind::Markers}, on(live.markers)},
      {{KeyKind::Zoom}, on(live.zoom)},
      {{KeyKind::Scrub}, on(live.scrub)},
      {{KeyKind::Flip}, on(live.flip)},
      {{KeyKind::NameValue}, on(live.name_value)},
      {{KeyKind::AssignPan}, on(live.knob.is == KnobMode::Is::Pan)},
      {{KeyKind::AssignSend}, on(live.knob.is == KnobMode::Is::Send)},
      {{KeyKind::AssignTrack}, on(live.knob.is == KnobMode::Is::InputTrim)},
      {{KeyKind::SmpteLed}, on(live.smpte)},
      {{KeyKind::BeatsLed}, on(!live.smpte)},
      {{KeyKind::GlobalView}, on(scene.host.console_shown())},
      {{KeyKind::AutoRead}, is({M::Read})},
      {{KeyKind::AutoWrite}, is({M::Write})},
      {{KeyKind::AutoTrim}, is({M::Trim})},
      {{KeyKind::AutoTouch}, is({M::Touch, M::TouchLatch})},
      {{KeyKind::AutoLatch}, is({M::Latch, M::TouchLatch})},
      {{KeyKind::AutoOff}, is({M::Off})},
  };
  // The reverse of the view table in keys.cpp. The -1 entries match no view, so of the three keys
  // that lead to view 0 just key 7 lights.
  static constexpr std::array<int, 8> view_of_button{1, -1, 2, 3, 4, 5, -1, 0};
  for (std::uint32_t n = 0; n < 8; ++n) out.push_back({{KeyKind::View, n}, on(view_of_button[n] == live.bank.view)});
  for (std::uint32_t n = 0; n < 5; ++n) {
    out.push_back({{KeyKind::SendSlot, n}, on(live.knob.is == KnobMode::Is::Send && live.knob.send == n)});
  }
  return out;
}

CounterText counter_text(const Scene& scene) {
  const auto& session = scene.host.session();
  std::int64_t p = scene.host.playing() ? scene.host.play_position() : session.edit.selection.start;
  p = std::max<std::int64_t>(p, 0);
  std::string text;
  if (scene.live.smpte) {
    const std::uint64_t rate = std::max<std::uint32_t>(session.sample_rate.hz, 1);
    // Multiplying by 1000 could overflow for a huge position, so that case is pinned to the
    // largest value instead.
    const auto scaled = static_cast<std::uint64_t>(p) > static_cast<std::uint64_t>(INT64_MAX) / 1000
                            ? static_cast<std::uint64_t>(INT64_MAX)
                            : static_cast<std::uint64_t>(p) * 1000;
    const std::uint64_t ms = scaled / rate;
    // Hours, minutes, seconds and milliseconds in ten characters. 2904000 samples at 48 kHz are
    // 60500 ms, which gives "  00100500".
    text = fmt::format("{:>3}{:02}{:02}{:03}", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
  } else {
    const std::int64_t tick = session.tempo.samples_to_ticks(p, session.sample_rate.hz);
    const auto place = session.tempo.bar_beat_at_tick(tick);
    // The clamps keep bar and beat within their columns, so the text stays at ten characters. A
    // tick of 500 within the beat shows as part 3 (500 / 240 + 1) and remainder 020.
    text = fmt::format("{:>3}{:>2}{:>2}{:03}", std::clamp<std::int64_t>(place.bar, 0, 999),
                       std::clamp<std::int64_t>(place.beat, 0, 99), place.tick / 240 + 1,
                       std::max<std::int64_t>(place.tick % 240, 0));
  }
  CounterText out;
  out.chars.fill(' ');
  for (std::size_t k = 0; k < 10 && k < text.size(); ++k) out.chars[k] = text[text.size() - 1 - k];
  out.dots[2] = out.dots[4] = out.dots[6] = true;
  return out;
}

namespace {

// At most this many changed items go to one surface in one frame; the rest
// stay unsent and go in the next frames. A whole refresh at once (a few
// hundred messages) overruns what a MIDI port passes in one period, and what
// is lost there the cache would never send again.
constexpr std::size_t items_per_frame = 16;

struct Queue {
  std::vector<std::pair<std::string, Bytes>> messages;
  std::size_t this_unit = 0;
  // Set when an item had to wait; send() returns it.
  bool left_over = false;
  // Queues a changeable item when its bytes differ from those last queued.
  void changed(Unit& unit, const std::string& port, std::uint32_t slot, Bytes bytes) {
    const auto it = unit.sent.find(slot);
    // Tested before the limit, so unchanged items use none of the frame's share. An item turned
    // away isn't written to the cache, so it still counts as changed in the next frame.
    if (it != unit.sent.end() && it->second == bytes) return;
    if (this_unit == items_per_frame) {
      left_over = true;
      return;
    }
    ++this_unit;
    // The cache is written on queueing, before the port has taken the bytes; send() clears it
    // again if the port refuses.
    unit.sent[slot] = bytes;
    messages.emplace_back(port, std::move(bytes));
  }
};

// A held fader gets no position, which would drive its motor against the hand. The 0.3 s after the
// last move also cover a surface that reports no touch.
bool fader_held(const Unit& unit, std::size_t strip, double now) {
  return unit.touched[strip] || now - unit.moved_at[strip] < 0.3;
}

void meter(Scene& scene, Unit& unit, std::uint32_t s, const Strip& strip, bool hui,
           std::vector<Bytes>& direct) {
  // A stopped transport, meters turned off or an empty strip lead to step 0, so a lit meter gets
  // one last message that takes it down.
  const bool active = scene.host.playing() && scene.prefs.meters && strip.track;
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  if (active) {
    left = mcu::meter_step(strip.meter_left);
    right = mcu::meter_step(strip.meter_right);
  }
  const std::uint8_t step = std::max(left, right);
  const std::uint32_t slot = 0x700 + s;
  const auto it = unit.sent.find(slot);
  if (it != unit.sent.end() && it->second == Bytes{step}) {
    // An unchanged step 0 isn't sent again, while an unchanged higher step is repeated once more
    // than 0.25 s have passed.
    if (step == 0 || scene.now - unit.meter_at[s] <= 0.25) return;
  }
  unit.sent[slot] = Bytes{step};
  unit.meter_at[s] = scene.now;
  // Goes to the direct list and not through Queue::changed, so meters take nothing from the
  // per-frame limit.
  direct.push_back(hui ? hui::meter(s, left, right) : mcu::meter(s, step));
}

void mackie(Scene& scene, std::size_t index, Unit& unit, Queue& queue) {
  const Device& device = scene.prefs.devices[index];
  const std::string& port = device.output;
  const std::uint8_t model = device.kind == Kind::Extender ? mcu::model_extender : mcu::model_main;
  // A focus device uses strip 0 alone. The loop still visits all eight, and the others are passed
  // no device, so they are blanked and don't keep old content.
  const std::uint32_t in_use = device.focus ? 1 : 8;
  std::vector<Bytes> direct;
  for (std::uint32_t s = 0; s < 8; ++s) {
    const bool held = s < in_use && fader_held(unit, s, scene.now);
    const Strip st = strip(scene, s < in_use ? std::optional<std::size_t>(index) : std::nullopt, s, held);
    // Slots are the cache keys, and their ranges must not overlap: faders from 0, lights at 0x100
    // plus the note, rings at 0x200, text at 0x300 and 0x308, digits at 0x400. Two items sharing a
    // slot would overwrite each other in the cache and be sent again in each frame.
    if (!held) queue.changed(unit, port, s, mcu::fader(s, st.fader));
    queue.changed(unit, port, 0x200 + s, mcu::ring(s, st.ring, st.knob));
    // Notes 0 to 31 in rows of eight, the same layout decode() reads for Rec, Solo, Mute and
    // Select.
    const std::array<std::pair<std::uint8_t, bool>, 4> leds{
        {{static_cast<std::uint8_t>(s), st.armed}, {static_cast<std::uint8_t>(8 + s), st.soloed},
         {static_cast<std::uint8_t>(16 + s), st.muted}, {static_cast<std::uint8_t>(24 + s), st.selected}}};
    for (const auto& [note, lit] : leds) {
      queue.changed(unit, port, 0x100 + note, Bytes{0x90, note, static_cast<std::uint8_t>(lit ? 0x7F : 0x00)});
    }
    // Six characters and a space make 7 per strip, so eight strips fill the row of 56. The lower
    // row starts at offset 56.
    queue.changed(unit, port, 0x300 + s, mcu::display(model, 7 * s, cell(st.name, 6) + " "));
    queue.changed(unit, port, 0x308 + s, mcu::display(model, 56 + 7 * s, cell(st.text, 6) + " "));
    meter(scene, unit, s, st, false, direct);
  }
  // The master fader, the transport lights and the counter belong to the main unit; an extender
  // ends with its eight strips.
  if (device.kind == Kind::Mackie) {
    if (!unit.touched[8] && !(scene.now - unit.moved_at[8] < 0.3)) {
      // Without a master track the fader goes to the bottom.
      float position = 0;
      if (const auto master = master_track(scene.host.session())) {
        if (const auto* track = scene.track(*master)) {
          position = davud_model::mixer::fader_db_to_pos(volume_db(scene, *track));
        }
      }
      queue.changed(unit, port, 8, mcu::fader(8, position));
    }
    for (const auto& [key, lit] : lights(scene)) {
      const auto note = mcu::note_of(key);
      if (!note) continue;
      // The velocity carries the state: 0 is off, 0x7F on, and 1 makes the light blink.
      const std::uint8_t velocity = lit == Lit::Off ? 0x00 : lit == Lit::On ? 0x7F : 0x01;
      queue.changed(unit, port, 0x100 + *note, Bytes{0x90, *note, velocity});
    }
    const CounterText counter = counter_text(scene);
    for (std::uint32_t k = 0; k < 10; ++k) {
      queue.changed(unit, port, 0x400 + 9 - k, mcu::digit(9 - k, counter.chars[k], counter.dots[k]));
    }
    // The two characters are read by index, so short_name() has to supply both.
    const std::string pair = scene.live.flip ? std::string("FL") : scene.live.knob.short_name();
    const Bytes both = mcu::assignment(pair[0], pair[1]);
    // The halves have a slot each, so a change of one character sends one message.
    queue.changed(unit, port, 0x410, Bytes(both.begin(), both.begin() + 3));
    queue.changed(unit, port, 0x411, Bytes(both.begin() + 3, both.end()));
  }
  for (auto& bytes : direct) queue.messages.emplace_back(port, std::move(bytes));
}

// Builds the two lines of the main display, 40 characters each, since hui_unit cuts them into
// pieces of 10.
std::vector<std::string> hui_lines(const Scene& scene) {
  const auto count = bank_tracks(scene.host.session(), scene.live.bank.view).size();
  const std::uint64_t first = scene.live.bank.first + 1;
  // With 10 tracks and the bank starting at the ninth, this reads 9-10. An empty view gives 1-1,
  // as the inner max keeps the end from falling below the start.
  const std::uint64_t last = std::min<std::uint64_t>(std::max<std::uint64_t>(count, first), first + 7);
  std::string one = "DAVUD     " + fmt::format("{:<10}{:>20}", fmt::format("{}-{}", first, last), scene.live.knob.name());
  std::string two;
  if (const auto selected = selected_track(scene.host.session())) {
    if (const auto* track = scene.track(*selected)) {
      two = fmt::format("{:<30}{:>10}", track->name, volume_text(volume_db(scene, *track)));
    }
  }
  return {cell(one, 40), cell(two, 40)};
}

void hui_unit(Scene& scene, std::size_t index, Unit& unit, Queue& queue) {
  const Device& device = scene.prefs.devices[index];
  const std::string& port = device.output;
  std::vector<Bytes> direct;
  // A HUI needs this regular ping to consider itself connected. It is sent directly once a second,
  // apart from the cache, which would hold back identical bytes.
  if (scene.now - unit.pinged_at >= 1.0) {
    unit.pinged_at = scene.now;
    direct.push_back(Bytes{0x90, 0x00, 0x00});
  }
  std::vector<Bytes> meters;
  for (std::uint32_t s = 0; s < 8; ++s) {
    const bool held = fader_held(unit, s, scene.now);
    const Strip st = strip(scene, index, s, held);
    if (!held) queue.changed(unit, port, s, hui::fader(s, st.fader));
    queue.changed(unit, port, 0x200 + s, hui::ring(s, st.ring, st.knob));
    const std::array<std::pair<std::uint8_t, bool>, 5> leds{
        {{7, st.armed}, {3, st.soloed}, {2, st.muted}, {1, st.selected}, {4, st.not_read}}};
    for (const auto& [p, lit] : leds) {
      // Selecting the zone and switching the port are two messages in one item, so the limit can't
      // separate them and light a port in the wrong zone. Zones up to 31 stay below 0x600, where
      // the names begin.
      queue.changed(unit, port, 0x500 + 8 * s + p,
                    Bytes{0xB0, 0x0C, static_cast<std::uint8_t>(s), 0xB0, 0x2C,
                          static_cast<std::uint8_t>((lit ? 0x40 : 0x00) + p)});
    }
    queue.changed(unit, port, 0x600 + s, hui::strip_name(s, cell(st.name, 4)));
    meter(scene, unit, s, st, true, meters);
  }
  for (const auto& [key, lit] : lights(scene)) {
    const auto place = hui::place_of(key);
    if (!place) continue;
    queue.changed(unit, port, 0x500 + 8 * place->zone + place->port,
                  Bytes{0xB0, 0x0C, static_cast<std::uint8_t>(place->zone & 0x1F), 0xB0, 0x2C,
                        static_cast<std::uint8_t>((lit == Lit::Off ? 0x00 : 0x40) + (place->port & 7))});
  }
  const auto lines = hui_lines(scene);
  for (std::uint32_t zone = 0; zone < 8; ++zone) {
    const std::string& line = lines[zone / 4];
    // Zones 0 to 3 cover the first line and 4 to 7 the second, 10 characters each: zone 5 takes
    // characters 10 to 19 of line two.
    queue.changed(unit, port, 0x610 + zone, hui::main_display(zone, std::string_view(line).substr((zone % 4) * 10, 10)));
  }
  const CounterText counter = counter_text(scene);
  std::vector<std::pair<std::uint8_t, bool>> digits;
  // Eight digits are sent, from chars 9 down to 2. Items 3, 5 and 7 come from chars 6, 4 and 2,
  // the ones counter_text marks with a dot. Anything but a digit, such as the padding, becomes 0.
  for (int k = 9; k >= 2; --k) {
    const char c = counter.chars[k];
    const auto item = digits.size();
    digits.emplace_back(c >= '0' && c <= '9' ? c - '0' : 0, item == 3 || item == 5 || item == 7);
  }
  queue.changed(unit, port, 0x620, hui::counter(digits));
  for (auto& bytes : direct) queue.messages.emplace_back(port, std::move(bytes));
  for (auto& bytes : meters) queue.messages.emplace_back(port, std::move(bytes));
}

// Sends the state of the bound actions back to learned controllers. This path has its own cache in
// live.answers, keyed by the position of the binding, and isn't subject to the per-frame limit.
void answers(Scene& scene, Queue& queue) {
  const std::vector<std::string> outputs = scene.live.outputs;
  for (std::size_t n = 0; n < scene.prefs.bindings.size(); ++n) {
    const auto& b = scene.prefs.bindings[n];
    const auto port = scene.prefs.answer_for(b.port, outputs);
    if (!port || b.action.starts_with("menu:")) continue;
    const auto row = actions::find(b.action);
    if (!row) continue;
    std::optional<float> value;
    using actions::ActionKind;
    // Actions without a track answer if they have a state: switches, and the four transport
    // presses named here. Other presses leave the value empty and are skipped.
    if (!row->on_track) {
      if (row->kind == ActionKind::Switch ||
          (row->kind == ActionKind::Press &&
           (b.action == "play" || b.action == "stop" || b.action == "record" || b.action == "play_stop"))) {
        value = actions::is_on(scene, b.action, std::nullopt) ? 1.0f : 0.0f;
      }
    } else if (const auto track = target_track(scene.seen(), b.target)) {
      if (row->kind == ActionKind::Level) {
        const auto name = auto_name(b.action, b.slot);
        // A control under a hand gets no answer, so a motor or ring isn't pulled away from the
        // user. Pan has no name in auto_name and is answered regardless.
        if (!(name && scene.live.holds(*track, *name, scene.now))) {
          value = actions::level(scene, b.action, *track, b.slot);
          // Brought from -1..1 to 0..1, the range the other values here have.
          if (value && b.action == "pan") *value = (*value + 1.0f) * 0.5f;
        }
      } else if (row->kind == ActionKind::Switch || b.action == "select") {
        value = actions::is_on(scene, b.action, track) ? 1.0f : 0.0f;
      }
    }
    if (!value) continue;
    auto bytes = b.msg.answer(*value);
    if (!bytes) continue;
    auto& last = scene.live.answers[n];
    if (last == *bytes) continue;
    last = *bytes;
    queue.messages.emplace_back(*port, std::move(*bytes));
  }
}

}  // namespace

bool send(Scene& scene) {
  Queue queue;
  for (std::size_t i = 0; i < scene.prefs.devices.size(); ++i) {
    const Device& device = scene.prefs.devices[i];
    // A device switched off, without an output or without a unit yet is passed over; its cache
    // stays as it was.
    if (!device.on || device.output.empty() || i >= scene.live.units.size()) continue;
    Unit& unit = scene.live.units[i];
    // The limit counts per device, so a busy surface doesn't use up the share of the next one.
    // left_over is shared by the whole frame.
    queue.this_unit = 0;
    if (device.kind == Kind::Hui) {
      hui_unit(scene, i, unit, queue);
    } else {
      mackie(scene, i, unit, queue);
    }
  }
  answers(scene, queue);
  // Items made of several channel messages (HUI faders and lights) go out one
  // message at a time, as MIDI ports carry them.
  std::vector<std::string> refused;
  const auto put = [&](const std::string& port, std::span<const std::uint8_t> bytes) {
    // Sending goes on after a refusal; the port is noted once and dealt with below.
    if (!scene.host.midi_send(port, bytes) && std::find(refused.begin(), refused.end(), port) == refused.end()) {
      refused.push_back(port);
    }
  };
  for (const auto& [port, bytes] : queue.messages) {
    // A SysEx message goes out in one piece. Its closing F7 has the top bit set, so the split
    // below would cut it off.
    if (bytes.empty() || bytes[0] == 0xF0) {
      put(port, bytes);
      continue;
    }
    std::size_t start = 0;
    for (std::size_t i = 1; i <= bytes.size(); ++i) {
      // A byte with the top bit set starts a new message, and the end of the buffer closes the
      // last one. B0 0C 03 B0 2C 47 goes out as B0 0C 03 and then B0 2C 47.
      if (i == bytes.size() || (bytes[i] & 0x80) != 0) {
        put(port, std::span<const std::uint8_t>(bytes).subspan(start, i - start));
        start = i;
      }
    }
  }
  // What a port did not take is not what the surface shows: its devices
  // forget what they were sent, so the next frames send their whole state.
  if (!refused.empty()) {
    for (std::size_t i = 0; i < scene.prefs.devices.size() && i < scene.live.units.size(); ++i) {
      const auto& output = scene.prefs.devices[i].output;
      // Matched by port name, so two devices on the same output are both sent afresh.
      if (std::find(refused.begin(), refused.end(), output) != refused.end()) scene.live.units[i].sent.clear();
    }
    // Clears the answers for all ports, not just the refusing one, so the other bindings are
    // answered once more as well.
    scene.live.answers.clear();
  }
  return queue.left_over;
}

}  // namespace davud_ui::surface::out
