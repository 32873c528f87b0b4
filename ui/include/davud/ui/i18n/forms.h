#pragma once
// Texts put together in English from a form with placeholders ("%N": a
// percent sign and a capital letter) and shown whole: the interface finds
// the form again in the text and says it in the current language, keeping
// the values (names, reasons, durations) as they were put in.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace davud_ui::i18n {

// The value of each placeholder letter, A to Z; none for a letter unused.
using FormValues = std::array<std::optional<std::string_view>, 26>;

// The values `text` puts in place of the placeholders of `form`, where
// `text` is `form` with each placeholder given a value that is not empty
// (the same value wherever a letter comes again); none where it is not.
// The views point into `text`.
std::optional<FormValues> values_in(std::string_view text, std::string_view form);

// `form` with its placeholders given `values`, in one pass: a value that
// itself holds a placeholder stays as it is. A letter without a value stays.
std::string filled(std::string_view form, const FormValues& values);

// `text` in the current language where it is `form` filled in: the form's
// translation given the same values; none where `text` is not that form.
std::optional<std::string> tr_filled(std::string_view text, std::string_view form);

}  // namespace davud_ui::i18n
