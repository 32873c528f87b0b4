/*
 * Checks that status texts about decoded audio that changed or was damaged on disk appear in the
 * interface's language. One table pairs each English text, many of them built by the engine's own
 * functions, with its exact German and Russian wording. A loop then switches the shared language
 * setting and passes each text through status_words and damage_words. Names, paths and the
 * system's reasons have to come through untouched, and English has to stay as it is. A second test
 * feeds texts with a similar beginning, which damage_words must turn down. Both tests end with the
 * language set back to English.
 */
#include "davud/ui/edit_window/damage_words.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/model/clip.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/ui/edit_window/status_words.h"
#include "davud/ui/i18n/lang.h"

namespace damage_words_test {

namespace i18n = davud_ui::i18n;
using davud_engine::io::trusted_audio::MadeFrom;
using davud_engine::io::trusted_audio::Remade;
using davud_engine::io::trusted_audio::SharedAudio;
using namespace davud_engine::io::damaged;
using davud_ui::edit_window::damage_words;
using davud_ui::edit_window::status_words;

// Also the number of samples changed_audio makes, which is one second. It turns the frame counts
// below into the times the texts show: 72,000 frames are 1.5 s, and 4,096 frames are 0.085 s,
// shown as 0.1 s.
constexpr std::uint32_t kRate = 48'000;

// Audio of a cache a check found changed in place, imported from `source`
// (none for audio the program made).
SharedAudio changed_audio(const std::filesystem::path& source) {
  // One channel with a constant value. The vector sits behind a shared pointer because the span
  // made from it on the next line only points into it. The audio returned is given the same
  // pointer, which keeps the samples alive after this function ends.
  auto samples = std::make_shared<std::vector<float>>(kRate, 0.25F);
  const std::vector<std::span<const float>> channels = {*samples};
  // Both checks return true without looking at anything, so they never find damage themselves. The
  // damaged state comes only from the explicit mark further down, which makes it certain in every
  // run and independent of any file.
  davud_model::source::Integrity::Checks checks{
      .samples = [](std::uint64_t, davud_audio_io::ChannelSpans) { return true; }, .overview = [] { return true; }};
  // The path given here is the one by which a refusal names the audio: an imported file shows up
  // as lead_vox_final.wav, while an empty path leaves the name held in the session, such as Take
  // 3. The last argument is a callback that does nothing in these tests.
  auto integrity =
      std::make_shared<const davud_model::source::Integrity>(channels, std::move(checks), source, kRate, [] {});
  // The object is held as const and is marked all the same: the mark is state the class lets
  // change on a const object. The audio made next shares this object and does not get its own, so
  // it counts as damaged from the start.
  integrity->mark_damaged();
  // The list of peaks is empty because nothing here draws a waveform: the texts are built from
  // names, paths, reasons and frame counts.
  return std::make_shared<const davud_model::source::SourceAudio>(
      samples, channels, kRate, std::vector<davud_audio_io::peaks::Peaks>{}, integrity);
}

// What the engine says of damaged audio, each way it says it, as the status
// line shows it in German and in Russian: the copy, file and source names,
// the duration and the engine's reasons kept as they are.
TEST(DamageWords, EveryTextOfDamagedAudioReadsInTheInterfacesLanguage) {
  // The copy inside the project. The texts show it in two ways: as Lead Vox.wav where the audio is
  // named after it, and as Audio Files/Lead Vox.wav, with its folder, where the file itself is
  // meant. The leading /song is shown in neither.
  const std::filesystem::path copy = "/song/Audio Files/Lead Vox.wav";
  // The file the audio was imported from, shown by its file name alone. Its name differs from the
  // copy's in words and in case, so a text that mixed up the two files would not match its
  // expected wording.
  const std::filesystem::path original = "/music/lead_vox_final.wav";
  // Found changed by a check, or its pages lost (which read as silence);
  // audio imported from a file, or made by the program.
  const Damaged changed{changed_audio(original), "Lead Vox", copy, {copy}};
  // Differs from `changed` only in the first field, which holds no audio. That alone picks the
  // other wording: the texts say the audio was damaged, where those for `changed` say it changed
  // after it was made. The pair runs through most of the table so that both beginnings are tried
  // with the same endings.
  const Damaged damaged{nullptr, "Lead Vox", copy, {copy}};
  // With no copy to take a file name from, the texts use the plain name, Take 3. It also changes
  // the advice given when part of the audio stays silent: the user is told to make the audio
  // again, where an imported file is to be imported again.
  const Damaged made_changed{changed_audio({}), "Take 3", std::nullopt, {}};
  // The fourth combination of changed or damaged with imported or made by the program. Without it
  // the wording for damaged audio would be tried only together with the advice to import.
  const Damaged made_damaged{nullptr, "Take 3", std::nullopt, {}};
  const SharedAudio again = changed_audio({});
  // The path is the file that was read again. The text names it by file name and adds that the
  // audio was imported from it.
  const Remade source{again, MadeFrom::Source, original};
  // The number in the file name is there on purpose: the expected text calls the audio Lead
  // Vox.wav but says it was read from Audio Files/Lead Vox-1.wav. This shows that the path comes
  // from the Remade and not from the copy stored in the Damaged.
  const Remade named{again, MadeFrom::NamedCopy, "/song/Audio Files/Lead Vox-1.wav"};
  // This path appears in none of the expected texts, which speak only of the autosave's copy. A
  // translation that let 7.f32 through would fail the exact comparison.
  const Remade autosave{again, MadeFrom::AutosaveCopy, "/autosave/7.f32"};
  // No path and no silent frames. The frame count of zero is what makes the text end by saying
  // that the audio is whole, although it was put together from what its cache still held.
  const Remade whole{again, MadeFrom::WhatWasWhole};
  // The same result with the sixth field set, which adds the remark in brackets that the audio is
  // kept in memory because the cache folder cannot take it. The path, frame count and reason
  // before it are left empty only to reach that field.
  const Remade whole_kept{again, MadeFrom::WhatWasWhole, {}, 0, {}, true};
  // A reason in the engine's wording that is put in brackets inside a longer sentence. It must be
  // translated there as well, with only the file name kept, so a row that uses it tests a
  // translation within a translation.
  const std::string no_copy = "lead_vox_final.wav changed since it was imported";
  // Made from the same source as `whole`, but 72,000 frames were lost: 72,000 / 48,000 = 1.5 s. A
  // count above zero switches to the other text, which gives the reason no copy is left, the
  // length that plays as silence and the advice on how to get it back.
  const Remade part{again, MadeFrom::WhatWasWhole, {}, 72'000, no_copy};
  // Silence and the remark about memory together. In the expected wording the remark stands after
  // the part about saving and before the sentence with the advice, so this row pins the order of
  // the optional parts.
  const Remade part_kept{again, MadeFrom::WhatWasWhole, {}, 72'000, no_copy, true};
  // A bounce refused while two audio objects of its project are damaged.
  auto session = davud_model::session::Session::create("Song", kRate);
  // The entry carries the name Lead Vox and the path of the project's copy, yet the refusal lists
  // this audio as lead_vox_final.wav. That name comes from the import path kept with the audio in
  // the pool.
  session.sources.push_back({.id = davud_model::SourceId{1}, .name = "Lead Vox", .path = copy.string()});
  // No path here and none in its audio, so the refusal has only this name to show. With the entry
  // above it makes a list of two, lead_vox_final.wav and Take 3, which the translation must carry
  // over with its comma.
  session.sources.push_back({.id = davud_model::SourceId{2}, .name = "Take 3"});
  // The pool and the list of sources are joined by id: the audio stored under 1 belongs to the
  // first entry and that under 2 to the second. Both are marked as damaged, so the refusal has to
  // name both.
  session.pool.insert(davud_model::SourceId{1}, changed_audio(original));
  session.pool.insert(davud_model::SourceId{2}, changed_audio({}));
  // The second argument opens the sentence and is translated with it: The bounce mix.wav becomes
  // Der Export mix.wav in German, and only the file name stays as it is.
  const auto refused = refusal(session, "The bounce mix.wav");
  ASSERT_TRUE(refused);
  const std::string bounce_refusal = refused->message;
  // The engine's own reasons, worded as it words them: audio without checks
  // cannot be made again, neither for the repair nor for a bounce.
  const auto no_checks = davud_engine::io::trusted_audio::remake(*changed_audio(original), {});
  // The call has to fail, because its error text is what a row of the table translates. Taking the
  // text from a real call rather than typing it here means that new wording in the engine makes
  // that row fail, instead of quietly reaching users in English.
  ASSERT_FALSE(no_checks);
  // The error of this call is longer than the one above: it names lead_vox_final.wav and says that
  // the audio changed and could not be made again, and why. Several rows put it behind different
  // openings, such as an edit, a conversion or a render that was refused, so one ending is tried
  // with many beginnings.
  const auto bounce_reads = davud_engine::io::trusted_audio::replacement(*changed_audio(original));
  ASSERT_FALSE(bounce_reads);
  // The reason ends in brackets of its own and is itself put in brackets, so two closing brackets
  // stand side by side in the result. The outer words are translated, while Permission denied
  // comes from the system and stays in English in every language.
  const Remade unreadable{again, MadeFrom::WhatWasWhole, {}, 72'000,
                          "lead_vox_final.wav cannot be read (Permission denied)"};
  // A reason with no file name in it. The table uses it with the audio made by the program, so the
  // sentence has no file anywhere and the advice is to make the audio again.
  const Remade made_no_copy{again, MadeFrom::WhatWasWhole, {}, 72'000,
                            "it was made by the program and no copy of it is left"};
  // The project's own copy was what changed: the original is not named as its source.
  const Remade own_copy{again, MadeFrom::WhatWasWhole, {}, 72'000,
                        "it was read from the project's own copy Audio Files/Lead Vox.wav, which is what changed, "
                        "and no other copy of its audio is left"};
  // The same, where a save keeps that copy as it is on disk.
  const Remade own_copy_kept{again, MadeFrom::WhatWasWhole, copy, 72'000, own_copy.no_copy, false, true};
  // Both flags at the end are set: the audio is kept in memory, and a save leaves the project's
  // file as it is on disk. The path in the third field is the file that the text then names as
  // left alone. The reason is taken from `own_copy`, so these rows differ only in what the flags
  // and the path add.
  const Remade own_copy_kept_in_memory{again, MadeFrom::WhatWasWhole, copy, 72'000, own_copy.no_copy, true, true};
  // For a project file that was written anew, the text is much shorter: it names only this path,
  // says that the file changed and that it is used as it is now. No silence and no advice follow,
  // and the decoded audio is not mentioned.
  const Remade new_version{again, MadeFrom::NewVersion, copy};
  // ... and the file it was imported from, which the project kept, no longer holds it.
  const Remade own_copy_original_gone{again,
                                      MadeFrom::WhatWasWhole,
                                      {},
                                      72'000,
                                      "it was read from the project's own copy Audio Files/Lead Vox.wav, which is what "
                                      "changed, and no other copy of its audio is left: lead_vox_final.wav is gone"};
  // This reason holds a second one after a colon: first that the project's own copy was what
  // changed, then what became of the original. Both halves have to be translated. The tail is the
  // same reason as `no_copy`, which stands alone in other rows, so it must be recognised in both
  // places.
  const Remade own_copy_original_changed{
      again,
      MadeFrom::WhatWasWhole,
      {},
      72'000,
      "it was read from the project's own copy Audio Files/Lead Vox.wav, which is what changed, and no other copy of "
      "its audio is left: lead_vox_final.wav changed since it was imported"};
  // The path contains spaces and is followed directly by the words that the cache cannot be taken,
  // so a translation has to find where the path ends by those words and not at a space. Some rows
  // look for the whole of it in each language.
  const std::string folder = "/home/ana/.cache/DAVUD FREE/Decoded Audio";
  // Where the silence left lies: on the timeline where clips play it, one
  // stretch, two, or more summed up; or in the file, which no clip plays.
  using davud_engine::io::decoded_store::FrameRun;
  // The clip starts at the first frame of its source, so frame f of the audio is heard at `start`
  // + f on the timeline. It lasts 3 s, or 144,000 frames, which is beyond the end of every run
  // used below, so no run is cut off by the end of a clip.
  const auto clip_at = [](std::int64_t start) {
    return davud_model::clip::Clip::audio(davud_model::ClipId{1}, "Lead Vox", davud_model::SourceId{1}, 0, start,
                                          3 * kRate);
  };
  // The second clip plays the same audio from 480,000 frames on, 10 s later. One silent run
  // therefore turns up in two places, and the text has to list both.
  const std::vector<davud_model::clip::Clip> played_twice = {clip_at(0), clip_at(10 * kRate)};
  // A run is its first frame and its length. This one begins at 49,152 / 48,000 = 1.024 s and ends
  // at 53,248 / 48,000 = 1.109 s. With the two clips above, the text gives 0:01.024 to 0:01.109
  // and 0:11.024 to 0:11.109. With no clips it gives the first pair as a place in the file.
  const std::vector<FrameRun> one_run = {{49'152, 4'096}};
  // Five runs with gaps of 4,096 frames between them. The text does not list so many: it gives
  // their number and the outer limits, from 0:00.000 to 40,960 / 48,000 = 0.853 s, the end of the
  // last run.
  const std::vector<FrameRun> five_runs = {{0, 4'096}, {8'192, 4'096}, {16'384, 4'096}, {24'576, 4'096},
                                           {32'768, 8'192}};
  // Like `damaged`, but with a clip that plays the audio from the start of the timeline. That clip
  // lets the runs be given as timeline positions. It starts at 0, so the times in the text equal
  // the times in the file.
  const Damaged damaged_played{nullptr, "Lead Vox", copy, {copy}, {}, {clip_at(0)}};
  // A copy is changed, so `own_copy_kept` itself still has no runs. Its own row expects the length
  // of the silence alone, with no brackets that say where it lies.
  Remade own_copy_kept_in_runs = own_copy_kept;
  // The sum of the five runs, 4 x 4,096 + 8,192 = 24,576 frames, which is 0.512 s and shown as 0.5
  // s. The count and the runs are separate fields, so whoever changes one must change the other,
  // or the text would give a length that its stretches do not add up to.
  own_copy_kept_in_runs.silent_frames = 24'576;
  own_copy_kept_in_runs.silent_runs = five_runs;

  // One row of the table: the English text, its exact wording in two languages and, where needed,
  // the part that must survive in all of them. That last part is a view, so it may point only at a
  // literal or at something that outlives the table, as `folder` does. Without it the loop looks
  // for Lead Vox or Take 3, so a row that has neither, such as one about Drums, must give its own.
  struct Case {
    // Owns its text, because many rows are built from returned strings or by joining pieces, and
    // those temporaries are gone once the table has been built.
    std::string english;
    // The full German text, compared character by character. Numbers keep their English form, as
    // in 1.5 s with a point, and so do times such as 0:01.024.
    const char* de;
    // The full Russian text under the same rule. Where a whole text about damage follows an
    // opening such as the refusal to save, it keeps the capital letter it has when it stands
    // alone. The shorter reasons after a refused bounce begin in lower case.
    const char* ru;
    // What every language keeps of it; the audio's name where none is given.
    std::optional<std::string_view> kept = std::nullopt;
  };
  // Rows run from the discovery of damage through the ways audio is made again to refusals, saves
  // and audio kept in memory. Where the engine has a function for a text, the row calls it, so a
  // change in the engine's English shows up here as a text that is no longer recognised. A text
  // typed as a literal has no such link and must be kept equal to the engine's by hand. A new row
  // needs both translations, since each is compared in full.
  const std::vector<Case>
      cases =
          {
              {found_text(changed),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert: Es wird nach einer Kopie gesucht, die sie enthält, und bis die Statuszeile sagt, was aus ihnen wurde, wird aus dem Geänderten nichts gespeichert oder exportiert",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания: ищется копия, которая его содержит, и пока строка состояния не скажет, что с ним стало, ничего из изменённого не сохраняется и не экспортируется"},
              {found_text(damaged),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt (ihre Cache-Datei wurde gekürzt oder konnte nicht gelesen werden): Der verlorene Teil wird als Stille wiedergegeben, während nach einer Kopie gesucht wird, die sie enthält",
               "Декодированное аудио Lead Vox.wav повреждено на диске (его файл кэша был обрезан или не читается): потерянная часть звучит как тишина, пока ищется копия, которая его содержит"},
              {made_again_text(changed, source),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und wurden erneut aus lead_vox_final.wav gelesen, der Datei, aus der sie importiert wurden: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания и было заново прочитано из lead_vox_final.wav, файла, из которого оно было импортировано: оно цело"},
              {made_again_text(damaged, source),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und wurden erneut aus lead_vox_final.wav gelesen, der Datei, aus der sie importiert wurden: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav повреждено на диске и было заново прочитано из lead_vox_final.wav, файла, из которого оно было импортировано: оно цело"},
              {made_again_text(changed, named),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und wurden erneut aus der Projektkopie Audio Files/Lead Vox-1.wav gelesen: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания и было заново прочитано из копии проекта Audio Files/Lead Vox-1.wav: оно цело"},
              {made_again_text(damaged, named),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und wurden erneut aus der Projektkopie Audio Files/Lead Vox-1.wav gelesen: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav повреждено на диске и было заново прочитано из копии проекта Audio Files/Lead Vox-1.wav: оно цело"},
              {made_again_text(changed, autosave),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und wurden erneut aus der Kopie der automatischen Sicherung gelesen: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания и было заново прочитано из копии автосохранения: оно цело"},
              {made_again_text(damaged, autosave),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und wurden erneut aus der Kopie der automatischen Sicherung gelesen: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav повреждено на диске и было заново прочитано из копии автосохранения: оно цело"},
              {made_again_text(changed, whole),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und wurden aus dem neu erstellt, was ihr Cache noch enthielt: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания и было создано заново из того, что ещё оставалось в его кэше: оно цело"},
              {made_again_text(damaged, whole),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und wurden aus dem neu erstellt, was ihr Cache noch enthielt: Sie sind vollständig",
               "Декодированное аудио Lead Vox.wav повреждено на диске и было создано заново из того, что ещё оставалось в его кэше: оно цело"},
              {made_again_text(changed, whole_kept),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und wurden aus dem neu erstellt, was ihr Cache noch enthielt: Sie sind vollständig (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen)",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания и было создано заново из того, что ещё оставалось в его кэше: оно цело (хранится в памяти: папка кэша не может его принять)"},
              {made_again_text(damaged, whole_kept),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und wurden aus dem neu erstellt, was ihr Cache noch enthielt: Sie sind vollständig (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen)", "Декодированное аудио Lead Vox.wav повреждено на диске и было создано заново из того, что ещё оставалось в его кэше: оно цело (хранится в памяти: папка кэша не может его принять)"},
              {made_again_text(changed, part),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(damaged, part),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung", "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(made_changed, part),
               "Die dekodierten Audiodaten von Take 3 haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, erstellen Sie sie neu",
               "Декодированное аудио Take 3 изменилось на диске после создания, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, создайте его заново"},
              {made_again_text(made_damaged, part),
               "Die dekodierten Audiodaten von Take 3 wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, erstellen Sie sie neu",
               "Декодированное аудио Take 3 повреждено на диске, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, создайте его заново"},
              {made_again_text(changed, part_kept),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen). Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung", "Декодированное аудио Lead Vox.wav изменилось на диске после создания, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся (хранится в памяти: папка кэша не может его принять). Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(damaged, part_kept),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen). Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung", "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся (хранится в памяти: папка кэша не может его принять). Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(made_changed, part_kept),
               "Die dekodierten Audiodaten von Take 3 haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen). Um diesen Teil zurückzubekommen, erstellen Sie sie neu",
               "Декодированное аудио Take 3 изменилось на диске после создания, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся (хранится в памяти: папка кэша не может его принять). Чтобы вернуть эту часть, создайте его заново"},
              {made_again_text(made_damaged, part_kept),
               "Die dekodierten Audiodaten von Take 3 wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen). Um diesen Teil zurückzubekommen, erstellen Sie sie neu", "Декодированное аудио Take 3 повреждено на диске, и копий, которые его содержат, не осталось (lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся (хранится в памяти: папка кэша не может его принять). Чтобы вернуть эту часть, создайте его заново"},
              {lost_text(changed, "it keeps no checks"),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und konnten nicht neu erstellt werden (it keeps no checks): Sie werden so wiedergegeben, wie sie vorgefunden wurden, und Speichern oder Exportieren wird verweigert",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания, и его не удалось создать заново (it keeps no checks): оно воспроизводится в том виде, в каком было найдено, а сохранение или экспорт отклоняются"},
              {lost_text(damaged, "it keeps no checks"),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und konnten nicht neu erstellt werden (it keeps no checks): Der verlorene Teil wird als Stille wiedergegeben, und Speichern oder Exportieren wird verweigert",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и его не удалось создать заново (it keeps no checks): потерянная часть звучит как тишина, а сохранение или экспорт отклоняются"},
              {bounce_refusal,
               "Der Export mix.wav wurde nicht geschrieben: Die dekodierten Audiodaten von lead_vox_final.wav, Take 3 wurden auf dem Datenträger beschädigt (ihre Cache-Datei wurde gekürzt oder konnte nicht gelesen werden) und werden neu erstellt; versuchen Sie es erneut, sobald die Statuszeile meldet, was aus ihnen geworden ist",
               "Экспорт mix.wav не записан: декодированное аудио lead_vox_final.wav, Take 3 повреждено на диске (его файл кэша был обрезан или не читается) и создаётся заново; повторите попытку, когда строка состояния сообщит, что с ним стало"},
              {"The project was not saved: " + lost_text(damaged, "it keeps no checks"),
               "Das Projekt wurde nicht gespeichert: Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und konnten nicht neu erstellt werden (it keeps no checks): Der verlorene Teil wird als Stille wiedergegeben, und Speichern oder Exportieren wird verweigert",
               "Проект не сохранён: Декодированное аудио Lead Vox.wav повреждено на диске, и его не удалось создать заново (it keeps no checks): потерянная часть звучит как тишина, а сохранение или экспорт отклоняются"},
              // The reasons the engine words itself are said in the language too, a system's reason inside one kept.
              {lost_text(damaged, no_checks.error()), "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und konnten nicht neu erstellt werden (sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist): Der verlorene Teil wird als Stille wiedergegeben, und Speichern oder Exportieren wird verweigert", "Декодированное аудио Lead Vox.wav повреждено на диске, и его не удалось создать заново (у него нет контрольных сумм, по которым видно, что в нём цело): потерянная часть звучит как тишина, а сохранение или экспорт отклоняются"},
              {"The project was not saved: " + lost_text(damaged, "it was damaged again each time it was read"),
               "Das Projekt wurde nicht gespeichert: Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und konnten nicht neu erstellt werden (sie wurden bei jedem Lesen erneut beschädigt): Der verlorene Teil wird als Stille wiedergegeben, und Speichern oder Exportieren wird verweigert",
               "Проект не сохранён: Декодированное аудио Lead Vox.wav повреждено на диске, и его не удалось создать заново (оно повреждалось снова при каждом чтении): потерянная часть звучит как тишина, а сохранение или экспорт отклоняются"},
              {made_again_text(damaged, unreadable),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (lead_vox_final.wav kann nicht gelesen werden (Permission denied)): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (не удаётся прочитать lead_vox_final.wav (Permission denied)): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(damaged, own_copy),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(damaged, own_copy_kept),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig): 1.5 s davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt Audio Files/Lead Vox.wav so, wie es auf dem Datenträger ist. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось): 1.5 s из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте, а при сохранении Audio Files/Lead Vox.wav остаётся таким, какой он на диске. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(damaged_played, own_copy_kept_in_runs),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig): 0.5 s (auf der Zeitleiste in 5 Abschnitten von 0:00.000 bis 0:00.853) davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt Audio Files/Lead Vox.wav so, wie es auf dem Datenträger ist. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось): 0.5 s (на шкале времени в 5 отрезках с 0:00.000 до 0:00.853) из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте, а при сохранении Audio Files/Lead Vox.wav остаётся таким, какой он на диске. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(changed, own_copy_kept_in_memory),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig): 1.5 s davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt Audio Files/Lead Vox.wav so, wie es auf dem Datenträger ist (im Arbeitsspeicher gehalten: Der Cache-Ordner kann sie nicht aufnehmen). Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav изменилось на диске после создания, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось): 1.5 s из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте, а при сохранении Audio Files/Lead Vox.wav остаётся таким, какой он на диске (хранится в памяти: папка кэша не может его принять). Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              // The project's own file written anew is the audio as it is now; one a save keeps as it is, damaged.
              {made_again_text(changed, new_version),
               "Audio Files/Lead Vox.wav hat sich auf dem Datenträger geändert und wird so verwendet, wie es jetzt ist",
               "Audio Files/Lead Vox.wav изменился на диске и используется таким, какой он сейчас"},
              {new_version_unread_text(copy, "not a sound file"),
               "Audio Files/Lead Vox.wav hat sich auf dem Datenträger geändert und konnte nicht so gelesen werden, wie es jetzt ist (not a sound file): Die zuvor gelesenen Audiodaten werden weiter wiedergegeben und exportiert, und beim Speichern bleibt die Datei so, wie sie auf dem Datenträger ist",
               "Audio Files/Lead Vox.wav изменился на диске, и его не удалось прочитать таким, какой он сейчас (not a sound file): прочитанное ранее аудио продолжает звучать и экспортироваться, а при сохранении файл остаётся таким, какой он на диске"},
              {kept_on_disk_text(copy, 4'096, one_run, kRate, played_twice),
               "Audio Files/Lead Vox.wav ist auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die seine Audiodaten enthält: Das Projekt nennt die Datei weiterhin so, wie sie auf dem Datenträger ist, und 0.1 s (auf der Zeitleiste von 0:01.024 bis 0:01.109, von 0:11.024 bis 0:11.109) davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben",
               "Audio Files/Lead Vox.wav повреждён на диске, и копий, содержащих его аудио, не осталось: проект по-прежнему ссылается на файл в том виде, в каком он на диске, и 0.1 s (на шкале времени с 0:01.024 до 0:01.109, с 0:11.024 до 0:11.109) из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте"},
              {kept_on_disk_text(copy, 4'096, one_run, kRate, {}),
               "Audio Files/Lead Vox.wav ist auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die seine Audiodaten enthält: Das Projekt nennt die Datei weiterhin so, wie sie auf dem Datenträger ist, und 0.1 s (der Datei von 0:01.024 bis 0:01.109, die kein Clip auf der Zeitleiste wiedergibt) davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben",
               "Audio Files/Lead Vox.wav повреждён на диске, и копий, содержащих его аудио, не осталось: проект по-прежнему ссылается на файл в том виде, в каком он на диске, и 0.1 s (файла с 0:01.024 до 0:01.109, которые не воспроизводит ни один клип на шкале времени) из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте"},
              {kept_on_disk_text(copy, 72'000, {}, kRate, {}),
               "Audio Files/Lead Vox.wav ist auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die seine Audiodaten enthält: Das Projekt nennt die Datei weiterhin so, wie sie auf dem Datenträger ist, und 1.5 s davon werden im Mix und beim Export in einem oder mehreren Kanälen als Stille wiedergegeben",
               "Audio Files/Lead Vox.wav повреждён на диске, и копий, содержащих его аудио, не осталось: проект по-прежнему ссылается на файл в том виде, в каком он на диске, и 1.5 s из него звучат как тишина в одном или нескольких каналах в миксе и при экспорте"},
              {made_again_text(damaged, own_copy_original_gone),
               "Die dekodierten Audiodaten von Lead Vox.wav wurden auf dem Datenträger beschädigt und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig: lead_vox_final.wav ist nicht mehr vorhanden): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung",
               "Декодированное аудио Lead Vox.wav повреждено на диске, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось: lead_vox_final.wav больше не существует): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(changed, own_copy_original_changed),
               "Die dekodierten Audiodaten von Lead Vox.wav haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (sie wurden aus der projekteigenen Kopie Audio Files/Lead Vox.wav gelesen, die sich geändert hat, und es ist keine andere Kopie davon mehr übrig: lead_vox_final.wav hat sich seit dem Import geändert): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, importieren Sie das Original Lead Vox.wav erneut, notfalls aus einer Sicherung", "Декодированное аудио Lead Vox.wav изменилось на диске после создания, и копий, которые его содержат, не осталось (оно читалось из собственной копии проекта Audio Files/Lead Vox.wav, которая и изменилась, и других его копий не осталось: lead_vox_final.wav изменился после импорта): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, импортируйте оригинал Lead Vox.wav заново, при необходимости из резервной копии"},
              {made_again_text(made_changed, made_no_copy),
               "Die dekodierten Audiodaten von Take 3 haben sich seit ihrer Erstellung auf dem Datenträger geändert und es ist keine Kopie mehr übrig, die sie enthält (sie wurden vom Programm erzeugt und es ist keine Kopie mehr übrig): 1.5 s davon werden in einem oder mehreren Kanälen als Stille wiedergegeben, und beim Speichern bleibt die Stille erhalten. Um diesen Teil zurückzubekommen, erstellen Sie sie neu",
               "Декодированное аудио Take 3 изменилось на диске после создания, и копий, которые его содержат, не осталось (оно создано программой, и его копий не осталось): 1.5 s из него воспроизводятся как тишина в одном или нескольких каналах, и при сохранении тишина остаётся. Чтобы вернуть эту часть, создайте его заново"},
              // A bounce, or an edit or render of a clip or track, refused for what it reads.
              {"Nothing is bounced: " + bounce_reads.error(),
               "Es wurde nichts exportiert: Die dekodierten Audiodaten von lead_vox_final.wav haben sich auf dem Datenträger geändert und konnten nicht neu erstellt werden: sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist",
               "Ничего не экспортировано: декодированное аудио lead_vox_final.wav изменилось на диске, и его не удалось создать заново: у него нет контрольных сумм, по которым видно, что в нём цело",
               "lead_vox_final.wav"},
              {"Nothing is bounced: the decoded audio it reads changed on disk each time it was read",
               "Es wurde nichts exportiert: Die gelesenen dekodierten Audiodaten haben sich bei jedem Lesen auf dem Datenträger geändert",
               "Ничего не экспортировано: читаемое декодированное аудио менялось на диске при каждом чтении", ""},
              {"Lead Vox was not edited: " + bounce_reads.error(), "Lead Vox wurde nicht bearbeitet: Die dekodierten Audiodaten von lead_vox_final.wav haben sich auf dem Datenträger geändert und konnten nicht neu erstellt werden: sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist",
               "Не удалось отредактировать Lead Vox: декодированное аудио lead_vox_final.wav изменилось на диске, и его не удалось создать заново: у него нет контрольных сумм, по которым видно, что в нём цело"},
              {"Drums was not exported: the decoded audio it reads changed on disk each time it was read",
               "Drums wurde nicht exportiert: Die gelesenen dekodierten Audiodaten haben sich bei jedem Lesen auf dem Datenträger geändert",
               "Не удалось экспортировать Drums: читаемое декодированное аудио менялось на диске при каждом чтении",
               "Drums"},
              {"Drums was not committed: the decoded audio it reads changed on disk each time it was read",
               "Die Spur Drums wurde nicht aufgenommen: Die gelesenen dekodierten Audiodaten haben sich bei jedem Lesen auf dem Datenträger geändert",
               "Не удалось напечатать дорожку Drums: читаемое декодированное аудио менялось на диске при каждом чтении",
               "Drums"},
              {"`Drums` was not converted: " + bounce_reads.error(),
               "`Drums` wurde nicht umgewandelt: Die dekodierten Audiodaten von lead_vox_final.wav haben sich auf dem Datenträger geändert und konnten nicht neu erstellt werden: sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist",
               "Не удалось преобразовать `Drums`: декодированное аудио lead_vox_final.wav изменилось на диске, и его не удалось создать заново: у него нет контрольных сумм, по которым видно, что в нём цело",
               "`Drums`"},
              {"Lead Vox was not rendered: " + bounce_reads.error(),
               "Lead Vox wurde nicht gerendert: Die dekodierten Audiodaten von lead_vox_final.wav haben sich auf dem Datenträger geändert und konnten nicht neu erstellt werden: sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist",
               "Не удалось отрендерить Lead Vox: декодированное аудио lead_vox_final.wav изменилось на диске, и его не удалось создать заново: у него нет контрольных сумм, по которым видно, что в нём цело"},
              {"Lead Vox was not consolidated: " + bounce_reads.error(),
               "Lead Vox wurde nicht zusammengefügt: Die dekodierten Audiodaten von lead_vox_final.wav haben sich auf dem Datenträger geändert und konnten nicht neu erstellt werden: sie enthalten keine Prüfsummen, die zeigen, was davon vollständig ist",
               "Не удалось объединить Lead Vox: декодированное аудио lead_vox_final.wav изменилось на диске, и его не удалось создать заново: у него нет контрольных сумм, по которым видно, что в нём цело"},
              // A save that wrote a changed copy of the project's again.
              {"Audio Files/Lead Vox.wav changed on disk since it was read: the project's audio was written again",
               "Audio Files/Lead Vox.wav hat sich seit dem Einlesen auf dem Datenträger geändert: Die Audiodaten des Projekts wurden neu geschrieben",
               "Audio Files/Lead Vox.wav изменился на диске после чтения: аудио проекта записано заново"},
              // The project's own file gone, read again from the file it was imported from.
              {"Audio Files/Lead Vox.wav is gone and was read again from lead_vox_final.wav, the file it was imported "
               "from: it is whole, and the next save writes it back into the project",
               "Audio Files/Lead Vox.wav ist nicht mehr vorhanden und wurde erneut aus lead_vox_final.wav gelesen, der Datei, aus der es importiert wurde: Es ist vollständig, und das nächste Speichern schreibt es zurück ins Projekt",
               "Audio Files/Lead Vox.wav пропал и прочитан заново из lead_vox_final.wav, файла, из которого он был импортирован: он цел, и следующее сохранение запишет его обратно в проект"},
              // A save naming a file whose audio the program does not hold.
              {"Audio Files/Lead Vox.wav is missing or cannot be read, and no audio of it is held: the project goes "
               "on naming the file, and its clips play silence in the mix and in a bounce",
               "Audio Files/Lead Vox.wav fehlt oder kann nicht gelesen werden, und keine Audiodaten davon sind geladen: Das Projekt nennt die Datei weiterhin, und ihre Clips geben im Mix und beim Export Stille wieder",
               "Audio Files/Lead Vox.wav отсутствует или не читается, и его аудио не загружено: проект по-прежнему ссылается на файл, а его клипы звучат как тишина в миксе и при экспорте"},
              // Decoded audio the cache folder could not take, the folder and the system's reason kept.
              {"The decoded audio of Lead Vox.wav is kept in memory: " + folder +
                   " cannot take its cache (No space left on device)",
               "Die dekodierten Audiodaten von Lead Vox.wav werden im Arbeitsspeicher gehalten: Der Ordner /home/ana/.cache/DAVUD FREE/Decoded Audio kann ihren Cache nicht aufnehmen (No space left on device)",
               "Декодированное аудио Lead Vox.wav хранится в памяти: папка /home/ana/.cache/DAVUD FREE/Decoded Audio не может принять его кэш (No space left on device)"},
              {"Audio made by the program is kept in memory: " + folder +
                   " cannot take it (the written cache could not be read back)",
               "Vom Programm erzeugte Audiodaten werden im Arbeitsspeicher gehalten: Der Ordner /home/ana/.cache/DAVUD FREE/Decoded Audio kann sie nicht aufnehmen (der geschriebene Cache konnte nicht zurückgelesen werden)",
               "Аудио, созданное программой, хранится в памяти: папка /home/ana/.cache/DAVUD FREE/Decoded Audio не может его принять (записанный кэш не удалось прочитать обратно)",
               folder},
              {"What was whole of damaged audio is kept in memory: " + folder + " cannot take it (Disk quota exceeded)",
               "Der vollständige Teil beschädigter Audiodaten wird im Arbeitsspeicher gehalten: Der Ordner /home/ana/.cache/DAVUD FREE/Decoded Audio kann ihn nicht aufnehmen (Disk quota exceeded)",
               "Уцелевшая часть повреждённого аудио хранится в памяти: папка /home/ana/.cache/DAVUD FREE/Decoded Audio не может её принять (Disk quota exceeded)",
               folder},
              {"What was whole of damaged audio is kept in memory: " + folder +
                   " cannot take it (audio of this shape is not cached)",
               "Der vollständige Teil beschädigter Audiodaten wird im Arbeitsspeicher gehalten: Der Ordner /home/ana/.cache/DAVUD FREE/Decoded Audio kann ihn nicht aufnehmen (Audiodaten dieser Form werden nicht im Cache abgelegt)",
               "Уцелевшая часть повреждённого аудио хранится в памяти: папка /home/ana/.cache/DAVUD FREE/Decoded Audio не может её принять (аудио такой формы не кэшируется)",
               folder},
              {"What was whole of damaged audio is kept in memory: " + folder + " cannot take it",
               "Der vollständige Teil beschädigter Audiodaten wird im Arbeitsspeicher gehalten: Der Ordner /home/ana/.cache/DAVUD FREE/Decoded Audio kann ihn nicht aufnehmen",
               "Уцелевшая часть повреждённого аудио хранится в памяти: папка /home/ana/.cache/DAVUD FREE/Decoded Audio не может её принять",
               folder},
          };
  // status_words takes a lookup for interface labels. This one finds nothing, so the expected
  // wording cannot depend on what a label is called in the interface.
  const auto ui_label = [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; };
  for (const Case& c : cases) {
    // The language is a setting shared by the whole interface and not an argument, so it has to be
    // stored before each call whose result is checked.
    i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
    // A mismatch prints the English text as the key to the row and the loop goes on, so one run
    // shows every row that is wrong.
    EXPECT_EQ(status_words(c.english, ui_label), c.de) << c.english;
    i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::Ru));
    // Goes through status_words, as the German check does, so these two also prove that the status
    // line passes texts about damage on to their translation. The loop that follows calls
    // damage_words directly.
    EXPECT_EQ(status_words(c.english, ui_label), c.ru) << c.english;
    // Every language of the table says it in its own words, the names kept.
    for (std::uint8_t lang = 1; lang < i18n::lang_count; ++lang) {
      // Starts at 1 because 0 is English. The loop covers the languages that have no exact wording
      // in the table, and German and Russian once more, so a language added to the list is tested
      // without a change here.
      i18n::CURRENT.store(lang);
      // The result is optional: a value means that the text was recognised and put into the
      // current language, and nullopt means that it is none of the texts about damage.
      const auto said = damage_words(c.english);
      // Has to stop the test here, since the lines below read the value inside the optional.
      ASSERT_TRUE(said) << c.english;
      // The exact wording is not known here for most languages, so the test asks for less: the
      // text must at least differ from the English. An entry left untranslated is caught this way,
      // and the message gives the code of the language it belongs to.
      EXPECT_NE(*said, c.english) << i18n::lang_codes[lang];
      // The conditional binds more loosely than the or, so this reads as: the given part if there
      // is one, otherwise either of the two usual names. The search respects case, so
      // lead_vox_final.wav does not count as Lead Vox, and a row that shows only that file has to
      // give it as its kept part.
      const bool names = c.kept ? said->find(*c.kept) != std::string::npos
                                : said->find("Lead Vox") != std::string::npos || said->find("Take 3") != std::string::npos;
      // Prints the translated text and not the English one, because what matters on failure is
      // what became of the name in it.
      EXPECT_TRUE(names) << *said;
    }
    // In English the text is left byte for byte.
    i18n::CURRENT.store(0);
    // The language is back on English, and the text must come out exactly as it went in. Storing 0
    // at the end of each round also leaves the setting on English for whatever test runs next.
    EXPECT_EQ(status_words(c.english, ui_label), c.english);
  }
}

// Texts that only begin like one of them are left as they are.
TEST(DamageWords, OtherTextsAreNotTaken) {
  // A language other than English has to be set, since English leaves even the known texts
  // unchanged and the checks below would then say little about recognition.
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
  // Each text shares its opening or its subject with one in the table and then goes another way.
  // The first says kept in memory but names no folder that cannot take the audio. The second opens
  // like a refused save but gives a full disk as the reason. Nothing is bounced stands without any
  // reason, and the last one stops before it says what b.wav is or that the audio is whole.
  // Matching on the opening words alone would take them wrongly.
  for (const char* text : {"The decoded audio of a.wav is kept in memory: the cache folder cannot be written",
                           "The project was not saved: disk full", "The bounce mix.wav could not be written",
                           "Exported mix.wav (peak -1.0 dBFS, -14.0 LUFS)", "Nothing is bounced",
                           "The decoded audio of a.wav was damaged on disk and was read again from b.wav"}) {
    // The answer must be nullopt and not the same text handed back, because nullopt is how the
    // function says that a text is not one of its own. A half-translated sentence would fail here
    // too.
    EXPECT_EQ(damage_words(text), std::nullopt) << text;
  }
  // Puts the shared setting back to English, so that tests which run later in the same program do
  // not get German texts.
  i18n::CURRENT.store(0);
}

}  // namespace damage_words_test
