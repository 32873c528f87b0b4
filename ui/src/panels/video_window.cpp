/*
 * Draws the video picture window and the video overview strip, both driven by show() once per
 * frame. For the picture, show() finds the playhead, asks the video pool for the matching frame,
 * fills a View and has face() paint it, either in an ordinary tool window or in an OS window with
 * full-screen controls. face() leaves the picture's pixel size in the host, and the next frame's
 * decode request uses it. The strip returns the position under a held pointer, which show() turns
 * into transport and selection commands. Placement and full-screen state last between frames in
 * the kit's memory. The functions outside the unnamed namespaces, apart from show(), hold the
 * sizing, ratio and state rules, and draw nothing.
 */
#include "davud/ui/panels/video_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/engine/file_access.h"
#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/video_track/lane.h"
#include "davud/ui/video_track/pool.h"
#include "davud/ui/widgets/own_window_class.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"
#include "davud/ui/window.h"

namespace davud_ui::panels::video_window {

namespace {

ImVec2 at(float x, float y) { return {x, y}; }

float snap(float v) { return std::round(v * 32.0F) / 32.0F; }

// Converting a NaN or out-of-range float to an integer is undefined, so those cases are settled
// first: NaN gives 0 and the rest saturate. The upper test uses >= because 2^63 itself doesn't
// fit. Ordinary values are cut toward zero, so -1.7 gives -1.
std::int64_t truncate_sat(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18F) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18F) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// While playing, the player's own position is preferred and the transport's is the fallback when
// there is no player. When stopped, the edit playhead counts.
std::int64_t playhead(const Host& host) {
  const auto& transport = host.core.engine.transport();
  if (transport.playing) return host.core.player ? host.core.player->position() : transport.position;
  return host.core.engine.session().edit.playhead;
}

// Only the texture data pointer is set; ImGui looks up the backend's texture id when it renders.
// The data must therefore stay alive until the draw list has been rendered.
ImTextureRef ref_of(const video_track::Texture& texture) {
  ImTextureRef ref;
  ref._TexData = texture->data();
  return ref;
}

void centred(ImDrawList& painter, float size, float x, float y, widgets::Rgba colour, std::string_view text) {
  widgets::draw_text(painter, widgets::Family::Proportional, size, x, y, widgets::Anchor::Center, colour, text);
}

// The full-screen key in the face's lower right corner, painted while the
// pointer is over the face; true when clicked.
bool full_screen_key(davud_kit::ui::Context& kit, const Box& area, Screen screen, bool pointer_inside) {
  const float right = area.left + area.width;
  const float bottom = area.top + area.height;
  const davud_kit::layout::Rect box{right - 44.0F, bottom - 44.0F, right - 12.0F, bottom - 12.0F};
  const davud_kit::ui::Id id = widgets::region_id("video_full_screen");
  // The key is sensed and announced on every call, even while it isn't painted; pointer_inside
  // decides only whether it is drawn.
  const auto r = widgets::sense(kit, box, id, widgets::Sense::clicks());
  const std::string_view label = screen == Screen::Full ? "Exit Full Screen" : "Full Screen";
  widgets::announce(kit, id, davud_kit::ui::Role::Button, label, box);
  if (r.hovered) widgets::tooltip(r, i18n::tr(label));
  if (pointer_inside) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const std::uint8_t back = r.hovered ? 190 : 130;
    painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom), IM_COL32(0, 0, 0, back), 6.0F);
    const ImU32 ink = r.hovered ? IM_COL32(255, 255, 255, 255) : IM_COL32(200, 200, 200, 200);
    const float cx = box.center_x();
    const float cy = box.center_y();
    for (const float sx : {-1.0F, 1.0F}) {
      for (const float sy : {-1.0F, 1.0F}) {
        // Leaving: corners 3 out, strokes pointing away; entering: corners 7 out, strokes pointing in.
        const float corner = screen == Screen::Full ? 3.0F : 7.0F;
        const float reach = screen == Screen::Full ? 4.0F : -4.0F;
        // With sx = sy = 1, entering puts the corner at centre + 7 and draws both strokes back to
        // + 3; leaving puts it at + 3 and draws them out to + 7.
        const ImVec2 c(cx + sx * corner, cy + sy * corner);
        painter.AddLine(c, at(c.x + sx * reach, c.y), ink, 1.6F);
        painter.AddLine(c, at(c.x, c.y + sy * reach), ink, 1.6F);
      }
    }
  }
  return r.clicked;
}

// The face: picture or message, light-copy label, burn-in or import hint,
// and where the window is an OS window of its own, the full-screen controls.
ScreenAsk face(const Host& host, davud_kit::ui::Context& kit, const View& view, bool& burn_in, Screen screen) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float left = snap(origin.x);
  const float top = snap(origin.y);
  // Both edges are snapped before they are subtracted, so the size matches the snapped corners.
  // The minimum of 64 by 36 keeps picture_box from dividing by a zero height.
  const Box area{left, top, std::max(snap(origin.x + avail.x) - left, 64.0F), std::max(snap(origin.y + avail.y) - top, 36.0F)};
  // The full-screen key lies over the face and takes the pointer from it.
  ImGui::SetNextItemAllowOverlap();
  ImGui::InvisibleButton("##video_face", ImVec2(area.width, area.height));
  const bool double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // Tests the plain rectangle rather than the item's hover state, because the overlapping key
  // takes the hover from the button. Otherwise the key would vanish as soon as the pointer reached
  // it.
  const bool pointer_inside = ImGui::IsMouseHoveringRect(at(area.left, area.top),
                                                         at(area.left + area.width, area.top + area.height));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at(area.left, area.top), at(area.left + area.width, area.top + area.height), IM_COL32(0, 0, 0, 255));
  const Box pic = picture_box(area, view.ratio);
  const float ppp = ImGui::GetIO().DisplayFramebufferScale.x;
  // A framebuffer scale of zero or less is replaced by 1, so the decode size still follows the
  // picture's size.
  const auto [dw, dh] = decode_size(pic, ppp > 0.0F ? ppp : 1.0F);
  // Kept for the next frame: show() requests the decoded picture before the face has been laid
  // out.
  host.picture_px = {dw, dh};
  const float cx = pic.left + pic.width / 2.0F;
  const float cy = pic.top + pic.height / 2.0F;
  const widgets::Rgba grey = widgets::opaque(170, 170, 170);
  // The first case that applies wins: offline track, unavailable movie, current texture, decoding
  // error, then an error from reading the movie's info. With none of them, as when no texture has
  // arrived yet, the area stays black.
  if (!view.online) {
    centred(painter, 12.0F, cx, cy, grey, i18n::tr("Video Track Offline"));
  } else if (view.picture) {
    const auto& p = *view.picture;
    if (!p.available) {
      centred(painter, 12.0F, cx, cy, grey, p.movie);
    } else if (const auto* texture = host.video.current(p.key)) {
      painter.AddImage(ref_of(*texture), at(pic.left, pic.top), at(pic.left + pic.width, pic.top + pic.height));
    } else if (auto error = host.video.current_error(p.key)) {
      centred(painter, 12.0F, cx, cy, grey, *error);
    } else if (const auto* known = host.video.info(p.key); known != nullptr && !known->has_value()) {
      centred(painter, 12.0F, cx, cy, grey, known->error());
    }
  }
  if (view.light_copy) {
    const std::string label = light_copy_label(*view.light_copy);
    const auto [w, h] = widgets::text_size(widgets::Family::Proportional, 10.5F, label);
    const float x = area.left + 10.0F;
    // Anchored to the lower left of the whole area, not of the picture, so it may lie on the black
    // bars.
    const float y = area.top + area.height - 10.0F - h;
    painter.AddRectFilled(at(x - 6, y - 3), at(x + w + 6, y + h + 3), IM_COL32(0, 0, 0, 170), 3.0F);
    widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, x, y, widgets::Anchor::LeftTop,
                       widgets::opaque(210, 210, 210), label);
  }
  // The import hint replaces the burn-in: without any video clip no timecode is painted, even if
  // burn-in is switched on.
  if (view.no_video) {
    centred(painter, 12.0F, area.left + area.width / 2.0F, area.top + area.height / 2.0F, widgets::opaque(150, 150, 150),
            i18n::tr("File › Import › Video..."));
  } else if (burn_in) {
    // For a picture 360 high the size is 30, and the text's lower edge sits 18 above the bottom of
    // the picture.
    const float size = burn_in_size(pic.height);
    const auto [w, h] = widgets::text_size(widgets::Family::Monospace, size, view.timecode);
    const float x = cx - w / 2.0F;
    const float y = pic.top + pic.height - h - 0.6F * size;
    painter.AddRectFilled(at(x - 6, y - 2), at(x + w + 6, y + h + 2), IM_COL32(0, 0, 0, 200), 2.0F);
    widgets::draw_text(painter, widgets::Family::Monospace, size, x, y, widgets::Anchor::LeftTop,
                       widgets::opaque(255, 255, 255), view.timecode);
  }
  bool key_clicked = false;
  // Called after the picture and labels so that the key is painted on top of them.
  if (screen != Screen::NotAvailable) key_clicked = full_screen_key(kit, area, screen, pointer_inside);
  bool menu_clicked = false;
  if (ImGui::BeginPopupContextItem("##video_face_menu")) {
    // Writes straight into the caller's flag, which show() stores back into the core's state after
    // the window is done.
    if (ImGui::Checkbox(std::string(i18n::tr("Timecode Burn-in")).c_str(), &burn_in)) ImGui::CloseCurrentPopup();
    if (screen != Screen::NotAvailable) {
      const std::string label(i18n::tr(screen == Screen::Full ? "Exit Full Screen" : "Full Screen"));
      if (ImGui::Button(label.c_str())) {
        menu_clicked = true;
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
  // Key, double click and menu are merged into one ask, so two of them in the same frame still
  // switch the screen only once.
  return screen_ask(screen, key_clicked, double_clicked && !key_clicked, menu_clicked);
}

// The overview strip; the position a click or drag asks for.
std::optional<std::int64_t> strip(const Host& host, std::int64_t head) {
  const auto& session = host.core.engine.session();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = snap(origin.x);
  // The minimum width also keeps the divisions by width, here and in strip_position, off zero.
  const float width = std::max(snap(origin.x + ImGui::GetContentRegionAvail().x) - left, 120.0F);
  const float top = origin.y;
  const float bottom = top + 64.0F;
  ImGui::InvisibleButton("##video_overview", ImVec2(width, 64.0F));
  const bool active = ImGui::IsItemActive();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at(left, top), at(left + width, bottom), IM_COL32(14, 14, 15, 255));
  const std::int64_t length = strip_length(session);
  const auto x_of = [&](std::int64_t s) {
    // The division is done in double, as long sessions hold more samples than a float can count
    // exactly.
    return left + static_cast<float>(static_cast<double>(s) / static_cast<double>(length)) * width;
  };
  const davud_model::track::Track* video = nullptr;
  // Only the first video track is shown in the strip.
  for (const auto& t : session.tracks) {
    if (t.kind == davud_model::track::TrackKind::Video) {
      video = &t;
      break;
    }
  }
  if (video == nullptr) {
    centred(painter, 11.0F, left + width / 2.0F, (top + bottom) / 2.0F, widgets::opaque(150, 150, 150),
            i18n::tr("No Video track - File › Import › Video…"));
    return std::nullopt;
  }
  const float lane_top = top + 4.0F;
  const float lane_bottom = bottom - 4.0F;
  const float lane_h = lane_bottom - lane_top;
  const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0F);
  // Rounded up to a multiple of 16 pixels so that nearby scales ask for the same thumbnail height.
  // The lane is 56 high: at scale 1 that gives 64, at scale 2 it gives 112.
  const auto thumb_h =
      static_cast<std::uint32_t>(std::clamp(std::ceil(lane_h * ppp / 16.0F) * 16.0F, 16.0F, 256.0F));
  const bool on = video_track::online(session);
  const double now = ImGui::GetTime();
  for (const auto& clip : video->clips()) {
    const auto* content = std::get_if<davud_model::clip::VideoContent>(&clip.content);
    // Clips with other content, or whose source is no longer in the session, are left out
    // entirely.
    if (content == nullptr) continue;
    const auto* source = session.video(content->source.value);
    if (source == nullptr) continue;
    const auto key = video_track::MovieKey::of(content->source, source->path);
    std::int64_t end = 0;
    // A clip whose end would overflow is treated as reaching the largest position instead of
    // wrapping to a negative one.
    if (__builtin_add_overflow(clip.start, clip.length, &end)) end = std::numeric_limits<std::int64_t>::max();
    const float x0 = x_of(clip.start);
    // At least 2 wide, so that a very short clip in a long session can still be seen.
    const float x1 = std::max(x_of(end), x0 + 2.0F);
    painter.AddRectFilled(at(x0, lane_top), at(x1, lane_bottom), IM_COL32(30, 30, 34, 255));
    // The clip's block is already painted, so offline video keeps its place in the strip and only
    // lacks thumbnails.
    if (!on || source->offline) continue;
    const float ratio = source->width != 0 && source->height != 0
                             ? static_cast<float>(source->width) / static_cast<float>(source->height)
                             : kDefaultRatio;
    // The lower limit of 8 bounds the number of tiles and makes sure that the loop below advances.
    const float tw = std::max(ratio * lane_h, 8.0F);
    for (float x = x0; x < x1; x += tw) {
      const std::int64_t sample = strip_position(x, left, width, length, clip.start);
      const double seconds = std::max(video_track::movie_secs(session, clip.start, content->offset, sample), 0.0);
      // A thumbnail that isn't available leaves the block's plain colour showing for that tile.
      if (auto texture = host.video.thumb(now, key, source->path, seconds, thumb_h)) {
        const float right = std::min(x + tw, x1);
        // The last tile is cropped rather than squeezed: if only 40 of a 100 wide tile fit, u is
        // 0.4 and the left 40% of the image is drawn.
        const float u = std::clamp((right - std::max(x, x0)) / tw, 0.0F, 1.0F);
        painter.AddImage(ref_of(*texture), at(std::max(x, x0), lane_top), at(right, lane_bottom), at(0, 0), at(u, 1));
      }
    }
  }
  const auto& zoom = session.edit.zoom;
  const double spp = std::max(zoom.samples_per_px, 0.000001);
  const float view_w = ImGui::GetIO().DisplaySize.x;
  const std::int64_t scroll = std::max<std::int64_t>(zoom.scroll, 0);
  const float bx0 = x_of(scroll);
  // Marks the range covered by the window's width at the current zoom. At 480 samples per pixel
  // and 1280 wide that is 614400 samples, about 21% of a 2880000 sample strip. The right edge is
  // cut at the strip's end.
  const float bx1 = std::min(x_of(scroll) + static_cast<float>(view_w * spp / static_cast<double>(length)) * width,
                             left + width);
  painter.AddRect(at(bx0, top + 1), at(bx1, bottom - 1), IM_COL32(230, 200, 80, 255), 0.0F, 1.0F);
  const float hx = x_of(head);
  painter.AddLine(at(hx, top), at(hx, bottom), IM_COL32(240, 240, 240, 255), 1.5F);
  // The item stays active while the button is held, even when the pointer leaves the strip; the
  // clamp then pins the result to the start or end. A position is returned on every frame of a
  // drag.
  if (active && ImGui::IsMousePosValid()) {
    const float f = std::clamp((ImGui::GetIO().MousePos.x - left) / width, 0.0F, 1.0F);
    return truncate_sat(static_cast<float>(length) * f);
  }
  return std::nullopt;
}

}  // namespace

// A video track without clips counts as no video, so the import hint is still shown.
bool has_video(const davud_model::session::Session& session) {
  return std::any_of(session.tracks.begin(), session.tracks.end(), [](const auto& t) {
    return t.kind == davud_model::track::TrackKind::Video && !t.clips().empty();
  });
}

// Takes the shape from the movie's info if there is a picture and its info is known, else from the
// session's first video, else the default. The result lies within 0.2 to 5, which lets callers
// divide by it.
float view_ratio(const davud_model::session::Session& session, const std::optional<video_track::PictureAt>& picture,
                  const davud_video::movie::MovieInfo* info) {
  float ratio = kDefaultRatio;
  if (picture && info != nullptr) {
    // Pixel aspect matters for movies without square pixels: 1440 by 1080 with an aspect of 4/3
    // gives 1.78, not 1.33.
    ratio = info->height == 0 ? kDefaultRatio : static_cast<float>(info->width * info->pixel_aspect / info->height);
  } else if (!session.videos.empty() && session.videos.front().width != 0 && session.videos.front().height != 0) {
    ratio = static_cast<float>(session.videos.front().width) / static_cast<float>(session.videos.front().height);
  }
  // Must come before the clamp, since std::clamp passes a NaN through unchanged.
  if (std::isnan(ratio)) ratio = kDefaultRatio;
  return std::clamp(ratio, 0.2F, 5.0F);
}

// Fits the picture inside the area, centred, with bars on the two spare sides. An area of 800 by
// 400 with ratio 1.5 gives a picture 600 wide with 100 free on the left and right. The area's
// height and the ratio must be above zero.
Box picture_box(const Box& area, float ratio) {
  if (area.width / area.height > ratio) {
    const float w = area.height * ratio;
    return {area.left + (area.width - w) / 2.0F, area.top, w, area.height};
  }
  const float h = area.width / ratio;
  return {area.left, area.top + (area.height - h) / 2.0F, area.width, h};
}

// Converts points to pixels and limits each side on its own: 640 by 360 at scale 2 gives 1280 by
// 720, and 100 by 50 at scale 1 is raised to 160 by 90. A NaN or negative side fails the r > 0
// test and ends at the lower limit.
std::pair<std::uint32_t, std::uint32_t> decode_size(const Box& picture, float pixels_per_point) {
  const auto side = [](float v, std::uint32_t lo, std::uint32_t hi) {
    const float r = std::round(v);
    const std::uint32_t n = r > 0.0F ? static_cast<std::uint32_t>(std::min(r, 4294967295.0F)) : 0;
    return std::clamp(n, lo, hi);
  };
  return {side(picture.width * pixels_per_point, 160, 3840), side(picture.height * pixels_per_point, 90, 2160)};
}

// One twelfth of the picture's height; the limits take over below 120 and above 432.
float burn_in_size(float picture_height) { return std::clamp(picture_height / 12.0F, 10.0F, 36.0F); }

std::string light_copy_label(float progress) {
  std::string text(i18n::tr("Making a light copy for smooth playback: %P%"));
  const std::string percent = std::to_string(static_cast<int>(std::lround(100.0 * progress)));
  // The number is put in after translation, so a translation may place %P anywhere. The percent
  // sign after it stays: a progress of 0.426 reads "43%". A text without %P is returned unchanged.
  if (auto at = text.find("%P"); at != std::string::npos) text.replace(at, 2, percent);
  return text;
}

// The inverse of the strip's x mapping, never below floor: x = 160 in a strip from 100, 600 wide
// and 600000 samples long, gives 60000. strip() passes the clip's start as floor, because float
// rounding could place the first tile just before its clip.
std::int64_t strip_position(float x, float left, float width, std::int64_t length, std::int64_t floor) {
  const float v = static_cast<float>(length) * ((x - left) / width);
  return std::max(truncate_sat(v), floor);
}

// At least ten seconds, 480000 samples at 48000 Hz, so that a short session doesn't stretch across
// the whole strip. The final minimum of 1 protects the divisions by this length.
std::int64_t strip_length(const davud_model::session::Session& session) {
  const auto ten = static_cast<std::int64_t>(std::llround(static_cast<double>(session.sample_rate.hz) * 10.0));
  return std::max<std::int64_t>(std::max(session.content_end(), ten), 1);
}

// Any of the three inputs toggles the current state. Where full screen isn't available the answer
// is None, whatever was clicked.
ScreenAsk screen_ask(Screen screen, bool key_clicked, bool double_clicked, bool menu_clicked) {
  if (screen == Screen::NotAvailable || !(key_clicked || double_clicked || menu_clicked)) return ScreenAsk::None;
  return screen == Screen::Full ? ScreenAsk::Leave : ScreenAsk::Enter;
}

// Escape overrides whatever the face asked for, but only in full screen; in a window the ask
// passes through untouched.
ScreenAsk with_escape(Screen screen, ScreenAsk asked, bool escape_pressed) {
  return screen == Screen::Full && escape_pressed ? ScreenAsk::Leave : asked;
}

Placement own_placement(const std::optional<Spawned>& spawn, const std::optional<Placement>& last,
                        std::uint64_t frame, float ratio, const Placement& main) {
  Placement p;
  // own_window renews the spawn record on every pass, so an open window keeps the placement it was
  // opened with. A record from frame 100 holds up to frame 102; after a longer gap the last known
  // placement is used instead.
  if (spawn && spawn->frame + 2 >= frame) {
    p = spawn->at;
  } else if (last) {
    p = *last;
  } else {
    p.w = 640.0F;
    // Without any record the window is 640 wide and centred on the main window; a ratio of 1.6
    // gives a height of 400.
    p.h = std::round(640.0F / std::clamp(ratio, 0.2F, 5.0F));
    p.x = main.x + main.w / 2.0F - p.w / 2.0F;
    p.y = main.y + main.h / 2.0F - p.h / 2.0F;
  }
  // Stored positions that aren't finite, or lie 20000 or more from the origin, fall back to the
  // main window's corner. The size is limited separately by clamped_size.
  const auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) < 20000.0F; };
  if (!usable(p.x) || !usable(p.y)) {
    p.x = main.x;
    p.y = main.y;
  }
  return p;
}

Placement clamped_size(Placement p) {
  // A size that isn't finite, infinity included, gets the lower limit rather than the upper one.
  const auto side = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
  p.w = side(p.w, 160.0F, 6000.0F);
  p.h = side(p.h, 90.0F, 6000.0F);
  return p;
}

namespace {

// Fixed keys into the kit's memory, independent of the window being drawn. The three texts must
// stay distinct, or one record would stand in for another.
davud_kit::ui::Id spawn_id() { return davud_kit::ui::derive(0, std::string_view("video-window-spawn")); }
davud_kit::ui::Id last_id() { return davud_kit::ui::derive(0, std::string_view("video-window-last")); }
davud_kit::ui::Id full_id() { return davud_kit::ui::derive(0, std::string_view("video-window-full")); }

Placement main_rect() {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  if (main == nullptr || main->Size.x <= 0.0F || main->Size.y <= 0.0F) return {0.0F, 0.0F, 1280.0F, 800.0F};
  return {main->Pos.x, main->Pos.y, main->Size.x, main->Size.y};
}

// Whether tool windows open as OS windows of their own here.
bool own_windows() {
  widgets::Window probe;
  return probe.shown_in_own_window();
}

// The video window in an OS window of its own; false once it was closed.
bool own_window(const Host& host, davud_kit::ui::Context& kit, Window& window, const View& view, bool& burn_in) {
  const std::uint64_t frame = kit.pass();
  const Placement main = main_rect();
  const Placement spawn = own_placement(kit.memory().get<Spawned>(spawn_id()), kit.memory().get<Placement>(last_id()),
                                        frame, view.ratio, main);
  // Stamped with the current frame so that own_placement finds the same record on the next pass.
  kit.memory().insert(spawn_id(), Spawned{spawn, frame});
  const Placement inner = clamped_size(spawn);
  const std::string name = std::string(i18n::tr("Video")) + std::string(kViewportName);
  // Hashed from kViewportName alone, so the id doesn't change with the translated title.
  const ImGuiID viewport_id = davud_kit::imgui::hash_text(kViewportName.data(), kViewportName.size());
  // Last frame's value, because the window class has to be set before Begin, while the actual
  // state is read only inside the window.
  const bool was_full = kit.memory().get<bool>(full_id()).value_or(false);
  // Kept above the main window while the program is in front, except in full screen.
  const bool active_app = kit.memory().get<bool>(davud_kit::ui::derive(0, "davud.app_active")).value_or(true);
  const bool on_top = active_app && !was_full;
  ImGuiWindowClass window_class;
  // TopMost appears in exactly one of the two masks, so it is actively removed as well as set.
  // NoAutoMerge keeps the window out of the main viewport, and clearing NoDecoration leaves its
  // frame to the OS, which is why ImGui's own title bar is off.
  window_class.ViewportFlagsOverrideSet = ImGuiViewportFlags_NoAutoMerge | (on_top ? ImGuiViewportFlags_TopMost : 0);
  window_class.ViewportFlagsOverrideClear = ImGuiViewportFlags_NoDecoration | (on_top ? 0 : ImGuiViewportFlags_TopMost);
  window_class.ClassId = widgets::kOwnToolWindowClass;
  ImGui::SetNextWindowClass(&window_class);
  // Placed when it opens only: the user moves and sizes it from then on.
  ImGui::SetNextWindowPos(at(spawn.x, spawn.y), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(at(inner.w, inner.h), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(at(160.0F, 90.0F), at(FLT_MAX, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, at(0.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
  bool open = true;
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking |
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const bool visible = ImGui::Begin(name.c_str(), &open, kFlags);
  // Popped right after Begin so that the styles apply to this window only and not to the menu
  // opened inside it. The count must match the three pushes.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  if (visible) {
    const bool full = window.full_screen(viewport_id);
    const Screen screen = full ? Screen::Full : Screen::Windowed;
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    // Counts only in full screen, with focus and no modifier held; the false argument ignores key
    // repeat.
    const bool escape = full && focused && ImGui::GetIO().KeyMods == ImGuiMod_None &&
                        ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    // Escape that leaves full screen goes no further; other keys reach the main window's shortcuts.
    if (!escape) widgets::forward_keys(kit);
    const ScreenAsk asked = with_escape(screen, face(host, kit, view, burn_in, screen), escape);
    bool now_full = full;
    // A request that returns false leaves the recorded state as it was: a failed entry stays
    // windowed and a failed exit stays full.
    if (asked == ScreenAsk::Enter) now_full = window.send_full_screen(viewport_id, true);
    if (asked == ScreenAsk::Leave) now_full = !window.send_full_screen(viewport_id, false);
    kit.memory().insert(full_id(), now_full);
    const ImVec2 self_pos = davud_kit::imgui::current_window_pos();
    const ImVec2 self_size = davud_kit::imgui::current_window_size();
    const bool usable = std::isfinite(self_pos.x) && std::isfinite(self_pos.y) && std::fabs(self_pos.x) < 20000.0F &&
                        std::fabs(self_pos.y) < 20000.0F;
    // Saved only if the window was neither in full screen nor entering or leaving it, so a
    // screen-sized rectangle never becomes the placement for the next opening.
    if (!full && !now_full && usable && self_size.x > 0.0F && self_size.y > 0.0F) {
      kit.memory().insert(last_id(), Placement{self_pos.x, self_pos.y, self_size.x, self_size.y});
    }
    widgets::announce(kit, viewport_id, davud_kit::ui::Role::Window, "Video",
                      {self_pos.x, self_pos.y, self_pos.x + self_size.x, self_pos.y + self_size.y});
  }
  // ImGui needs End for each Begin, even when Begin returned false.
  ImGui::End();
  if (!open) {
    // A window closed in full screen is first taken out of it. The spawn record and the flag are
    // then dropped, while the last placement is kept so that the window reopens where it was.
    if (kit.memory().get<bool>(full_id()).value_or(false)) (void)window.send_full_screen(viewport_id, false);
    kit.memory().remove<Spawned>(spawn_id());
    kit.memory().remove<bool>(full_id());
  }
  return open;
}

}  // namespace

void show(const Host& host, davud_kit::ui::Context& kit, Window& os_window) {
  const auto& session = host.core.engine.session();
  // Read once and used by both panels, so that picture, timecode and strip agree within a frame.
  const std::int64_t head = playhead(host);
  const double now = ImGui::GetTime();
  if (host.core.state.show_video) {
    host.video.poll(now);
    View view;
    view.picture = video_track::picture_at(session, head);
    view.online = video_track::online(session);
    if (view.online && view.picture && view.picture->available) {
      std::optional<std::filesystem::path> folder;
      // Light copies go in a folder beside the session file: /music/song.x gives /music/Video
      // Proxies. A session without a path, or whose path has no parent, leaves the folder unset.
      if (const auto& file = host.core.engine.path(); file && std::filesystem::path(*file).has_parent_path()) {
        folder = std::filesystem::path(*file).parent_path() / "Video Proxies";
      }
      // A program under control writes its light copies only where the requests may write.
      std::optional<davud_engine::file_access::ScopeGuard> bound;
      // The guard lives until the end of the enclosing block, so it covers both the light copy and
      // the frame request below.
      if (host.write_roots) bound.emplace(davud_engine::file_access::Scope{host.write_roots});
      view.light_copy =
          host.video.light_copy(view.picture->key, view.picture->movie, folder, host.core.state.video_light_copies);
      // The size measured by the previous frame's face; 1920 by 1080 serves until one has been
      // drawn.
      const auto [w, h] = host.picture_px.value_or(std::pair<std::uint32_t, std::uint32_t>{1920, 1080});
      host.video.play_frame(view.picture->key, view.picture->movie, view.picture->seconds,
                            host.core.engine.transport().playing, w, h);
    }
    // Null when nothing is known about the movie, and it may also hold an error; view_ratio is
    // given the info only if reading it succeeded.
    const auto* known = view.picture ? host.video.info(view.picture->key) : nullptr;
    view.ratio = view_ratio(session, view.picture, known != nullptr && known->has_value() ? &**known : nullptr);
    view.timecode = session.format_position(head, davud_time::format::TimeFormat::Timecode);
    view.no_video = !has_video(session);
    bool open = true;
    bool burn_in = host.core.state.video_burn_in;
    if (own_windows()) {
      open = own_window(host, kit, os_window, view, burn_in);
    } else {
      widgets::Window window =
          widgets::window_with_id(kit, i18n::tr("Video"), davud_kit::ui::derive(0, std::string_view("Video")))
              .default_size({640.0F, std::round(640.0F / view.ratio)});
      window.open = &open;
      // With NotAvailable the face offers no full-screen controls and its ask is None, so the
      // result can be dropped.
      std::move(window).show(kit, [&] { (void)face(host, kit, view, burn_in, Screen::NotAvailable); });
    }
    host.core.state.video_burn_in = burn_in;
    if (!open) host.core.state.show_video = false;
  }
  if (host.core.state.show_video_minimap) {
    // Polled here too, because the overview can be open without the video window.
    host.video.poll(now);
    bool open = true;
    std::optional<std::int64_t> asked;
    widgets::Window window = widgets::window_with_id(kit, i18n::tr("Video Overview"),
                                                     davud_kit::ui::derive(0, std::string_view("Video Overview")))
                                 .default_size({640.0F, 90.0F});
    window.open = &open;
    std::move(window).show(kit, [&] { asked = strip(host, head); });
    // Moves the transport and collapses the selection to the same point. During a drag this runs
    // on every frame.
    if (asked) {
      (void)host.core.run("transport.locate", {{"at", *asked}});
      (void)host.core.run("edit.select", {{"start", *asked}, {"end", *asked}});
    }
    if (!open) host.core.state.show_video_minimap = false;
  }
}

}  // namespace davud_ui::panels::video_window
