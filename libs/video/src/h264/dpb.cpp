/*
 * Holds decoded frames for as long as they serve as references or wait for output, and hands the
 * waiting ones out by lowest poc. Reference marks and the output flag are independent, and an
 * entry is erased once it has neither. Lists for a picture's slices are built from the marks of
 * earlier pictures, so that must happen before store adds the picture itself. store does not clear
 * old references for an IDR picture; idr does, and has to run first. Output goes to the caller's
 * vector, in the order pictures leave.
 */
#include "davud/video/h264/dpb.hpp"

#include <algorithm>

namespace davud_video::h264::dpb {

// frame_num wraps, so a stored number above the current one dates from before the wrap and becomes
// negative. With a maximum of 16 and cur 2, frame 14 gives -2 and sorts as older than frame 1.
int32_t Dpb::pic_num(const DpbEntry& e, uint32_t cur, uint32_t max_frame_num) const {
  return e.frame_num > cur ? static_cast<int32_t>(e.frame_num) - static_cast<int32_t>(max_frame_num)
                           : static_cast<int32_t>(e.frame_num);
}

// Erasing shifts entries_, so indexes, pointers and references into it must not be used after this
// call.
void Dpb::prune() {
  std::erase_if(entries_, [](const DpbEntry& e) { return !e.short_ref && !e.long_ref && !e.needed_for_output; });
}

// Outputs the waiting picture with the lowest poc, the earlier stored one on a tie. A picture
// still marked as a reference stays in the buffer, so a successful bump does not always free a
// slot.
bool Dpb::bump(std::vector<Output>& out) {
  int best = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].needed_for_output) continue;
    if (best < 0 || entries_[i].poc < entries_[best].poc) best = static_cast<int>(i);
  }
  if (best < 0) return false;
  DpbEntry& e = entries_[best];
  // The frame handle is copied out before prune, which may erase this very entry.
  out.push_back({e.frame, e.meta, e.poc});
  e.needed_for_output = false;
  prune();
  return true;
}

void Dpb::flush(std::vector<Output>& out) {
  while (bump(out)) {
  }
  prune();
}

void Dpb::idr(bool no_output, std::vector<Output>& out) {
  // Marks are cleared first so that the flush below leaves the buffer empty; with no_output,
  // waiting pictures are dropped without being output.
  for (auto& e : entries_) e.short_ref = e.long_ref = false;
  if (no_output) {
    entries_.clear();
  } else {
    flush(out);
  }
  max_long_term_frame_idx_.reset();
}

// Makes room for one more reference: with max_refs 4, three short-term and one long-term frame,
// the oldest short-term mark is cleared and three references remain. Long-term frames count
// towards the limit but are not removed here. Only marks change; the caller has to prune.
void Dpb::sliding_window(uint32_t max_refs, uint32_t cur, uint32_t max_frame_num) {
  uint32_t n_short = 0, n_long = 0;
  for (const auto& e : entries_) {
    n_short += e.short_ref;
    n_long += e.long_ref;
  }
  while (n_short > 0 && n_short + n_long >= std::max(max_refs, 1u)) {
    int oldest = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].short_ref) continue;
      if (oldest < 0 || pic_num(entries_[i], cur, max_frame_num) < pic_num(entries_[oldest], cur, max_frame_num))
        oldest = static_cast<int>(i);
    }
    entries_[oldest].short_ref = false;
    --n_short;
  }
}

void Dpb::store(const slice::SliceHeader& h, picture::FramePtr frame, int32_t poc,
                std::shared_ptr<const OutputMeta> meta, std::vector<Output>& out) {
  const auto& sps = *h.sps;
  const uint32_t max_frame_num = sps.max_frame_num();
  DpbEntry cur;
  cur.frame = std::move(frame);
  cur.meta = std::move(meta);
  cur.frame_num = h.frame_num;
  cur.poc = poc;
  cur.needed_for_output = true;
  // With nal_ref_idc 0 both marks stay false, so the picture is kept for output alone.
  if (h.nal_ref_idc != 0) {
    if (h.idr) {
      if (h.long_term_reference_flag) {
        cur.long_ref = true;
        cur.long_term_frame_idx = 0;
        max_long_term_frame_idx_ = 0;
      } else {
        cur.short_ref = true;
      }
    } else if (h.adaptive_ref_pic_marking_mode_flag) {
      // The current picture is not in entries_ yet, so its long-term choice is remembered until
      // all commands have run.
      bool current_long = false;
      for (const auto& m : h.mmcos) {
        switch (m.op) {
          case 1: {
            // With frame_num 5 and a coded value of 1, x is 3. A negative x is valid too and
            // matches a frame from before the wrap, as pic_num returns the same scale.
            const int32_t x = static_cast<int32_t>(h.frame_num) - static_cast<int32_t>(m.difference_of_pic_nums_minus1) - 1;
            for (auto& e : entries_)
              if (e.short_ref && pic_num(e, h.frame_num, max_frame_num) == x) e.short_ref = false;
            break;
          }
          case 2:
            for (auto& e : entries_)
              if (e.long_ref && e.long_term_frame_idx == m.long_term_pic_num) e.long_ref = false;
            break;
          case 3: {
            const int32_t x = static_cast<int32_t>(h.frame_num) - static_cast<int32_t>(m.difference_of_pic_nums_minus1) - 1;
            // The index is freed from its old holder before it is given out again, so two frames
            // never share it through this command.
            for (auto& e : entries_)
              if (e.long_ref && e.long_term_frame_idx == m.long_term_frame_idx) e.long_ref = false;
            for (auto& e : entries_)
              if (e.short_ref && pic_num(e, h.frame_num, max_frame_num) == x) {
                e.short_ref = false;
                e.long_ref = true;
                e.long_term_frame_idx = m.long_term_frame_idx;
              }
            break;
          }
          // A coded 0 allows no long-term frames and unmarks them all; a coded 3 allows indexes 0
          // to 2 and unmarks those above.
          case 4:
            if (m.max_long_term_frame_idx_plus1 == 0) max_long_term_frame_idx_.reset();
            else max_long_term_frame_idx_ = m.max_long_term_frame_idx_plus1 - 1;
            for (auto& e : entries_)
              if (e.long_ref && (!max_long_term_frame_idx_ || e.long_term_frame_idx > *max_long_term_frame_idx_))
                e.long_ref = false;
            break;
          case 5:
            for (auto& e : entries_) e.short_ref = e.long_ref = false;
            max_long_term_frame_idx_.reset();
            // Order values restart: everything waiting leaves first.
            flush(out);
            cur.frame_num = 0;
            cur.poc = 0;
            break;
          case 6:
            for (auto& e : entries_)
              if (e.long_ref && e.long_term_frame_idx == m.long_term_frame_idx) e.long_ref = false;
            current_long = true;
            cur.long_term_frame_idx = m.long_term_frame_idx;
            break;
          default: break;
        }
      }
      if (current_long) cur.long_ref = true;
      else cur.short_ref = true;
    } else {
      // Runs before the current picture is added, so the total including it stays within the
      // limit.
      sliding_window(sps.max_num_ref_frames, h.frame_num, max_frame_num);
      cur.short_ref = true;
    }
  }
  // Frames unmarked above must go before the fullness test, or they would force early output.
  prune();
  // A full buffer: a non-reference picture that comes before everything
  // waiting leaves at once; otherwise waiting pictures leave to make room.
  // The test is repeated after every picture that leaves: once the earlier
  // ones are out, the current one may come before all that still wait.
  while (entries_.size() >= max_frames) {
    if (!cur.short_ref && !cur.long_ref) {
      bool first = true;
      for (const auto& e : entries_)
        if (e.needed_for_output && e.poc < cur.poc) first = false;
      if (first) {
        // With 8 and 12 waiting, a poc of 6 goes straight out and is never stored, as nothing will
        // refer to it.
        out.push_back({cur.frame, cur.meta, cur.poc});
        return;
      }
    }
    if (!bump(out)) break;
  }
  if (entries_.size() >= max_frames) {
    // No picture waits for output and all are references: drop the oldest reference.
    sliding_window(0, h.frame_num, max_frame_num);
    prune();
  }
  entries_.push_back(std::move(cur));
  // At most reorder pictures may wait. With reorder 2 and waiting poc values 0, 4 and 2, picture 0
  // leaves. The picture just stored can be the one that goes.
  for (;;) {
    uint32_t waiting = 0;
    for (const auto& e : entries_) waiting += e.needed_for_output;
    if (waiting <= reorder) break;
    if (!bump(out)) break;
  }
}

void Dpb::fill_frame_num_gap(uint32_t prev, uint32_t frame_num, uint32_t max_frame_num, uint32_t max_num_ref_frames,
                             const std::function<std::pair<picture::FramePtr, std::shared_ptr<const OutputMeta>>()>& make_frame,
                             const std::function<void(uint32_t)>& per_number) {
  std::vector<uint32_t> missing;
  for (uint32_t g = (prev + 1) % max_frame_num; g != frame_num && missing.size() < max_frame_num;
       g = (g + 1) % max_frame_num)
    missing.push_back(g);
  const size_t keep = std::max<uint32_t>(max_num_ref_frames, 1);
  for (size_t i = 0; i < missing.size(); ++i) {
    const uint32_t g = missing[i];
    per_number(g);
    // Earlier frames would slide out again before the end, so only the last keep numbers get one:
    // of 10 missing with keep 4, the first 6 are skipped. per_number still runs for each.
    if (i + keep < missing.size()) continue;
    sliding_window(max_num_ref_frames, g, max_frame_num);
    auto [frame, meta] = make_frame();
    DpbEntry e;
    // poc must be read before the frame handle is moved away.
    e.poc = frame->poc;
    e.frame = std::move(frame);
    e.meta = std::move(meta);
    e.frame_num = g;
    e.short_ref = true;
    e.non_existing = true;
    entries_.push_back(std::move(e));
  }
  prune();
}

// Builds the default order, applies the slice's modifications, then fills holes. If list 1 fails,
// list 0 is already filled, so the lists are not usable after an error.
error::Result<void> Dpb::build_ref_lists(const slice::SliceHeader& h, int32_t cur_poc,
                                         std::vector<picture::RefPic> lists[2]) const {
  lists[0].clear();
  lists[1].clear();
  if (h.slice_kind == slice::SliceKind::I || h.slice_kind == slice::SliceKind::SI) return {};
  const uint32_t max_frame_num = h.sps->max_frame_num();
  const uint32_t cur = h.frame_num;
  std::vector<const DpbEntry*> shorts, longs;
  for (const auto& e : entries_) {
    if (e.short_ref) shorts.push_back(&e);
    if (e.long_ref) longs.push_back(&e);
  }
  std::stable_sort(longs.begin(), longs.end(),
                   [](const DpbEntry* a, const DpbEntry* b) { return a->long_term_frame_idx < b->long_term_frame_idx; });
  std::vector<const DpbEntry*> init[2];
  // P slices take short-term frames from highest to lowest pic_num, then long-term ones by rising
  // index.
  if (h.slice_kind == slice::SliceKind::P || h.slice_kind == slice::SliceKind::SP) {
    std::stable_sort(shorts.begin(), shorts.end(), [&](const DpbEntry* a, const DpbEntry* b) {
      return pic_num(*a, cur, max_frame_num) > pic_num(*b, cur, max_frame_num);
    });
    init[0] = shorts;
    init[0].insert(init[0].end(), longs.begin(), longs.end());
  } else {
    std::vector<const DpbEntry*> before, after;
    // B slices go by distance in poc on each side. For cur_poc 4 and stored 0, 2, 6, 8, list 0 is
    // 2, 0, 6, 8 and list 1 is 6, 8, 2, 0.
    for (auto* e : shorts) (e->poc < cur_poc ? before : after).push_back(e);
    std::stable_sort(before.begin(), before.end(), [](const DpbEntry* a, const DpbEntry* b) { return a->poc > b->poc; });
    std::stable_sort(after.begin(), after.end(), [](const DpbEntry* a, const DpbEntry* b) { return a->poc < b->poc; });
    init[0] = before;
    init[0].insert(init[0].end(), after.begin(), after.end());
    init[0].insert(init[0].end(), longs.begin(), longs.end());
    init[1] = after;
    init[1].insert(init[1].end(), before.begin(), before.end());
    init[1].insert(init[1].end(), longs.begin(), longs.end());
    // The lists come out equal when all short-term frames lie on one side; swapping the first two
    // makes them differ. This compares full lists, before they are cut to n.
    if (init[1].size() > 1 && init[1] == init[0]) std::swap(init[1][0], init[1][1]);
  }
  const int nlists = h.slice_kind == slice::SliceKind::B ? 2 : 1;
  for (int l = 0; l < nlists; ++l) {
    const size_t n = h.num_ref_idx_active[l];
    std::vector<const DpbEntry*> list = init[l];
    if (list.size() > n) list.resize(n);
    list.resize(n, nullptr);
    // Each difference is relative to the previous result, so pred carries on between entries and
    // restarts for each list.
    int32_t pred = static_cast<int32_t>(cur);
    size_t ref_idx = 0;
    for (const auto& mod : h.ref_pic_list_modification[l]) {
      if (mod.idc == 4 || mod.idc == 5) continue;
      if (ref_idx >= n) return error::invalid("too many ref_pic_list_modification entries");
      const DpbEntry* pick = nullptr;
      bool is_long = false;
      int32_t target = 0;
      if (mod.idc == 0 || mod.idc == 1) {
        // This bound lets a single wrap correction bring the result back into range. With cur 2, a
        // maximum of 16, idc 0 and value 3, 2 - 4 wraps to 14, and the target becomes -2, the
        // pic_num of frame 14.
        if (mod.value >= max_frame_num) return error::invalid("abs_diff_pic_num_minus1 out of range");
        const int32_t diff = static_cast<int32_t>(mod.value) + 1;
        int32_t no_wrap;
        if (mod.idc == 0) {
          no_wrap = pred - diff;
          if (no_wrap < 0) no_wrap += static_cast<int32_t>(max_frame_num);
        } else {
          no_wrap = pred + diff;
          if (no_wrap >= static_cast<int32_t>(max_frame_num)) no_wrap -= static_cast<int32_t>(max_frame_num);
        }
        pred = no_wrap;
        target = no_wrap > static_cast<int32_t>(cur) ? no_wrap - static_cast<int32_t>(max_frame_num) : no_wrap;
        for (auto* e : shorts)
          if (!pick && pic_num(*e, cur, max_frame_num) == target) pick = e;
      } else if (mod.idc == 2) {
        is_long = true;
        target = static_cast<int32_t>(mod.value);
        for (auto* e : longs)
          if (!pick && static_cast<int32_t>(e->long_term_frame_idx) == target) pick = e;
      } else {
        continue;
      }
      if (!pick) {
        // The picture is missing: the position keeps what it holds.
        ++ref_idx;
        continue;
      }
      // The list briefly holds n + 1 entries. The loop closes the gap left by the picked frame's
      // later copy: picking C for the front of A, B, C gives C, A, B, C and then C, A, B. Without
      // such a copy, the last entry falls off.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(ref_idx), pick);
      size_t nidx = ref_idx + 1;
      for (size_t c = ref_idx + 1; c < list.size(); ++c) {
        const DpbEntry* e = list[c];
        const bool same = e && (is_long ? (e->long_ref && static_cast<int32_t>(e->long_term_frame_idx) == target)
                                        : e == pick);
        if (!same) list[nidx++] = e;
      }
      list.resize(n);
      ++ref_idx;
    }
    // Empty positions take the first filled one, else the newest stored frame.
    const DpbEntry* fallback = nullptr;
    for (auto* e : list)
      if (e && !fallback) fallback = e;
    if (!fallback && !entries_.empty()) fallback = &entries_.back();
    // Each list gets exactly n entries unless the buffer is empty, in which case it stays empty.
    for (auto* e : list) {
      const DpbEntry* use = e ? e : fallback;
      if (!use) continue;
      picture::RefPic rp;
      rp.frame = use->frame;
      rp.long_term = use->long_ref;
      lists[l].push_back(rp);
    }
  }
  return {};
}

}  // namespace davud_video::h264::dpb
