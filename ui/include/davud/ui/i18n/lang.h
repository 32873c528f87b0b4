#pragma once
// The interface language: one byte whose index also selects the translation
// column (1 to 7). Stored in the settings document as its two-letter code.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_ui::i18n {

enum class Lang : std::uint8_t { En, Pt, Es, De, Zh, Ja, Fr, Ru };

inline constexpr std::size_t lang_count = 8;
inline constexpr std::array<std::string_view, lang_count> lang_codes{"en", "pt", "es", "de",
                                                                     "zh", "ja", "fr", "ru"};

// The language every text is drawn in. Written only by the UI thread once per
// frame (a swap from the settings document), read from any thread without
// ordering; values 8 to 255 read as English.
inline std::atomic<std::uint8_t> CURRENT{0};

// The current language.
Lang lang();

std::string_view code(Lang lang);

// A code typed by a user or sent by a command: trimmed of Unicode white space,
// two letters, ASCII case ignored. "pt-BR", "eng" and "" give none.
std::optional<Lang> parse_lang(std::string_view text);

// The name the Settings window lists a language under. Chinese and Japanese
// are named in their own script while the interface is in one of them.
std::string_view label(Lang lang);

}  // namespace davud_ui::i18n

// In the settings document: exactly one of the codes (case-sensitive, no
// trimming), or the object {"code": null}.
template <>
struct davud_json::Codec<davud_ui::i18n::Lang> {
  static void write(Writer& writer, davud_ui::i18n::Lang lang);
  static Result<davud_ui::i18n::Lang> read(Reader& reader);
};
