/*
 * Paints one clip in a track lane: body, name strip, waveform or notes, with level, fades, badges
 * and re-time points over them. draw_clip calls paint_clip once for the normal look and, for a
 * selected clip, adds a tint, repainting the clip beneath it first when the vivid look is on.
 * paint_clip swaps in the trimmed preview while a trim runs, derives geometry, colours and fades
 * from it once, and hands these to the painters that follow, so they agree on the same edges.
 * selection_edge stands apart and picks the colour for the edge of the time selection.
 */
#include "davud/ui/edit_window/clips.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/engine/edit/trim.h"
#include "davud/kit/imgui/drawing.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/clip_badges.h"
#include "davud/ui/edit_window/clip_fades.h"
#include "davud/ui/edit_window/retime_marks.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::clips {

using davud_model::clip::Clip;

namespace {

ImVec2 clip_point(float x, float y) { return {x, y}; }

bool contains(const std::vector<davud_model::ClipId>& ids, davud_model::ClipId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Truncates, so lightened and darkened add 0.5 beforehand to round. The negated test also sends
// NaN to 0, which must not reach the cast.
std::uint8_t byte(float v) {
  if (!(v > 0.0F)) return 0;
  if (v >= 255.0F) return 255;
  return static_cast<std::uint8_t>(v);
}

// Draws with the painter clipped to `rect` within its present clip.
template <class Body>
void clipped_to(ImDrawList& painter, const layout::Rect& rect, Body&& body) {
  // PushClipRect with false replaces the current clip instead of narrowing it. Intersecting by
  // hand first is what keeps nested calls inside an outer clip, as when draw_clip repaints a whole
  // clip within one selected part.
  const ImVec2 lo = davud_kit::imgui::greatest(clip_point(rect.left, rect.top), painter.GetClipRectMin());
  const ImVec2 hi = davud_kit::imgui::least(clip_point(rect.right, rect.bottom), painter.GetClipRectMax());
  if (hi.x <= lo.x || hi.y <= lo.y) return;
  painter.PushClipRect(lo, hi, false);
  body();
  painter.PopClipRect();
}

// Rectangles that do not meet give a result whose right or bottom lies before its left or top.
// Callers have to expect that; clipped_to draws nothing for it.
layout::Rect intersect(const layout::Rect& a, const layout::Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

waveform::WaveView wave_view(const ClipPaint& context, ImDrawList& painter) {
  return {&painter, context.session, context.timeline, context.pixels_per_point};
}

bool same_fades(const Clip& clip, const FadePair& fades) {
  return clip.fade_in == fades.first && clip.fade_out == fades.second;
}

// The clip with the previewed fades when they differ from its own.
Clip with_fades(const Clip& clip, const FadePair& fades) {
  if (same_fades(clip, fades)) return clip;
  Clip copy = clip;
  copy.fade_in = fades.first;
  copy.fade_out = fades.second;
  return copy;
}

// While automation is shown, a running fade gesture is ignored and the clip keeps its stored
// fades.
std::optional<FadeGesture> gesture_for(const ClipPaint& context, bool automation_shown) {
  return automation_shown ? std::nullopt : context.fade_gesture;
}

}  // namespace

widgets::Rgba rgba_of(theme::Colour c) { return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)}; }

// Moves each channel, alpha included, the fraction k of its way to 255. With k at 0.22, a channel
// of 100 becomes 100 + 34.1 + 0.5, cut to 134.
widgets::Rgba lightened(widgets::Rgba c, float k) {
  const auto up = [k](std::uint8_t v) {
    return byte(static_cast<float>(v) + (255.0F - static_cast<float>(v)) * k + 0.5F);
  };
  return {up(c.r), up(c.g), up(c.b), up(c.a)};
}

// alpha_lift makes up for what the scaling takes from alpha. The calls below pass 255 * (1 - k),
// that is 30.6 for 0.88 and 45.9 for 0.82, so an opaque colour stays opaque while a translucent
// one becomes slightly denser.
widgets::Rgba darkened(widgets::Rgba c, float k, float alpha_lift) {
  const auto down = [k](std::uint8_t v) { return byte(static_cast<float>(v) * k + 0.5F); };
  return {down(c.r), down(c.g), down(c.b),
          byte(static_cast<float>(c.a) * k + alpha_lift + 0.5F)};
}

// Weighted brightness from 0 to 255. The weights add up to 1, so a pure grey returns its own
// level.
float luma(widgets::Rgba c) {
  return 0.299F * static_cast<float>(c.r) + 0.587F * static_cast<float>(c.g) + 0.114F * static_cast<float>(c.b);
}

float x_at(const ClipPaint& context, std::int64_t position) noexcept {
  return rulers::x_of(context.session->edit.zoom, context.timeline.left, position);
}

// A height of 0 does two jobs: the content then reaches up to the top of the body, and paint_clip
// leaves out the name strip. Lanes under 40 pixels get it whatever the flag says.
float clip_name_height(const davud_model::session::Session& session, const layout::Rect& lane) {
  return lane.height() >= 40.0F && session.edit.flag("view.clip.name") ? 13.0F : 0.0F;
}

// The grabbed clip is trimmed to the pointer. The other clips of the drag follow the edge the
// grabbed one reached, not the pointer: if it stops at 1000 while the pointer is at 900, they are
// trimmed to 1000 as well. alt leaves them alone, and a trim without a result shows the clip
// unchanged.
Clip previewed_clip(const ClipPaint& context, const Clip& clip, bool automation_shown) {
  if (automation_shown || !context.trim) return clip;
  const TrimPreview& trim = *context.trim;
  const bool ripple = context.session->edit.edit_mode == davud_model::session::EditMode::Ripple;
  // Passes just the edge being dragged; the other edge goes in as nullopt.
  const auto trim_to = [&](davud_model::ClipId id, std::int64_t p) {
    return trim.start_edge ? davud_engine::edit::trimmed(*context.session, id, p, std::nullopt, ripple)
                           : davud_engine::edit::trimmed(*context.session, id, std::nullopt, p, ripple);
  };
  if (clip.id == trim.grabbed) return trim_to(clip.id, trim.pointer).value_or(clip);
  if (context.alt || !contains(trim.others, clip.id)) return clip;
  const auto grabbed = trim_to(trim.grabbed, trim.pointer);
  if (!grabbed) return clip;
  const std::int64_t edge = trim.start_edge ? grabbed->start : grabbed->end();
  return trim_to(clip.id, edge).value_or(clip);
}

ClipGeometry clip_geometry(const ClipPaint& context, const Clip& clip) {
  ClipGeometry g;
  const float left = x_at(context, clip.start);
  // At least one pixel wide, so a very short clip still shows when zoomed far out.
  const float right = std::max(x_at(context, clip.end()), left + 1.0F);
  // In a lane from 0 to 60 with the name shown, the body runs from 1 to 59 and the content from 14
  // to 59. Only visible is cut to the lane. body and content keep their off-screen parts, so what
  // is laid out in them does not change shape while scrolling.
  g.body = {left, context.lane.top + 1.0F, right, context.lane.bottom - 1.0F};
  g.name_height = clip_name_height(*context.session, context.lane);
  g.content = {g.body.left, g.body.top + g.name_height, g.body.right, g.body.bottom};
  g.visible = intersect(g.content, context.lane);
  return g;
}

ClipLook clip_look(const davud_model::session::Session& session, const davud_model::track::Track& track,
                   const Clip& clip, bool automation_shown) {
  ClipLook look;
  look.base = clip.color.value_or(track.color);
  const theme::TrackColour base{look.base[0], look.base[1], look.base[2]};
  const theme::ClipColors colours = theme::clip_colors(base);
  look.fill = rgba_of(colours.body);
  look.edge = rgba_of(colours.accent);
  look.wave_ink = rgba_of(colours.wave);
  // This has to come before the transparency step, which scales whatever fill is set by then: a
  // muted clip in transparent view takes both 0.45 and 0.55. The edge keeps its accent colour, and
  // the name strip turns grey only for muted clips, not for shown automation.
  if (automation_shown || clip.muted) {
    look.fill = widgets::times(rgba_of(theme::clip_body_out(base)), 0.45F);
    look.wave_ink = widgets::opaque(70, 70, 70);
  }
  if (session.edit.flag("view.clip.transparency")) look.fill = widgets::times(look.fill, 0.55F);
  look.name_base = clip.muted ? widgets::opaque(70, 70, 70) : look.edge;
  return look;
}

// Clips that merely touch do not overlap: a predecessor ending at 1000 before a clip starting at
// 1000 gives nullptr. The content and fade painters take null to mean that there is no crossfade
// to draw.
const Clip* overlapping_predecessor(const davud_model::track::Track& track, const Clip& clip) {
  const Neighbours near = neighbours(track, clip);
  if (near.predecessor == nullptr || near.predecessor->end() <= clip.start) return nullptr;
  return near.predecessor;
}

std::vector<NoteMark> note_marks(const ClipPaint& context, const Clip& clip, const ClipGeometry& geometry,
                                 widgets::Rgba wave_ink) {
  std::vector<NoteMark> marks;
  const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
  if (midi == nullptr) return marks;
  const auto& notes = midi->sequence->notes;
  int lo = 48;
  int span = 24;
  if (!notes.empty()) {
    int lowest = 255;
    int highest = 0;
    for (const auto& n : notes) {
      lowest = std::min<int>(lowest, n.pitch);
      highest = std::max<int>(highest, n.pitch);
    }
    // Leaves two pitches of room on either side, held within 0 to 255. Notes from 60 to 64 give lo
    // 58 and span 8. span must stay at 1 or more because it is a divisor below.
    lo = std::max(lowest - 2, 0);
    span = std::max(std::min(highest + 2, 255) - lo, 1);
  }
  const auto& session = *context.session;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t start_ticks = session.tempo.samples_to_ticks(clip.start, rate);
  const layout::Rect& c = geometry.content;
  const layout::Rect& v = geometry.visible;
  // Half the height of a mark. The full height is held between 1.5 and 6 pixels, so marks of
  // neighbouring pitches may overlap in a wide range and stand apart in a narrow one.
  const float hh = std::clamp((c.height() - 6.0F) / static_cast<float>(span), 1.5F, 6.0F) / 2.0F;
  for (const auto& n : notes) {
    // Notes are stored in ticks from the clip's start, while the clip itself is placed in samples.
    // The sum is made in ticks and converted as an absolute position, so placement follows
    // session.tempo rather than a fixed ratio.
    const std::int64_t on = davud_time::sat_add(start_ticks, n.start);
    const std::int64_t s0 = session.tempo.tick_to_samples(on, rate);
    const std::int64_t s1 =
        std::min(session.tempo.tick_to_samples(davud_time::sat_add(on, n.length), rate), clip.end());
    const float xa = x_at(context, s0);
    // Very short notes still get two pixels, so they do not vanish when zoomed out.
    const float xb = std::max(x_at(context, s1), xa + 2.0F);
    if (xb < v.left || xa > v.right) continue;
    const int q = std::max(static_cast<int>(n.pitch) - lo, 0);
    // Three pixels stay free at the top and bottom. With lo 58, span 8 and content 54 high, pitch
    // 60 has q = 2 and is centred 3 + 2/8 * 48 = 15 pixels above the bottom.
    const float y = c.bottom - 3.0F - static_cast<float>(q) / static_cast<float>(span) * (c.height() - 6.0F);
    // Higher velocity gives a stronger colour. In the light theme the cap of 235 keeps 20 +
    // velocity within a byte. Otherwise velocity 0 gives a factor of 0.5 and velocity 127 gives
    // 1.0.
    const widgets::Rgba colour = theme::LIGHT_THEME
                                     ? widgets::opaque(20, static_cast<std::uint8_t>(20 + std::min<int>(n.velocity, 235)), 40)
                                     : widgets::times(wave_ink, 0.5F + static_cast<float>(n.velocity) / 254.0F);
    marks.push_back({{xa, y - hh, xb, y + hh}, colour});
  }
  return marks;
}

namespace {

void name_strip(const ClipPaint& context, const Clip& c, const layout::Rect& r, const ClipLook& look) {
  ImDrawList& painter = *context.painter;
  widgets::Mesh mesh;
  const widgets::Rgba top = lightened(look.name_base, 0.22F);
  const widgets::Rgba bottom = darkened(look.name_base, 0.88F, 30.6F);
  widgets::quad(mesh, widgets::Rect{r.left + 1.0F, r.top + 1.0F, r.right - 1.0F, r.top + 13.0F}, top, top, bottom,
                bottom);
  widgets::add_mesh(painter, mesh);
  painter.AddLine(clip_point(r.left + 3.0F, r.top + 1.5F), clip_point(r.right - 3.0F, r.top + 1.5F),
                  widgets::packed({60, 60, 60, 60}), 1.0F);
  const layout::Rect strip = intersect({r.left + 1.0F, r.top + 1.0F, r.right - 1.0F, r.top + 13.0F}, context.lane);
  if (!(strip.width() > 6.0F)) return;
  clipped_to(painter, strip, [&] {
    // The text starts at the lane's left edge once the clip's own start has scrolled past it, so
    // the name of a long clip stays in view.
    widgets::draw_text(painter, widgets::Family::Bold, 10.5F, std::max(r.left + 1.0F, context.lane.left) + 4.0F,
                       r.top + 7.0F, widgets::Anchor::LeftCenter, widgets::opaque(12, 12, 12), c.name);
  });
}

void waveform_content(const ClipPaint& context, const Clip& c, const ClipGeometry& g, const ClipLook& look,
                      const FadePair& fades, const Clip* predecessor, bool automation_shown,
                      const davud_model::source::SourceAudio& audio) {
  ImDrawList& painter = *context.painter;
  const auto& session = *context.session;
  const auto& track = *context.track;
  std::optional<Clip> refaded;
  if (!same_fades(c, fades)) refaded = with_fades(c, fades);
  const Clip& shown = refaded ? *refaded : c;
  // Marks where the clip's own waveform takes over. It moves to the end of the overlap only when a
  // mix is available; without one, the whole visible width is drawn from the clip's own audio.
  float from = g.visible.left;
  if (!automation_shown && predecessor != nullptr) {
    Clip outgoing = *predecessor;
    // Both clips go into the mix with their previewed fades, so the drawn overlap follows a fade
    // drag.
    outgoing.fade_out = clip_preview_fades(*predecessor, context.fade_gesture).second;
    crossmix::MixCache& cache = context.mixes != nullptr ? *context.mixes : crossmix::shared_cache();
    if (const auto mix = crossmix::mixed(session, track, outgoing, shown, cache)) {
      const std::int64_t s0 = shown.start;
      const std::int64_t s1 = std::min(outgoing.end(), shown.end());
      const float xs = x_at(context, s0);
      const float xe = x_at(context, s1);
      const float lo = std::max(xs, g.visible.left);
      const float hi = std::min(xe, g.visible.right);
      if (hi > lo) {
        // The mix is drawn through a temporary clip covering just the overlap. Its fades have zero
        // length because the faded clips were already given to the mix, and a second fade would
        // shrink the waveform again. The length is kept at 1 or more.
        Clip plain = Clip::audio(c.id, "", davud_model::SourceId{0}, 0, s0, std::max<std::int64_t>(s1 - s0, 1));
        plain.fade_in = {};
        plain.fade_out = {};
        plain.fade_in.len = 0;
        plain.fade_out.len = 0;
        clipped_to(painter, {lo, g.visible.top, hi, g.visible.bottom}, [&] {
          waveform::draw(wave_view(context, painter), plain, *mix, track.channels(), g.content, look.wave_ink);
        });
      }
      // With the overlap ending at x 300 and 100 to 800 visible, the clip's own waveform is drawn
      // from 300 to 800. The clamp covers overlaps that end outside the view.
      from = std::clamp(xe, g.visible.left, g.visible.right);
    }
  }
  if (g.visible.right > from) {
    clipped_to(painter, {from, g.visible.top, g.visible.right, g.visible.bottom}, [&] {
      const double offset = static_cast<double>(davud_model::clip::source_offset(shown.content));
      waveform::draw_span(wave_view(context, painter), shown, audio, track.channels(), g.content, look.wave_ink,
                          waveform::SpanMap{static_cast<double>(shown.start), offset, 1.0});
    });
  }
  // Lines separate the channels that both track and audio have: two give one line at half height,
  // and a single channel gives none.
  const std::size_t k = std::min<std::size_t>(track.channels(), audio.channel_count());
  for (std::size_t i = 1; k >= 2 && i < k; ++i) {
    const float y = g.content.top + static_cast<float>(i) * g.content.height() / static_cast<float>(k);
    painter.AddLine(clip_point(g.visible.left, y), clip_point(g.visible.right, y), widgets::packed(widgets::times(look.fill, 0.7F)),
                    1.0F);
  }
}

// Adds the predecessor's own waveform over the overlap, in weaker ink and on top of the content
// drawn before it. Nothing appears without the flag, for a predecessor that has no audio source,
// or when its audio is not in the pool.
void overlapped_crossfade(const ClipPaint& context, const ClipGeometry& g, const Clip* predecessor,
                          bool automation_shown) {
  const auto& session = *context.session;
  if (predecessor == nullptr || !session.edit.flag("waveform.overlapped_crossfades")) return;
  const auto source = predecessor->audio_source();
  if (!source) return;
  const auto audio = session.pool.get(*source);
  if (!audio) return;
  // Ends at the predecessor's end or this clip's right edge, whichever comes first, so a
  // predecessor that outlasts the clip does not spill past it.
  const layout::Rect area{std::max(g.body.left, g.visible.left), std::max(g.content.top, g.visible.top),
                          std::min({x_at(context, predecessor->end()), g.body.right, g.visible.right}),
                          std::min(g.content.bottom, g.visible.bottom)};
  const davud_model::Rgb base = predecessor->color.value_or(context.track->color);
  const widgets::Rgba colour =
      predecessor->muted || automation_shown
          ? widgets::opaque(70, 70, 70)
          : widgets::times(rgba_of(theme::clip_colors({base[0], base[1], base[2]}).wave), 0.6F);
  ImDrawList& painter = *context.painter;
  clipped_to(painter, area, [&] {
    const double offset = static_cast<double>(davud_model::clip::source_offset(predecessor->content));
    waveform::draw_span(wave_view(context, painter), *predecessor, *audio, context.track->channels(), g.content,
                        colour, waveform::SpanMap{static_cast<double>(predecessor->start), offset, 1.0});
  });
}

// A re-time drag's preview in place of the waveform, inside the visible content.
bool clipped_held(const ClipPaint& context, const Clip& c, const ClipGeometry& g, const ClipLook& look,
                  const davud_model::source::SourceAudio& audio) {
  // A false result tells paint_clip to draw the ordinary waveform. That happens without a re-time
  // drag on this clip, when draw_held reports false, and when no content is visible, since the
  // lambda that sets drawn then never runs.
  if (context.retime == nullptr || context.retime->drag == nullptr || context.retime->drag->clip != c.id) return false;
  bool drawn = false;
  clipped_to(*context.painter, g.visible, [&] { drawn = retime::draw_held(context, c, audio, g.content, look.wave_ink); });
  return drawn;
}

}  // namespace

// Returns the body that was painted, which draw_clip needs to place its tint. During a trim this
// is the previewed body, not the stored one.
layout::Rect paint_clip(const ClipPaint& context, const Clip& clip, bool automation_shown) {
  ImDrawList& painter = *context.painter;
  const auto& session = *context.session;
  const auto& track = *context.track;
  // A copy only while a trim changes the clip; every frame paints many clips.
  std::optional<Clip> trimmed;
  if (!automation_shown && context.trim) trimmed = previewed_clip(context, clip, automation_shown);
  const Clip& c = trimmed ? *trimmed : clip;
  const ClipGeometry g = clip_geometry(context, c);
  const layout::Rect& r = g.body;
  const bool selected = contains(session.edit.selected_clips, c.id);
  const ClipLook look = clip_look(session, track, c, automation_shown);

  // The shadow reaches 1.5 pixels below the body and has to be drawn first, since the body then
  // covers all but that lower rim.
  if (r.width() > 6.0F) {
    painter.AddRectFilled(clip_point(r.left, r.top + 1.5F), clip_point(r.right, r.bottom + 1.5F), widgets::packed({0, 0, 0, 80}),
                          5.0F);
  }
  // Filled to the edges and then covered by a gradient one pixel smaller on each side, which
  // leaves a dark border around the clip.
  painter.AddRectFilled(clip_point(r.left, r.top), clip_point(r.right, r.bottom), widgets::packed(widgets::opaque(6, 7, 9)), 4.0F);
  widgets::rounded_vgradient(painter, widgets::Rect{r.left + 1.0F, r.top + 1.0F, r.right - 1.0F, r.bottom - 1.0F},
                             3.0F, lightened(look.fill, 0.1F), darkened(look.fill, 0.82F, 45.9F));
  if (selected) {
    painter.AddRect(clip_point(r.left + 0.5F, r.top + 0.5F), clip_point(r.right - 0.5F, r.bottom - 0.5F),
                    widgets::packed(widgets::themed(widgets::opaque(24, 110, 224), widgets::opaque(70, 160, 255))),
                    4.0F, 1.0F);
  }
  if (g.name_height > 0.0F) name_strip(context, c, r, look);

  // Worked out once from the trimmed clip, so the waveform and the fade curves show the same
  // preview.
  const FadePair fades = clip_preview_fades(c, gesture_for(context, automation_shown));
  const Clip* predecessor = overlapping_predecessor(track, clip);
  const bool blocks = track.view == "blocks";
  // The blocks view leaves out waveforms and notes, but level, fades and badges are still drawn.
  if (!blocks) {
    if (const auto source = c.audio_source()) {
      const auto audio = session.pool.get(*source);
      if (!audio) {
        widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, (g.content.left + g.content.right) / 2.0F,
                           (g.content.top + g.content.bottom) / 2.0F, widgets::Anchor::Center,
                           widgets::opaque(220, 120, 120), i18n::tr("media offline"));
      } else if (g.visible.width() > 0.0F && g.visible.height() > 2.0F) {
        const bool held = !automation_shown && clipped_held(context, c, g, look, *audio);
        if (!held) waveform_content(context, c, g, look, fades, predecessor, automation_shown, *audio);
      }
    } else if (std::holds_alternative<davud_model::clip::MidiContent>(c.content)) {
      const auto marks = note_marks(context, c, g, look.wave_ink);
      clipped_to(painter, g.visible, [&] {
        for (const NoteMark& m : marks) {
          painter.AddRectFilled(clip_point(m.rect.left, m.rect.top), clip_point(m.rect.right, m.rect.bottom), widgets::packed(m.colour),
                                1.0F);
        }
      });
    }
    overlapped_crossfade(context, g, predecessor, automation_shown);
  }
  draw_level(context, c, g, look, automation_shown);
  draw_fades(context, c, g, look, fades, predecessor, automation_shown);
  draw_badges(context, c, g, look);
  if (!automation_shown) {
    retime::draw_points(context, c, g.body, intersect(g.body, context.lane), look.fill);
  }
  return r;
}

void draw_clip(const ClipPaint& context, const Clip& clip, bool automation_shown) {
  const layout::Rect r = paint_clip(context, clip, automation_shown);
  const auto& session = *context.session;
  if (!contains(session.edit.selected_clips, clip.id)) return;
  const layout::Rect v = intersect(r, context.lane);
  if (!(v.width() > 0.0F)) return;
  std::vector<layout::Rect> parts;
  const auto& selection = session.edit.selection;
  const bool track_selected = std::find(session.edit.selected_tracks.begin(), session.edit.selected_tracks.end(),
                                        context.track->id) != session.edit.selected_tracks.end();
  // While a time selection is dragged across a selected track, only the parts of the clip outside
  // it are tinted. With 100 to 500 visible and a selection from 200 to 300, those are 100 to 200
  // and 300 to 500. A selection that covers the visible clip leaves no part to tint.
  if (track_selected && !selection.empty() && context.selection_drag) {
    const float xs = x_at(context, selection.start);
    const float xe = x_at(context, selection.end);
    if (xs > v.left) parts.push_back({v.left, v.top, std::min(xs, v.right), v.bottom});
    if (v.right > xe) parts.push_back({std::max(xe, v.left), v.top, v.right, v.bottom});
  } else {
    parts.push_back(v);
  }
  ImDrawList& painter = *context.painter;
  const widgets::Rgba tint = widgets::themed({0, 40, 104, 84}, {18, 58, 118, 46});
  for (const layout::Rect& part : parts) {
    if (theme::VIVID_LOOK) {
      // VIVID_LOOK is shared with the other painters, and nothing here sets it back by hand. That
      // rests on restore, which therefore has to be constructed before the flag is cleared and to
      // live until the repaint is done.
      const theme::LookHeld restore(theme::VIVID_LOOK);
      theme::VIVID_LOOK = false;
      clipped_to(painter, part, [&] { paint_clip(context, clip, automation_shown); });
    }
    painter.AddRectFilled(clip_point(part.left, part.top), clip_point(part.right, part.bottom),
                          widgets::packed(tint));
  }
}

// The clip colour is used when the time selection matches the outer bounds of the selected clips
// exactly. Clips at 100 to 400 and 600 to 900 match a selection of 100 to 900, gap included, but
// not one of 100 to 800.
widgets::Rgba selection_edge(const davud_model::session::Session& session, const theme::Tokens& tokens) {
  const widgets::Rgba edit_colour = rgba_of(tokens.at(43));
  const widgets::Rgba clip_colour = rgba_of(tokens.at(45));
  const auto& edit = session.edit;
  if (edit.selected_clips.empty() || edit.selection.end <= edit.selection.start || session.tracks.empty()) {
    return edit_colour;
  }
  const auto find = [&](davud_model::ClipId id) -> const Clip* {
    for (const auto& track : session.tracks) {
      for (const auto& clip : track.clips()) {
        if (clip.id == id) return &clip;
      }
    }
    return nullptr;
  };
  std::optional<std::pair<std::int64_t, std::int64_t>> extent;
  for (const auto id : edit.selected_clips) {
    const Clip* clip = find(id);
    // A selected id with no clip behind it leaves the bounds unknown, so the edit colour is used.
    if (clip == nullptr) return edit_colour;
    extent = extent ? std::pair{std::min(extent->first, clip->start), std::max(extent->second, clip->end())}
                    : std::pair{clip->start, clip->end()};
  }
  // extent holds a value here, because selected_clips is not empty and each pass of the loop
  // either fills it or returns.
  return extent->first == edit.selection.start && extent->second == edit.selection.end ? clip_colour : edit_colour;
}

}  // namespace davud_ui::edit_window::clips
