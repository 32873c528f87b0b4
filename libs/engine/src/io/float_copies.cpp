#include "davud/engine/io/float_copies.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <mutex>
#include <vector>

#include "davud/model/source.h"

namespace davud_engine::io::float_copies {

namespace {

struct Offer {
  std::weak_ptr<const davud_model::source::SourceAudio> audio;  // tells identity, keeps nothing alive
  std::shared_ptr<const davud_anchored::Folder> folder;
  std::string name;
  struct stat made {};
  bool named = false;
  bool in_place = false;  // the audio's own file: linked whatever the save
  SavedInto saved_into;
  // The index written with it (its checks and overview), when both were just
  // written whole from the very samples the checks were made of, as it was
  // then: while the two are as `made` and `index_made` say, nothing need
  // read them again to tell. Empty for a copy found from before.
  std::string index;
  struct stat index_made {};
};

struct Offers {
  std::mutex lock;
  std::vector<Offer> list;
};

Offers& process_offers() {
  static Offers offers;
  return offers;
}

bool same_folder(const davud_anchored::Folder& a, const davud_anchored::Folder& b) {
  struct stat one {};
  struct stat two {};
  return ::fstat(a.fd(), &one) == 0 && ::fstat(b.fd(), &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether `name` in `folder` is the file `made` describes, unchanged: the
// same file, length, links and times (a write or a change of its metadata
// moves them).
bool still(const davud_anchored::Folder& folder, const std::string& name, const struct stat& made) {
  struct stat now {};
  if (::fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(now.st_mode) && now.st_dev == made.st_dev && now.st_ino == made.st_ino &&
         now.st_size == made.st_size && now.st_nlink == made.st_nlink && same_time(now.st_mtim, made.st_mtim) &&
         same_time(now.st_ctim, made.st_ctim);
}

bool unchanged(const Offer& offer) { return still(*offer.folder, offer.name, offer.made); }

// Whether the file and its index are both still as they were written whole.
bool as_written_whole(const Offer& offer) {
  return !offer.index.empty() && unchanged(offer) && still(*offer.folder, offer.index, offer.index_made);
}

void add_offer(const std::shared_ptr<const davud_model::source::SourceAudio>& audio,
               const davud_anchored::Folder& folder, const std::string& name, bool named, bool in_place,
               SavedInto saved_into = {}, std::string index = {}) {
  struct stat made {};
  if (!audio || ::fstatat(folder.fd(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(made.st_mode)) return;
  struct stat index_made {};
  if (!index.empty() &&
      (::fstatat(folder.fd(), index.c_str(), &index_made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(index_made.st_mode))) {
    index.clear();
  }
  Offers& offers = process_offers();
  const std::scoped_lock hold(offers.lock);
  std::erase_if(offers.list, [&](const Offer& o) {
    return o.audio.expired() || (o.name == name && same_folder(*o.folder, folder));
  });
  offers.list.push_back(Offer{audio, std::make_shared<const davud_anchored::Folder>(folder), name, made, named,
                              in_place, std::move(saved_into), std::move(index), index_made});
}

}  // namespace

void offer(const std::shared_ptr<const davud_model::source::SourceAudio>& audio, const davud_anchored::Folder& folder,
           const std::string& name, bool named, SavedInto saved_into) {
  add_offer(audio, folder, name, named, false, std::move(saved_into));
}

void offer_read_in_place(const std::shared_ptr<const davud_model::source::SourceAudio>& audio,
                         const davud_anchored::Folder& folder, const std::string& name,
                         const std::string& written_with_index) {
  add_offer(audio, folder, name, false, true, {}, written_with_index);
}

bool link_read_in_place(const davud_model::source::SourceAudio& audio, const davud_anchored::Folder& to,
                        const std::string& name) {
  Offers& offers = process_offers();
  const std::scoped_lock hold(offers.lock);
  const auto found = std::find_if(offers.list.begin(), offers.list.end(), [&](const Offer& o) {
    return o.in_place && o.audio.lock().get() == &audio && unchanged(o);
  });
  if (found == offers.list.end()) return false;
  if (::linkat(found->folder->fd(), found->name.c_str(), to.fd(), name.c_str(), 0) != 0) return false;
  // Offered on as it is now, with the link.
  struct stat now {};
  if (::fstatat(found->folder->fd(), found->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_ino != found->made.st_ino || now.st_dev != found->made.st_dev) {
    offers.list.erase(found);
  } else {
    found->made = now;
  }
  return true;
}

bool withdraw(const davud_anchored::Folder& folder, const std::string& name) {
  Offers& offers = process_offers();
  const std::scoped_lock hold(offers.lock);
  const auto found = std::find_if(offers.list.begin(), offers.list.end(), [&](const Offer& o) {
    return o.name == name && same_folder(*o.folder, folder);
  });
  if (found == offers.list.end()) return false;
  offers.list.erase(found);
  return true;
}

std::optional<davud_anchored::Temporary> take(const davud_model::source::SourceAudio& audio,
                                              const davud_anchored::Folder& to, const std::string& name, bool may_link,
                                              Lent& lent) {
  Offers& offers = process_offers();
  const std::scoped_lock hold(offers.lock);
  const auto matches = [&](const Offer& o) {
    return o.audio.lock().get() == &audio && (may_link || !o.named || o.in_place);
  };
  // An offer changed since is dropped, and the next one tried; one that
  // cannot be taken into `to` (a file on another disk, which can be neither
  // linked nor moved there) stays for a save on its own disk, and the next
  // one is tried too: what a save keeps is a file on the disk it saves to.
  // The end is asked for only once an erase is done: one taken before it is
  // past the shortened list.
  auto found = std::find_if(offers.list.begin(), offers.list.end(), matches);
  while (found != offers.list.end()) {
    if (!unchanged(*found)) {
      const auto next = offers.list.erase(found);
      found = std::find_if(next, offers.list.end(), matches);
      continue;
    }
    const bool link = found->named || found->in_place;
    // Told before the link moves the file's links and change time.
    const bool whole = as_written_whole(*found);
    auto taken = to.take_in(name, *found->folder, found->name, !link);
    if (!taken) {
      found = std::find_if(std::next(found), offers.list.end(), matches);
      continue;
    }
    if (link) {
      lent = Lent{found->folder,        found->name,         found->made.st_dev,  found->made.st_ino,
                  found->named,         found->in_place,     found->made.st_size, found->made.st_mtim,
                  found->saved_into,    whole};
    }
    // Offered no more: the project has it now (or removes it again).
    offers.list.erase(found);
    return std::move(*taken);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> offered_file(const davud_model::source::SourceAudio& audio) {
  Offers& offers = process_offers();
  const std::scoped_lock hold(offers.lock);
  const auto found = std::find_if(offers.list.begin(), offers.list.end(), [&](const Offer& o) {
    return o.audio.lock().get() == &audio && unchanged(o);
  });
  if (found == offers.list.end()) return std::nullopt;
  return found->folder->shown() / found->name;
}

void settle(const Lent& lent) {
  if (!lent.folder) return;
  struct stat now {};
  if (::fstatat(lent.folder->fd(), lent.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == lent.device &&
      now.st_ino == lent.inode) {
    ::unlinkat(lent.folder->fd(), lent.name.c_str(), 0);
  }
}

void give_back(const std::shared_ptr<const davud_model::source::SourceAudio>& audio, const Lent& lent) {
  if (!lent.folder) return;
  struct stat now {};
  // The link and its removal moved only the file's count of links and its
  // change time; anything else means another hand, and nothing is offered.
  if (::fstatat(lent.folder->fd(), lent.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      now.st_dev != lent.device || now.st_ino != lent.inode || now.st_size != lent.size ||
      !same_time(now.st_mtim, lent.written)) {
    return;
  }
  // Its change time moved with the link, so nothing tells that only the link
  // moved it: offered as a copy found from before, checked when taken.
  add_offer(audio, *lent.folder, lent.name, lent.named, lent.in_place, lent.saved_into);
}

}  // namespace davud_engine::io::float_copies
