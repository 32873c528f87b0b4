/*
 * Draws the Export Mix form and turns it into the parameters of an export. export_form lays out
 * the file, format and level cards, which write straight into the Bounce form, and returns JSON in
 * the frame the user confirms. Path and file type influence each other: picking a type swaps a
 * known audio extension, and choosing a file in the browser sets the type from its extension. A
 * typed path is left alone until export_params completes it.
 */
#include "davud/ui/dialogs/export_mix.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/form_rows.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/services.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::dialogs {

namespace {

using davud_audio_io::FileFormat;

constexpr float kFormWidth = 520.0F;

// Text whose bytes that are not UTF-8 became U+FFFD.
std::string lossy(const std::string& text) {
  // Dumping with the replace handler swaps invalid bytes for U+FFFD, and parsing the result back
  // removes the quotes and escapes.
  const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(quoted).get<std::string>();
}

// Where the file name of a path begins.
std::size_t name_start(std::string_view path) {
  // "/a/mix.wav" gives 3. Without a slash the whole text is the name, and after a trailing slash
  // the name is empty.
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The offset of the dot that starts the extension; none when the name has none.
std::optional<std::size_t> extension_dot(std::string_view path) {
  // Searches the name alone, so a dot in a folder such as "out.d/mix" is not taken for an
  // extension.
  const std::size_t start = name_start(path);
  const std::string_view name = path.substr(start);
  if (name == "..") return std::nullopt;
  const auto dot = name.find_last_of('.');
  // A leading dot marks a hidden file: ".wav" is a name without an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return start + dot;
}

// An extension an audio file is known by (any audio format read, not only those written).
bool is_audio_extension(std::string_view extension) {
  return !extension.empty() && davud_audio_io::from_extension(extension).has_value();
}

const std::vector<std::pair<FileFormat, std::string_view>>& file_types() {
  // Built once on first use and kept, so the returned reference stays valid between frames.
  static const std::vector<std::pair<FileFormat, std::string_view>> types{
      {FileFormat::Wav, "WAV"}, {FileFormat::Aiff, "AIFF"}, {FileFormat::Flac, "FLAC"}, {FileFormat::Mp3, "MP3"}};
  return types;
}

// Export Mix offers 16 and 24 bits: FLAC cannot hold 32-bit float.
const std::vector<std::pair<std::string, std::string_view>>& bit_depths() {
  static const std::vector<std::pair<std::string, std::string_view>> depths{{"16", "16-bit"}, {"24", "24-bit"}};
  return depths;
}

// In kbps; the labels in format_card are made from these numbers.
constexpr std::array<std::uint32_t, 6> kMp3BitRates{128, 160, 192, 224, 256, 320};

const std::vector<std::pair<std::uint32_t, std::string_view>>& mp3_rates() {
  static const std::vector<std::pair<std::uint32_t, std::string_view>> rates{{44100, "44.1 kHz"}, {48000, "48 kHz"}};
  return rates;
}

void file_card(AppCore& core, const services::Services& services, form::Kit& kit, Bounce& form) {
  const ExportRange range = export_range(core.engine.session());
  form::caption(kit, "FILE");
  form_rows::card(kit, [&] {
    ImGui::Dummy(ImVec2(0.0F, 6.0F));
    bounce_file_row(core, services, form);
    ImGui::Dummy(ImVec2(0.0F, 6.0F));
    form::rule(kit);
    const std::string_view range_name = i18n::tr(range.name);
    // The row needs its control width up front, so both texts are measured first, with the same
    // family and size they are drawn in.
    const float name_width = widgets::text_size(widgets::Family::Proportional, 12.0F, range_name).first;
    const float length_width = widgets::text_size(widgets::Family::Proportional, 12.0F, range.length).first;
    const float height = ImGui::GetTextLineHeight();
    form_rows::control_row(kit, "Range", {}, name_width + 8.0F + length_width, height, [&] {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      const float y = at.y + height / 2.0F;
      widgets::draw_text(painter, widgets::Family::Proportional, 12.0F, at.x, y, widgets::Anchor::LeftCenter,
                         widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}), range_name);
      widgets::draw_text(painter, widgets::Family::Proportional, 12.0F, at.x + name_width + 8.0F, y,
                         widgets::Anchor::LeftCenter, widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}),
                         range.length);
      // Painter text takes up no layout space; this claims the area it covers.
      ImGui::Dummy(ImVec2(name_width + 8.0F + length_width, height));
    });
  });
}

// `mp3` is the type as it stood when the frame began. The choice row below may change form.format,
// but the rows after it still match the old type until the next frame.
void format_card(form::Kit& kit, Bounce& form, bool mp3) {
  form::caption(kit, "FORMAT");
  form_rows::card(kit, [&] {
    if (auto to = form_rows::choice_row(kit, "File type", {}, form.format, file_types())) change_file_type(form, *to);
    form::rule(kit);
    if (mp3) {
      // `labels` owns the text that `options` only views. It is filled completely first, because
      // growing it could move the strings and leave earlier views dangling.
      std::vector<std::pair<std::uint32_t, std::string>> labels;
      for (const auto rate : kMp3BitRates) labels.emplace_back(rate, std::to_string(rate) + " kbps");
      std::vector<std::pair<std::uint32_t, std::string_view>> options;
      for (const auto& [rate, label] : labels) options.emplace_back(rate, label);
      if (auto rate = form_rows::choice_row(kit, "Bit Rate", {}, form.bitrate, options)) form.bitrate = *rate;
      form::rule(kit);
      if (auto rate = form_rows::choice_row(kit, "Sample Rate", {}, form.sample_rate, mp3_rates())) form.sample_rate = *rate;
    } else if (auto depth = form_rows::choice_row(kit, "Bit Depth", {}, form.bit_depth, bit_depths())) {
      form.bit_depth = *depth;
    }
  });
}

void level_card(form::Kit& kit, Bounce& form, bool mp3) {
  form::caption(kit, "LEVEL AND RENDER");
  form_rows::card(kit, [&] {
    (void)form::switch_row(kit, form.normalize, "Normalize to -0.1 dBFS",
                           "Brings the loudest peak of the file up to just under full scale.");
    form::rule(kit);
    // A dimmed switch keeps its stored value whatever it is clicked.
    const bool dither_offered = !mp3 && form.bit_depth != "32f";
    // The switch works on a copy, which is written back only while dither is offered.
    bool dither = form.dither;
    ImGui::BeginDisabled(!dither_offered);
    (void)form::switch_row(kit, dither, "Dither (TPDF)",
                           "For 16- and 24-bit files. Leave it off when the master chain already dithers.");
    ImGui::EndDisabled();
    if (dither_offered) form.dither = dither;
    form::rule(kit);
    const std::string_view explained = form.real_time ? "Plays the mix while its file is written."
                                                      : "Off: as fast as the computer goes, without playing it.";
    (void)form::switch_row(kit, form.real_time, "Render in Real Time", explained);
  });
}

}  // namespace

// The default covers WAV and any other format. For types other than MP3 this text is also sent as
// the "format" parameter.
std::string_view write_extension(davud_audio_io::FileFormat format) {
  using davud_audio_io::FileFormat;
  switch (format) {
    case FileFormat::Aiff: return "aif";
    case FileFormat::Flac: return "flac";
    case FileFormat::Mp3: return "mp3";
    default: return "wav";
  }
}

// Returned without the dot and in the case it was typed: "Mix.WAV" gives "WAV".
std::optional<std::string> file_extension(std::string_view path) {
  const auto dot = extension_dot(path);
  if (!dot) return std::nullopt;
  return std::string(path.substr(*dot + 1));
}

// Swaps a known audio extension and otherwise appends. For FLAC, "mix.aif" becomes "mix.flac",
// while "take 1.2" becomes "take 1.2.flac" because "2" is not an audio extension.
std::string with_audio_extension(std::string_view path, davud_audio_io::FileFormat format) {
  std::string out(path);
  if (const auto dot = extension_dot(path); dot && is_audio_extension(path.substr(*dot + 1))) out.resize(*dot);
  out += '.';
  out += write_extension(format);
  return out;
}

void change_file_type(Bounce& form, davud_audio_io::FileFormat to) {
  using davud_audio_io::FileFormat;
  // Real time is reset only when the change crosses between MP3 and the other types: off going to
  // MP3, on coming back. WAV to FLAC keeps the user's choice. This must run before form.format is
  // overwritten, as it compares with the old type.
  if ((to == FileFormat::Mp3) != (form.format == FileFormat::Mp3)) form.real_time = to != FileFormat::Mp3;
  form.format = to;
  // Only an audio extension follows the type; a name with a dot of its own is completed on Export.
  if (const auto dot = extension_dot(form.path); dot && is_audio_extension(std::string_view(form.path).substr(*dot + 1))) {
    form.path = lossy(with_audio_extension(form.path, to));
  }
}

void take_chosen_path(Bounce& form, std::string chosen) {
  form.path = std::move(chosen);
  if (const auto extension = file_extension(form.path)) {
    // An extension that is missing or cannot be written leaves the current type as it is.
    if (const auto format = davud_audio_io::from_write_extension(*extension)) form.format = *format;
  }
}

// A path of nothing but whitespace counts as empty.
bool export_enabled(const Bounce& form) { return form.path.find_first_not_of(" \t\r\n\f\v") != std::string::npos; }

// Completes the path and sends the settings that apply to the type: bit rate and sample rate for
// MP3, bit depth and dither for the rest.
Json export_params(const Bounce& form) {
  using davud_audio_io::FileFormat;
  const std::string path = lossy(with_audio_extension(form.path, form.format));
  if (form.format == FileFormat::Mp3) {
    return Json{{"path", path},
                {"format", "mp3"},
                {"bitrate", form.bitrate},
                {"sample_rate", form.sample_rate},
                {"normalize", form.normalize},
                {"real_time", form.real_time}};
  }
  return Json{{"path", path},
              {"format", std::string(write_extension(form.format))},
              {"bit_depth", form.bit_depth},
              {"normalize", form.normalize},
              {"dither", form.dither && form.bit_depth != "32f"},
              {"real_time", form.real_time}};
}

// Describes what would be exported: the selection when it has a length, otherwise everything from
// 0 to the end of the content. The name is an English key that the caller translates.
ExportRange export_range(const davud_model::session::Session& session) {
  ExportRange out;
  std::int64_t start = 0;
  // An empty project counts as one sample long, which still shows as 0:00.
  std::int64_t end = std::max<std::int64_t>(session.content_end(), 1);
  const auto& selection = session.edit.selection;
  if (selection.start < selection.end) {
    out.name = "The selection";
    start = selection.start;
    end = selection.end;
  } else {
    out.name = "The whole project";
  }
  // The difference in unsigned arithmetic cannot overflow; a reversed range counts as none.
  const std::uint64_t samples =
      end > start ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start) : std::uint64_t{0};
  // Whole seconds, with the rest dropped; the maximum guards against dividing by a rate of 0. At
  // 44100 Hz, 5,733,000 samples are 130 seconds, shown as 2:10.
  const std::uint64_t seconds = samples / std::max<std::uint64_t>(session.sample_rate.hz, 1);
  // Large enough for the longest 64-bit result, so snprintf does not cut it short.
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, seconds / 60, seconds % 60);
  out.length = text;
  return out;
}

void bounce_file_row(AppCore& core, const services::Services& services, Bounce& form) {
  form::Kit& kit = docking::kit_context(core);
  // Typing goes to the path as soon as the dialog opens.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  (void)form_rows::text_field(kit, form.path, 340.0F, "File");
  // Without a file dialog service the row is just the text field.
  if (services.save_file) {
    ImGui::SameLine();
    // One file dialog at a time; the window goes on meanwhile.
    ImGui::BeginDisabled(services.answers && services.answers->showing());
    if (ImGui::Button(std::string(i18n::tr("Browse\xE2\x80\xA6")).c_str())) {
      // The dialog answers later through form.browsed, which the code below checks on each frame.
      services.save_file("file.bounce_mix", form.path, wait_for_answer(form.browsed));
    }
    ImGui::EndDisabled();
  }
  const auto answer = take_answer(form.browsed);
  // Goes on only when an answer has come and it holds a path.
  if (!answer || !*answer) return;
  auto text = files::unicode(**answer);
  if (!text) {
    // A path that cannot be turned into text is reported, and the one in the form stays.
    core.warn(text.error());
    return;
  }
  take_chosen_path(form, std::move(*text));
}

std::optional<Json> export_form(AppCore& core, const services::Services& services, Bounce& form, bool enter) {
  form::Kit& kit = docking::kit_context(core);
  // A type picked in this frame shows its rows from the next one on.
  const bool mp3 = form.format == FileFormat::Mp3;
  // An empty item that gives the form its full width before the cards are laid out.
  ImGui::Dummy(ImVec2(kFormWidth, 0.0F));
  file_card(core, services, kit, form);
  format_card(kit, form, mp3);
  level_card(kit, form, mp3);
  ImGui::Dummy(ImVec2(0.0F, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  // Runs after the cards, so a path typed in this frame already decides whether Export is enabled
  // and is the one sent.
  if (!buttons_enabled("Export", enter, export_enabled(form))) return std::nullopt;
  return export_params(form);
}

}  // namespace davud_ui::dialogs
