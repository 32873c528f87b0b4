/*
 * Runs the update check on a detached thread and writes the outcome into a Known. tick is built
 * for repeated calls: while a channel is outstanding it looks for the answer, otherwise it decides
 * whether a check is due and calls start. Thread and UpdateCheck meet only in the Channel, under
 * its mutex, and nothing joins the thread. The remaining functions turn the outcome into text for
 * the user.
 */
#include "davud/ui/updates/check.h"

#include <pthread.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace davud_ui::updates {

// Held by shared_ptr on both sides, so it lasts until the later of the two lets go. closed means
// the thread is done; text may still be empty then, when the fetch failed.
struct UpdateCheck::Channel {
  std::mutex mutex;
  bool sent = false;
  bool closed = false;
  std::optional<std::string> text;
};

UpdateCheck::UpdateCheck() = default;
UpdateCheck::~UpdateCheck() = default;

namespace {

// The body of the "update-check" thread.
void fetch_manifest(const SharedFetch& fetch, const std::shared_ptr<UpdateCheck::Channel>& channel, const std::string& url,
                    const std::function<void()>& repaint) {
  pthread_setname_np(pthread_self(), "update-check");
  std::optional<std::string> text;
  // An exception leaving a thread's function would end the process, so whatever the fetch throws
  // stops here.
  try {
    text = (*fetch)(url);
  } catch (...) {
    text.reset();  // a fetch that throws counts as no answer
  }
  {
    const std::lock_guard lock(channel->mutex);
    channel->text = std::move(text);
    channel->sent = true;
    channel->closed = true;
  }
  // Called after the lock is released and on this thread, so the callback has to be one that may
  // run off the UI thread.
  if (repaint) repaint();
}

}  // namespace

void UpdateCheck::start(Known& known, const SharedFetch& fetch, std::uint64_t now, const std::function<void()>& repaint,
                        std::string_view url) {
  if (channel_) return;
  // Set before anything can fail, so a failed start also holds back the next automatic try for
  // kRetryAfter.
  known.tried_at = now;
  if (!fetch || !*fetch) {
    known.status = CheckStatus::Failed;
    return;
  }
  auto channel = std::make_shared<Channel>();
  try {
    // std::thread copies its arguments; the url becomes a string because the view may not outlive
    // this call.
    std::thread(fetch_manifest, fetch, channel, std::string(url), repaint).detach();
  } catch (const std::system_error&) {
    known.status = CheckStatus::Failed;
    return;
  }
  // Kept only once the thread exists: a channel without a thread would stay unclosed and block
  // later checks.
  channel_ = std::move(channel);
  known.status = CheckStatus::Checking;
}

void UpdateCheck::tick(Known& known, const SharedFetch& fetch, std::uint64_t now, const std::function<void()>& repaint,
                       std::string_view url) {
  if (channel_) {
    std::optional<std::string> text;
    {
      const std::lock_guard lock(channel_->mutex);
      if (!channel_->closed) return;
      if (channel_->sent) text = std::move(channel_->text);
    }
    channel_.reset();
    // A failed fetch and a text that read rejects both end as Failed, leaving checked_at and
    // release as they were.
    const auto release = text ? read(*text) : std::nullopt;
    if (!release) {
      known.status = CheckStatus::Failed;
      return;
    }
    known.checked_at = now;
    const auto theirs = numbers(release->version);
    const auto ours = numbers(kRunningVersion);
    // If either version yields no numbers, the result is UpToDate.
    known.status = theirs && ours && *theirs > *ours ? CheckStatus::Newer : CheckStatus::UpToDate;
    known.release = release;
    return;
  }
  // A request by hand skips the automatic switch and both waiting times. One made during a running
  // check stays set until a tick after that check's answer.
  if (known.check_now) {
    known.check_now = false;
    start(known, fetch, now, repaint, url);
    return;
  }
  if (!known.automatic || !fetch || !*fetch) return;
  auto recent = [now](const std::optional<std::uint64_t>& at, std::uint64_t span) {
    // A time later than now, as after the clock was set back, is not recent; the test also keeps
    // the unsigned subtraction from wrapping.
    return at && now >= *at && now - *at < span;
  };
  if (recent(known.checked_at, kCheckEvery) || recent(known.tried_at, kRetryAfter)) return;
  start(known, fetch, now, repaint, url);
}

nlohmann::ordered_json command(Known& known) {
  known.check_now = true;
  return {{"version", std::string(kRunningVersion)}};
}

}  // namespace davud_ui::updates

#include "davud/ui/i18n/translate.h"

namespace davud_ui::updates {

std::string checked_text(std::optional<std::uint64_t> checked_at, std::uint64_t now) {
  if (!checked_at) return std::string(i18n::tr("Never checked"));
  // Counts whole elapsed spans, not calendar days: one and a half spans give 1.
  const std::uint64_t days = now > *checked_at ? (now - *checked_at) / kCheckEvery : 0;
  if (days == 0) return std::string(i18n::tr("Checked today"));
  if (days == 1) return std::string(i18n::tr("Checked yesterday"));
  return std::string(i18n::tr("Checked")) + " " + std::to_string(days) + " " + std::string(i18n::tr("days ago"));
}

}  // namespace davud_ui::updates

namespace davud_ui::updates {

namespace {

std::optional<std::uint32_t> unsigned_in(std::string_view piece) {
  // Nine digits reach 999999999 at most, which fits 32 bits; ten might not.
  if (piece.empty() || piece.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> release_date(std::string_view date, bool english) {
  static constexpr std::array<const char*, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string_view, 3> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (start > date.size()) return std::nullopt;
    const auto dash = date.find('-', start);
    pieces[i] = date.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // Without another dash, start lands one past the end and the next pass gives up, so "2024-03"
    // is rejected. "2024-03-07" becomes "March 7, 2024" or "07/03/2024".
    start = dash == std::string_view::npos ? date.size() + 1 : dash + 1;
  }
  const auto year = unsigned_in(pieces[0]);
  const auto month = unsigned_in(pieces[1]);
  const auto day = unsigned_in(pieces[2]);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  char text[64];
  if (english) {
    std::snprintf(text, sizeof text, "%s %u, %u", months[*month - 1], *day, *year);
  } else {
    std::snprintf(text, sizeof text, "%02u/%02u/%u", *day, *month, *year);
  }
  return std::string(text);
}

void remind_later(Known& known, std::uint64_t now) { known.later_until = now + kCheckEvery; }

std::string available_line(std::string_view release_version, std::string_view running) {
  std::string line = "DAVUD FREE ";
  line += release_version;
  line += ' ';
  line += i18n::tr("is available");
  line += ". ";
  line += i18n::tr("You have version");
  line += ' ';
  line += running;
  line += ". ";
  line += i18n::tr("Would you like to download it now?");
  return line;
}

}  // namespace davud_ui::updates
