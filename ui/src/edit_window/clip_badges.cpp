/*
 * Draws the marks that sit on top of a clip: its level line, its gain icon and the small badges
 * along its edges. draw_level and draw_badges are the two painting entries; the functions
 * returning an optional decide whether a mark applies and where it goes, and an empty result means
 * it is left out. View flags in session.edit switch most marks on, while size limits drop those
 * that would not fit. The badges at the top right share one row through fixed offsets, so moving
 * one means checking the others.
 */
#include "davud/ui/edit_window/clip_badges.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/kit/imgui/drawing.h"
#include "davud/time/format.h"
#include "davud/time/saturating.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::clips {

using davud_model::clip::Clip;

namespace {

ImVec2 at(float x, float y) { return {x, y}; }

// A mark drawn dark on a vivid, light fill, else in the light grey given.
widgets::Rgba mark_colour(const ClipLook& look, widgets::Rgba dark, widgets::Rgba light) {
  // Outside the vivid look the light colour is used whatever the fill; within it, a luma above 140
  // switches to the dark one.
  return theme::VIVID_LOOK && luma(look.fill) > 140.0F ? dark : light;
}

void text_right(ImDrawList& painter, widgets::Family family, float size, float right, float y, widgets::Rgba colour,
                std::string_view text) {
  // The width is measured first and the text then drawn from the left, so that it ends exactly at
  // right.
  const float width = widgets::text_size(family, size, text).first;
  widgets::draw_text(painter, family, size, right - width, y, widgets::Anchor::LeftCenter, colour, text);
}

std::string repeated(std::string_view glyph, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += glyph;
  return out;
}

}  // namespace

// ---- level line and handle ----

float level_y(const layout::Rect& content, float db) noexcept {
  // Maps -36 to 36 dB onto the content, 3 pixels in from each edge. With bottom 100 and height 78
  // each decibel is one pixel: 0 dB lies at 61, +36 at 25. NaN is drawn as the lowest level.
  const float shown = std::isnan(db) ? -36.0F : std::clamp(db, -36.0F, 36.0F);
  return content.bottom - 3.0F - (shown + 36.0F) / 72.0F * (content.height() - 6.0F);
}

std::optional<std::vector<scroll::Point>> level_line(const ClipPaint& context, const Clip& clip,
                                                     const ClipGeometry& g) {
  const auto& session = *context.session;
  // The line needs both its view flag and more than 12 pixels of content, half of which the
  // margins in level_y would take.
  if (!session.edit.flag("view.clip.level_line") || !(g.content.height() > 12.0F)) return std::nullopt;
  const layout::Rect& r = g.body;
  std::vector<scroll::Point> points;
  if (!clip.gain_env.empty()) {
    // The envelope's first and last values are carried flat to the clip's edges. Each height adds
    // the clip gain, so envelope values of -6 and 0 with a gain of 3 show as -3 and +3. draw_level
    // counts on the first and last entries being these edge points.
    points.push_back({r.left, level_y(g.content, clip.gain_env.front().second + clip.gain_db)});
    for (const auto& [at, db] : clip.gain_env) {
      points.push_back({x_at(context, davud_time::sat_add(clip.start, at)), level_y(g.content, db + clip.gain_db)});
    }
    points.push_back({r.right, level_y(g.content, clip.gain_env.back().second + clip.gain_db)});
    return points;
  }
  // Without an envelope, a gain within 0.01 dB of zero draws no line unless the track's view is
  // the clip level one.
  if (!(std::abs(clip.gain_db) > 0.01F) && context.track->view != "clip_level") return std::nullopt;
  const float y = level_y(g.content, clip.gain_db);
  return std::vector<scroll::Point>{{r.left, y}, {r.right, y}};
}

// Places a 9 by 13 pixel icon at the lower left of the clip's visible part. It is shown only for
// audio clips at least 48 pixels wide on screen in a lane at least 30 high, and only when the flag
// is on or the gain differs from zero.
std::optional<layout::Rect> clip_level_icon(const davud_model::session::Session& session,
                                            const layout::Rect& timeline, const layout::Rect& lane,
                                            const Clip& clip) {
  if (!clip.audio_source()) return std::nullopt;
  const auto& zoom = session.edit.zoom;
  const auto x = [&](std::int64_t p) {
    // The subtraction is done in double and narrowed afterwards, because large sample positions
    // lose precision as float. At 100 samples per pixel, position 96000 with scroll 48000 lands
    // 480 pixels right of the timeline's left. The minimum of 0.01 avoids dividing by zero.
    return timeline.left + static_cast<float>((static_cast<double>(p) - static_cast<double>(zoom.scroll)) /
                                              std::max(zoom.samples_per_px, 0.01));
  };
  // Limited to the lane, so the icon stays in view when the clip starts further left.
  const float left = std::max(x(clip.start), lane.left);
  const float right = std::min(x(clip.end()), lane.right);
  if (!(right - left >= 48.0F)) return std::nullopt;
  if (!session.edit.flag("view.clip.level_info") && !(std::abs(clip.gain_db) > 0.01F)) return std::nullopt;
  if (!(lane.height() >= 30.0F)) return std::nullopt;
  return layout::Rect{left + 4.0F, lane.bottom - 16.0F, left + 13.0F, lane.bottom - 3.0F};
}

std::string gain_text(float db) { return fmt::format("{:+.1f} dB", db); }

void draw_level(const ClipPaint& context, const Clip& clip, const ClipGeometry& g, const ClipLook& look,
                bool automation_shown) {
  ImDrawList& painter = *context.painter;
  if (const auto line = level_line(context, clip, g)) {
    const ImU32 colour = widgets::packed(mark_colour(look, {10, 10, 13, 210}, {170, 170, 170, 170}));
    if (!clip.gain_env.empty()) {
      // Dots mark the envelope's own points; the first and last entries are only the carried edges
      // and get none.
      for (std::size_t i = 1; i + 1 < line->size(); ++i) painter.AddCircleFilled(at((*line)[i].x, (*line)[i].y), 2.5F, colour);
    }
    std::vector<ImVec2> drawn;
    for (const auto& p : *line) drawn.push_back(at(p.x, p.y));
    painter.AddPolyline(drawn.data(), static_cast<int>(drawn.size()), colour, 1.0F);
  }
  // With automation shown, the level line stays but the icon and its gain text are left out.
  if (automation_shown) return;
  const auto icon = clip_level_icon(*context.session, context.timeline, context.lane, clip);
  if (!icon) return;
  const widgets::Rgba colour = mark_colour(look, {11, 11, 15, 240}, {200, 200, 200, 200});
  const float cx = (icon->left + icon->right) / 2.0F;
  const float cy = (icon->top + icon->bottom) / 2.0F;
  const float hw = icon->width() / 2.0F;
  painter.AddLine(at(cx, icon->top), at(cx, icon->bottom), widgets::packed(colour), 1.0F);
  painter.AddRectFilled(at(cx - hw, cy + 0.5F), at(cx + hw, cy + 3.5F), widgets::packed(colour), 1.0F);
  widgets::draw_text(painter, widgets::Family::Proportional, 9.5F, icon->right + 3.0F, cy, widgets::Anchor::LeftCenter,
                     colour, gain_text(clip.gain_db));
}

// ---- badges ----

std::optional<std::string> time_label(const davud_model::session::Session& session, const Clip& clip) {
  const auto& edit = session.edit;
  // The current position takes precedence over the other two flags, which both lead to the
  // source's time stamp below.
  if (edit.flag("view.clip.time.current")) return session.format_position(clip.start, edit.main_counter);
  if (!edit.flag("view.clip.time.original") && !edit.flag("view.clip.time.user")) return std::nullopt;
  const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content);
  if (audio == nullptr) return std::nullopt;
  const auto* source = session.source(audio->source);
  if (source == nullptr) return std::nullopt;
  // The stamp is unsigned, so it is capped before the cast; a huge one would otherwise turn
  // negative.
  const auto stamp = static_cast<std::int64_t>(std::min<std::uint64_t>(source->time_reference, davud_time::kInt64Max));
  // The stamp plus the clip's offset into its source, relative to the session's start: 100000 +
  // 500 - 4500 gives 96000.
  const std::int64_t position =
      davud_time::sat_sub(davud_time::sat_add(std::max<std::int64_t>(stamp, 0), audio->offset), session.timecode_start);
  return davud_time::format::format_position(position, davud_time::format::TimeFormat::Timecode,
                                             session.sample_rate.hz, session.tempo, session.frame_rate, 0, 0);
}

// Keys are ordered, so the first one not below the prefix is the only one that needs testing. The
// dot closing the prefix keeps clip 1 from matching the keys of clip 12.
bool has_effects(const davud_model::session::Session& session, davud_model::ClipId clip) {
  const std::string prefix = fmt::format("clip_fx.{}.", clip.value);
  const auto& values = session.edit.values;
  const auto it = values.lower_bound(prefix);
  return it != values.end() && it->first.starts_with(prefix);
}

// True only while the clip still plays the audio made by its retime map, that audio differs from
// the original, and the map is uneven.
bool re_timed(const Clip& clip) {
  if (!clip.retime) return false;
  const auto& map = *clip.retime;
  return clip.audio_source() == map.audio && map.audio != map.original && !map.is_even();
}

std::optional<StretchBadge> stretch_badge(const davud_model::session::Session& session, const Clip& clip,
                                          const layout::Rect& body, const layout::Rect& lane) {
  double ratio = clip.stretch;
  // A ratio kept in the session's values wins; next comes the retime map, and the clip's own
  // stretch is used when neither applies.
  const auto kept = session.edit.values.find(fmt::format("stretch_mode.{}.ratio", clip.id.value));
  if (kept != session.edit.values.end()) {
    ratio = kept->second;
  } else if (clip.retime && clip.retime->audio == clip.audio_source() && clip.retime->original != clip.retime->audio &&
             clip.retime->to > clip.retime->from) {
    // New length over old: 72000 samples made from 48000 give 1.5, shown as "150.0%". The check
    // that to lies after from keeps the divisor positive.
    ratio = static_cast<double>(clip.retime->len) / static_cast<double>(clip.retime->to - clip.retime->from);
  }
  // An uneven retime can average to a ratio of 1, so it earns a badge of its own below, without a
  // percentage.
  const bool stretched = std::isfinite(ratio) && std::abs(ratio - 1.0) > 1e-6;
  if (!stretched && !re_timed(clip)) return std::nullopt;
  if (!(lane.height() > 16.0F) || !(body.width() > 22.0F)) return std::nullopt;
  StretchBadge badge;
  // A locked clip has its lock centred 10 pixels from the right, so the badge moves further in to
  // leave it room.
  badge.x = clip.edit_locked || clip.time_locked ? body.right - 22.0F : body.right - 9.0F;
  badge.y = body.top + 7.0F;
  if (stretched && body.width() > 90.0F) badge.text = fmt::format("{:.1f}%", ratio * 100.0);
  return badge;
}

// Tints the clip colour for contrast: on a light background each channel drops to 22 percent, on a
// dark one it is mixed mostly with white. A channel of 200 becomes 44 or 240.
widgets::Rgba stretch_ink(const davud_model::Rgb& colour, widgets::Rgba background) {
  theme::TrackColour c{colour[0], colour[1], colour[2]};
  if (theme::VIVID_LOOK) c = theme::vivid(c);
  const bool light_background = luma(background) > 90.0F;
  const auto shade = [&](std::uint8_t v) {
    const float x = light_background ? static_cast<float>(v) * 0.22F : static_cast<float>(v) * 0.28F + 183.6F;
    return static_cast<std::uint8_t>(std::clamp(x + 0.5F, 0.0F, 255.0F));
  };
  return widgets::opaque(shade(c.r), shade(c.g), shade(c.b));
}

// Two nested circles form the shell, a line beneath them the foot, and a short stroke at its left
// end the head. Shapes scale with r, stroke widths do not.
void snail(ImDrawList& painter, float x, float y, float r, widgets::Rgba colour) {
  const ImU32 ink = widgets::packed(colour);
  const float cx = x + 0.6F;
  const float cy = y - 0.4F;
  painter.AddCircle(at(cx, cy), r, ink, 0, 1.3F);
  painter.AddCircle(at(cx + 0.4F, cy + 0.3F), 0.45F * r, ink, 0, 1.1F);
  painter.AddLine(at(cx - 1.5F * r, cy + r), at(cx + 1.2F * r, cy + r), ink, 1.4F);
  painter.AddLine(at(cx - 1.5F * r, cy + r), at(cx - 1.7F * r, cy + 0.1F * r), ink, 1.1F);
}

// Marks are painted in order, so the overlap shadows darken the rating, time and effects marks,
// while the lock and stretch badge stay clear on top.
void draw_badges(const ClipPaint& context, const Clip& c, const ClipGeometry& g, const ClipLook& look) {
  ImDrawList& painter = *context.painter;
  const auto& session = *context.session;
  const auto& edit = session.edit;
  const layout::Rect& r = g.body;
  const widgets::Rgba dark_text = widgets::opaque(16, 16, 16);

  // Stars need the name strip to sit on, and a rating above 5 still draws five.
  if (edit.flag("view.clip.rating") && c.rating > 0 && g.name_height > 0.0F) {
    text_right(painter, widgets::Family::Proportional, 9.0F, r.right - 18.0F, r.top + 7.0F,
                                   dark_text, repeated("\u2605", std::min<int>(c.rating, 5)));
  }
  if (edit.flag("view.clip.snap_point") && c.snap_point > 0) {
    // The tip of the triangle and the thin line both stand on the snap sample, which is stored
    // relative to the clip's start.
    const float xs = x_at(context, davud_time::sat_add(c.start, c.snap_point));
    painter.AddTriangleFilled(at(xs - 4.0F, r.bottom - 1.0F), at(xs + 4.0F, r.bottom - 1.0F), at(xs, r.bottom - 7.0F),
                              widgets::packed(widgets::white));
    painter.AddLine(at(xs, r.top + g.name_height), at(xs, r.bottom), widgets::packed({90, 90, 90, 90}), 1.0F);
  }
  if (const auto label = time_label(session, c); label && r.height() > 30.0F) {
    const ImVec2 lo = davud_kit::imgui::greatest(at(std::max(r.left, context.lane.left), std::max(r.top, context.lane.top)),
                            painter.GetClipRectMin());
    const ImVec2 hi = davud_kit::imgui::least(at(std::min(r.right, context.lane.right), std::min(r.bottom, context.lane.bottom)),
                            painter.GetClipRectMax());
    if (hi.x > lo.x && hi.y > lo.y) {
      // The rectangle already includes the painter's current clip bounds, so it is pushed without
      // intersecting again. An empty one is skipped above.
      painter.PushClipRect(lo, hi, false);
      widgets::draw_text(painter, widgets::Family::Proportional, 9.0F, std::max(r.left, context.lane.left) + 4.0F,
                         r.bottom - 7.0F, widgets::Anchor::LeftCenter, dark_text, *label);
      painter.PopClipRect();
    }
  }
  if (edit.flag("view.clip.effects_status") && has_effects(session, c.id)) {
    text_right(painter, widgets::Family::Bold, 9.0F, r.right - 6.0F, r.bottom - 7.0F,
                                   widgets::opaque(250, 230, 120), i18n::tr("FX"));
  }
  if (edit.flag("view.clip.overlap_shadows")) {
    const auto& clips = context.track->clips();
    auto first = clips.begin();
    auto last = clips.end();
    // When clips are sorted by start, two binary searches narrow the scan to those starting inside
    // this clip. Otherwise the whole list is scanned, and the test in the loop gives the same
    // result.
    if (context.clips_in_order) {
      first = std::upper_bound(clips.begin(), clips.end(), c.start,
                               [](std::int64_t s, const Clip& o) { return s < o.start; });
      last = std::lower_bound(first, clips.end(), c.end(), [](const Clip& o, std::int64_t e) { return o.start < e; });
    }
    for (auto it = first; it != last; ++it) {
      const Clip& o = *it;
      if (o.id == c.id || !(o.start > c.start && o.start < c.end())) continue;
      // Shades from the later clip's start to whichever end comes first: for 0 to 1000 and 600 to
      // 1400 that is 600 to 1000. Clips with equal starts shade nothing.
      painter.AddRectFilled(at(x_at(context, o.start), r.top), at(x_at(context, std::min(o.end(), c.end())), r.bottom),
                            widgets::packed({0, 0, 0, 70}));
    }
  }
  if (c.edit_locked || c.time_locked) {
    const widgets::Rgba ink = theme::VIVID_LOOK && g.name_height > 0.0F ? dark_text : widgets::white;
    widgets::draw_text(painter, widgets::Family::Proportional, 9.0F, r.right - 10.0F, r.top + 7.0F,
                       widgets::Anchor::Center, ink, "\U0001F512");
  }
  if (const auto badge = stretch_badge(session, c, r, context.lane)) {
    // The ink is chosen against what lies behind the badge: the name strip if there is one, else
    // the clip's fill.
    const widgets::Rgba ink = stretch_ink(look.base, g.name_height > 0.0F ? look.name_base : look.fill);
    snail(painter, badge->x, badge->y, 4.2F, ink);
    if (badge->text) {
      text_right(painter, widgets::Family::Bold, 9.0F, badge->x - 9.5F, badge->y, ink, *badge->text);
    }
  }
}

}  // namespace davud_ui::edit_window::clips
