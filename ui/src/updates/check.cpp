#include "davud/ui/updates/check.h"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace davud_ui::updates {

struct UpdateCheck::Channel {
  std::mutex mutex;
  bool sent = false;
  bool closed = false;
  std::optional<std::string> text;
};

UpdateCheck::UpdateCheck() = default;
UpdateCheck::~UpdateCheck() = default;

namespace check_detail {

// The body of the "update-check" thread.
void fetch_manifest(const SharedFetch& fetch, const std::shared_ptr<UpdateCheck::Channel>& channel, const std::string& url,
                    const std::function<void()>& repaint) {
  pthread_setname_np(pthread_self(), "update-check");
  std::optional<std::string> text;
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
  if (repaint) repaint();
}

}  // namespace check_detail

void UpdateCheck::start(Known& known, const SharedFetch& fetch, std::uint64_t now, const std::function<void()>& repaint,
                        std::string_view url) {
  if (channel_) return;
  known.tried_at = now;
  if (!fetch || !*fetch) {
    known.status = CheckStatus::Failed;
    return;
  }
  auto channel = std::make_shared<Channel>();
  try {
    std::thread(check_detail::fetch_manifest, fetch, channel, std::string(url), repaint).detach();
  } catch (const std::system_error&) {
    known.status = CheckStatus::Failed;
    return;
  }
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
    const auto release = text ? read(*text) : std::nullopt;
    if (!release) {
      known.status = CheckStatus::Failed;
      return;
    }
    known.checked_at = now;
    const auto theirs = numbers(release->version);
    const auto ours = numbers(kRunningVersion);
    known.status = theirs && ours && *theirs > *ours ? CheckStatus::Newer : CheckStatus::UpToDate;
    known.release = release;
    return;
  }
  if (known.check_now) {
    known.check_now = false;
    start(known, fetch, now, repaint, url);
    return;
  }
  if (!known.automatic || !fetch || !*fetch) return;
  auto recent = [now](const std::optional<std::uint64_t>& at, std::uint64_t span) {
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
  const std::uint64_t days = now > *checked_at ? (now - *checked_at) / kCheckEvery : 0;
  if (days == 0) return std::string(i18n::tr("Checked today"));
  if (days == 1) return std::string(i18n::tr("Checked yesterday"));
  return std::string(i18n::tr("Checked")) + " " + std::to_string(days) + " " + std::string(i18n::tr("days ago"));
}

}  // namespace davud_ui::updates
