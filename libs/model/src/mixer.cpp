#include "davud/model/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "json_support.h"

namespace davud_model::mixer {
namespace {

using FormatKind = ChannelFormat::Kind;

constexpr std::array<std::string_view, 28> kFormatKindNames = {
    "Mono",       "Stereo",     "Lcr",        "Quad",       "Lcrs",       "Surround50", "Surround51",
    "Surround60", "Surround61", "Front70",    "Front71",    "Surround70", "Surround71", "Spatial702",
    "Spatial712", "Spatial502", "Spatial512", "Spatial504", "Spatial514", "Spatial704", "Spatial714",
    "Spatial706", "Spatial716", "Spatial904", "Spatial914", "Spatial906", "Spatial916", "Ambisonics",
};

constexpr std::size_t kFixedFormats = 27;

}  // namespace

std::string_view ChannelFormat::kind_name() const noexcept { return kFormatKindNames[static_cast<std::size_t>(kind)]; }

Insert Insert::create(std::string plugin) {
  Insert insert;
  insert.plugin = std::move(plugin);
  insert.preset = "<factory default>";
  return insert;
}

Mixer Mixer::create(ChannelFormat format) {
  Mixer mixer;
  if (format.kind == FormatKind::Mono) {
    mixer.pan = {0.0F};
  } else if (format.kind == FormatKind::Stereo) {
    mixer.pan = {-1.0F, 1.0F};
  }
  return mixer;
}

void Mixer::sanitize() {
  volume_db = std::isfinite(volume_db) ? std::clamp(volume_db, kMinVolumeDb, kMaxVolumeDb) : 0.0F;
  for (float& p : pan) p = std::isfinite(p) ? std::clamp(p, -1.0F, 1.0F) : 0.0F;
  inserts.resize(kInsertSlots);
  for (auto& insert : inserts) {
    if (insert) std::erase_if(insert->params, [](const auto& entry) { return !std::isfinite(entry.second); });
  }
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::detail::finite_or;
using davud_model::mixer::Bus;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Mixer;
using davud_model::mixer::MixSnapshot;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;

namespace {

constexpr std::string_view kNoFormatShape = "data did not match any variant of untagged enum Written";

std::string format_text(const ChannelFormat& format) {
  if (format.kind != ChannelFormat::Kind::Ambisonics) return std::string(format.kind_name());
  return "Ambisonics(" + std::to_string(format.order) + ")";
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view digit_stem(std::string_view text) {
  while (!text.empty() && text.back() >= '0' && text.back() <= '9') text.remove_suffix(1);
  return text;
}

// Every known format: the fixed layouts, then Ambisonics(1) to Ambisonics(7).
std::array<ChannelFormat, 34> all_formats() {
  std::array<ChannelFormat, 34> out{};
  for (std::size_t i = 0; i < davud_model::mixer::kFixedFormats; ++i) {
    out[i] = ChannelFormat{static_cast<ChannelFormat::Kind>(i), 0};
  }
  for (std::uint8_t order = 1; order <= 7; ++order) out[26 + order] = ChannelFormat::ambisonics(order);
  return out;
}

// A format named by text: an exact name, else older and looser spellings
// that end in the digits of a layout.
Result<ChannelFormat> format_from_text(Reader& in, std::string_view text) {
  const auto formats = all_formats();
  for (const ChannelFormat& f : formats) {
    if (format_text(f) == text) return f;
  }
  if (text.size() >= 3 && all_digits(text.substr(text.size() - 3))) {
    const std::string_view digits = text.substr(text.size() - 3);
    for (const ChannelFormat& f : formats) {
      const std::string name = format_text(f);
      if (name.starts_with("Spatial") && name.ends_with(digits)) return f;
    }
  }
  const auto unknown = [&] { return in.fail(custom("unknown channel format `" + std::string(text) + "`")); };
  if (text.size() >= 2 && all_digits(text.substr(text.size() - 2))) {
    const std::string_view stem = digit_stem(text);
    for (const ChannelFormat& f : formats) {
      const std::string name = format_text(f);
      if (digit_stem(name) == stem) return std::unexpected(unknown());
    }
    const std::string_view digits = text.substr(text.size() - 2);
    for (const ChannelFormat& f : formats) {
      const std::string name = format_text(f);
      if (name.starts_with("Front") && name.ends_with(digits)) return f;
    }
  }
  return std::unexpected(unknown());
}

Result<ChannelFormat> format_from_object(Reader& in) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  bool usable = true;
  std::optional<std::uint64_t> order;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    if (**key != "Ambisonics") continue;
    auto kind = in.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (order || *kind != Kind::Number) {
      usable = false;
      continue;
    }
    auto number = in.read_number();
    if (!number) return std::unexpected(std::move(number.error()));
    if (number->form != Number::Form::Unsigned || number->unsigned_value > 255) {
      usable = false;
      continue;
    }
    order = number->unsigned_value;
  }
  if (!usable || !order) return std::unexpected(in.fail(custom(kNoFormatShape)));
  if (*order < 1 || *order > 7) {
    return std::unexpected(in.fail(custom("unknown Ambisonics order " + std::to_string(*order))));
  }
  return ChannelFormat::ambisonics(static_cast<std::uint8_t>(*order));
}

constexpr std::array<Variant, 4> kRouteVariants = {{
    {"None", VariantShape::Unit},
    {"Main", VariantShape::Unit},
    {"Bus", VariantShape::Newtype},
    {"Hardware", VariantShape::Newtype},
}};

constexpr std::array<Field, 3> kBusFields = {{{"id"}, {"name"}, {"format"}}};
constexpr std::array<Field, 3> kOutputPathFields = {{{"name"}, {"first_channel"}, {"format"}}};
constexpr std::array<Field, 8> kInsertFields = {{
    {"plugin"}, {"params", false}, {"bypass", false}, {"active", false},
    {"preset", false}, {"state", false}, {"sample", false}, {"key", false},
}};
// The stored strip's keys in their order; keys this record does not keep are skipped.
constexpr std::array<Field, 16> kMixerFields = {{
    {"volume_db"}, {"pan"}, {"mute"}, {"solo"}, {"solo_safe", false}, {"phase_invert", false},
    {"input"}, {"output"}, {"inserts"}, {"sends", false}, {"automation_mode", false},
    {"trim_db", false}, {"vca", false}, {"surround", false}, {"channel", false}, {"curve_eq", false},
}};
constexpr std::size_t kMixerMinArray = 9;  // through "inserts"
constexpr std::array<Field, 2> kSnapshotFields = {{{"name"}, {"tracks"}}};

// Parameter values by id; a null value drops the id, a repeated id takes the later value.
Result<void> read_params(Reader& in, std::map<std::string, float>& out) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    std::string id(**key);
    auto value = read_json<std::optional<float>>(in);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value) {
      out.insert_or_assign(std::move(id), **value);
    } else {
      out.erase(id);
    }
  }
}

}  // namespace

void Codec<ChannelFormat>::write(Writer& out, const ChannelFormat& format) {
  if (format.kind == ChannelFormat::Kind::Ambisonics) {
    write_variant(out, "Ambisonics", [&](Writer& w) { w.integer(format.order); });
  } else {
    out.string(format.kind_name());
  }
}

Result<ChannelFormat> Codec<ChannelFormat>::read(Reader& in) {
  auto kind = in.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::String) {
    auto text = in.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    return format_from_text(in, *text);
  }
  if (*kind == Kind::Object) return format_from_object(in);
  if (auto skipped = in.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
  return std::unexpected(in.fail(custom(kNoFormatShape)));
}

void Codec<Route>::write(Writer& out, const Route& route) {
  if (std::holds_alternative<Route::None>(route.target)) {
    write_unit_variant(out, "None");
  } else if (std::holds_alternative<Route::Main>(route.target)) {
    write_unit_variant(out, "Main");
  } else if (const auto* bus = std::get_if<Route::Bus>(&route.target)) {
    write_variant(out, "Bus", [&](Writer& w) { write_json(w, bus->id); });
  } else {
    const auto& hardware = std::get<Route::Hardware>(route.target);
    write_variant(out, "Hardware", [&](Writer& w) { w.string(hardware.name); });
  }
}

Result<Route> Codec<Route>::read(Reader& in) {
  Route route;
  auto index = read_variant(in, kRouteVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    if (variant == 2) {
      Route::Bus bus;
      auto done = read_into(r, bus.id);
      route.target = bus;
      return done;
    }
    Route::Hardware hardware;
    auto done = read_into(r, hardware.name);
    route.target = std::move(hardware);
    return done;
  });
  if (!index) return std::unexpected(std::move(index.error()));
  if (*index == 0) route.target = Route::None{};
  if (*index == 1) route.target = Route::Main{};
  return route;
}

void Codec<Bus>::write(Writer& out, const Bus& bus) {
  out.begin_object();
  write_field(out, "id", bus.id);
  write_field(out, "name", bus.name);
  write_field(out, "format", bus.format);
  out.end_object();
}

Result<Bus> Codec<Bus>::read(Reader& in) {
  Bus bus;
  auto done = read_record(in, "struct Bus", kBusFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, bus.id);
      case 1: return read_into(r, bus.name);
      default: return read_into(r, bus.format);
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return bus;
}

void Codec<OutputPath>::write(Writer& out, const OutputPath& path) {
  out.begin_object();
  write_field(out, "name", path.name);
  write_field(out, "first_channel", path.first_channel);
  write_field(out, "format", path.format);
  out.end_object();
}

Result<OutputPath> Codec<OutputPath>::read(Reader& in) {
  OutputPath path;
  auto done = read_record(in, "struct OutputPath", kOutputPathFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, path.name);
      case 1: return read_into(r, path.first_channel);
      default: return read_into(r, path.format);
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return path;
}

void Codec<Insert>::write(Writer& out, const Insert& insert) {
  out.begin_object();
  write_field(out, "plugin", insert.plugin);
  out.key("params");
  out.begin_object();
  for (const auto& [id, value] : insert.params) {
    if (!std::isfinite(value)) continue;  // read back, such an entry would be dropped anyway
    out.key(id);
    out.number(value);
  }
  out.end_object();
  write_field(out, "bypass", insert.bypass);
  write_field(out, "active", insert.active);
  write_field(out, "preset", insert.preset);
  if (insert.state) write_field(out, "state", *insert.state);
  if (insert.sample) write_field(out, "sample", *insert.sample);
  if (insert.key) write_field(out, "key", *insert.key);
  out.end_object();
}

Result<Insert> Codec<Insert>::read(Reader& in) {
  Insert insert;
  auto done = read_record(in, "struct Insert", kInsertFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, insert.plugin);
      case 1: return read_params(r, insert.params);
      case 2: return read_into(r, insert.bypass);
      case 3: return read_into(r, insert.active);
      case 4: return read_into(r, insert.preset);
      case 5: return read_into(r, insert.state);
      case 6: return read_into(r, insert.sample);
      default: return read_into(r, insert.key);
    }
  }, 1);
  if (!done) return std::unexpected(std::move(done.error()));
  return insert;
}

void Codec<Mixer>::write(Writer& out, const Mixer& mixer) {
  out.begin_object();
  out.key("volume_db");
  out.number(finite_or(mixer.volume_db, 0.0F));
  out.key("pan");
  out.begin_array();
  for (float p : mixer.pan) out.number(finite_or(p, 0.0F));
  out.end_array();
  write_field(out, "mute", mixer.mute);
  write_field(out, "solo", mixer.solo);
  write_field(out, "input", mixer.input);
  write_field(out, "output", mixer.output);
  write_field(out, "inserts", mixer.inserts);
  out.end_object();
}

Result<Mixer> Codec<Mixer>::read(Reader& in) {
  Mixer mixer;
  auto done = read_record(in, "struct Mixer", kMixerFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, mixer.volume_db);
      case 1: return read_into(r, mixer.pan);
      case 2: return read_into(r, mixer.mute);
      case 3: return read_into(r, mixer.solo);
      case 6: return read_into(r, mixer.input);
      case 7: return read_into(r, mixer.output);
      case 8: return read_into(r, mixer.inserts);
      default: return r.skip_value();
    }
  }, kMixerMinArray);
  if (!done) return std::unexpected(std::move(done.error()));
  return mixer;
}

void Codec<MixSnapshot>::write(Writer& out, const MixSnapshot& snapshot) {
  out.begin_object();
  write_field(out, "name", snapshot.name);
  out.key("tracks");
  davud_model::detail::write_pairs(out, snapshot.tracks);
  out.end_object();
}

Result<MixSnapshot> Codec<MixSnapshot>::read(Reader& in) {
  MixSnapshot snapshot;
  auto done = read_record(in, "struct MixSnapshot", kSnapshotFields, [&](std::size_t field, Reader& r) -> Result<void> {
    if (field == 0) return read_into(r, snapshot.name);
    auto tracks = davud_model::detail::read_pairs<davud_model::TrackId, Mixer>(r);
    if (!tracks) return std::unexpected(std::move(tracks.error()));
    snapshot.tracks = std::move(*tracks);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return snapshot;
}

}  // namespace davud_json
