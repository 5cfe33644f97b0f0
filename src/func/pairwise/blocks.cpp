#include "func/pairwise/blocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "func/pairwise/plan.h"
#include "func/pairwise/summary.h"
#include "platform/ordered_pipeline.h"

namespace tabfunc::pairwise {

namespace {

// Hands progress on at about every thousandth of the work.
class progress_feed {
 public:
  progress_feed(const progress_callback& report, std::uint64_t total)
      : report_(report), total_(total), step_(total / 1000 + 1) {}

  void at(std::uint64_t done) {
    if (!report_ || done < next_) return;
    report_(done, total_);
    next_ = done + step_;
  }

 private:
  const progress_callback& report_;
  std::uint64_t total_;
  std::uint64_t step_;
  std::uint64_t next_ = 0;
};

// The chain's running sum at the start of each block, roughly: the
// products summed in long double, without the chain's roundings.
class start_estimate {
 public:
  start_estimate(std::span<const point> pts, std::size_t block_pairs)
      : pts_(pts), block_pairs_(block_pairs) {
    long double y = 0;
    std::size_t next = 0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
      if (j == next) {
        column_sums_.push_back(y);
        next += block_pairs;
      }
      y += pts[j].y;
    }
    total_y_ = y;
  }

  // Blocks must be asked for in order.
  long double at(const block_range& r) {
    for (; row_ < r.row_begin; ++row_) rows_x_ += pts_[row_].x;
    const long double within =
        r.col_begin == 0 ? 0 : pts_[r.row_begin].x * column_sums_[r.col_begin / block_pairs_];
    return rows_x_ * total_y_ + within;
  }

 private:
  std::span<const point> pts_;
  std::size_t block_pairs_;
  std::vector<long double> column_sums_;
  long double total_y_ = 0;
  long double rows_x_ = 0;
  std::size_t row_ = 0;
};

// Workers summarise blocks in order of their start, each from the running
// sum its estimate gives, into a ring; the calling thread stitches them in
// order with the true running sum: the steps between pieces as the chain,
// each piece by its summary where that applies and by the walk otherwise.
// After blocks that had to be walked, the next ones are left to the walk
// too, a stretch that doubles while summaries keep failing.
class parallel_sum {
 public:
  parallel_sum(std::span<const point> pts, const vector_unit& unit, const options& options)
      : pts_(pts),
        unit_(unit),
        stop_request_(options.stop),
        plan_(pts.size(), block_pairs_for(pts.size(), options)),
        estimate_(pts, plan_.block_pairs()),
        ring_(std::size_t{options.threads} * slots_per_thread),
        taken_(options.threads),
        threads_(options.threads) {
    // All piece lists at full size, here in the calling thread: the workers
    // never allocate, so running out of memory is the caller's
    // std::bad_alloc, before any thread starts. A piece ends with a pair
    // (the last one aside), so a block has at most one more than its pairs.
    const std::size_t room = std::min(max_pieces, plan_.block_pairs() + 1);
    for (slot& it : ring_) it.pieces.reserve(room);
    for (taken& t : taken_) t.pieces.reserve(room);
  }

  std::optional<double> run(const options& options, counts& seen) {
    const std::size_t blocks = plan_.blocks();
    const std::uint64_t total = static_cast<std::uint64_t>(pts_.size()) * pts_.size();
    progress_feed feed(options.progress, total);
    paced_walker walker(unit_, seen);
    // Destroyed when the stitching ends, also when it throws (a progress
    // callback may) or stops: ends the workers.
    platform::ordered_pipeline summaries(
        blocks, ring_.size(),
        {.take = [this](std::size_t b, unsigned t) { take(b, taken_[t]); },
         .make = [this](std::size_t b, unsigned t) { summarise_block(b, taken_[t]); },
         .place = [this](std::size_t b, unsigned t) { place(b, taken_[t]); }},
        stop_request_);
    // No thread could be started (a process limit): the same sum alone.
    if (summaries.start(threads_) == 0) return sum_alone(pts_, unit_, options, seen);

    double s = 0;
    std::uint64_t done = 0;
    std::size_t failures_in_a_row = 0;
    seen.blocks = blocks;
    for (std::size_t b = 0; b < blocks; ++b) {
      if (stop_requested(stop_request_)) return std::nullopt;
      const slot& it = ring_[b % ring_.size()];
      bool ready = true;
      // While summaries keep failing, a block not summarised yet is walked
      // at once rather than waited for.
      if (failures_in_a_row > 0) {
        ready = summaries.placed(b);
      } else if (!summaries.wait(b, false)) {
        return std::nullopt;
      }
      const block_range r = plan_.range(b);
      // How far the estimate is off here, for the guesses of later blocks.
      const long double correction = ready ? s - it.estimate : correction_;
      std::size_t walked = pairs_of(r);
      if (ready && it.summarised) {
        walked = stitch(s, it, r, walker, seen);
      } else {
        s = walker.walk(s, pts_.data(), r, 0, pairs_of(r));
      }
      if (walked * 2 > pairs_of(r)) {
        ++seen.blocks_redone;
        ++failures_in_a_row;
      } else {
        failures_in_a_row = 0;
      }
      summaries.done(b, [&] {
        if (failures_in_a_row > 1) {
          const std::size_t stretch = std::size_t{1}
                                      << std::min<std::size_t>(failures_in_a_row - 2, 12);
          walk_until_ = std::max(walk_until_, b + 1 + stretch);
        }
        if (std::isfinite(correction)) correction_ = correction;
      });
      done += pairs_of(r);
      feed.at(done);
    }
    summaries.finish();
    return s;
  }

 private:
  struct slot {
    long double estimate = 0;
    bool summarised = false;
    std::vector<piece> pieces;
  };

  // A worker's block: what it took under the pipeline's lock, and its own
  // piece list, traded with the ring's, all of the same capacity.
  struct taken {
    long double estimate = 0;
    long double correction = 0;
    bool walked = false;
    std::vector<piece> pieces;
  };

  // Under the pipeline's lock, blocks in order: the estimates follow the
  // blocks, and the stitching changes the correction and the walked stretch.
  void take(std::size_t b, taken& t) {
    t.estimate = estimate_.at(plan_.range(b));
    t.correction = correction_;
    t.walked = b < walk_until_;
  }

  void summarise_block(std::size_t b, taken& t) const {
    if (t.walked) return;
    summarise(pts_.data(), plan_.range(b), static_cast<double>(t.estimate + t.correction), unit_,
              t.pieces);
  }

  void place(std::size_t b, taken& t) {
    slot& it = ring_[b % ring_.size()];
    it.estimate = t.estimate;
    it.summarised = !t.walked;
    it.pieces.swap(t.pieces);
  }

  // Takes the running sum s over block r by the pieces of its slot; returns
  // the pairs that had to be walked.
  std::size_t stitch(double& s, const slot& it, const block_range& r, paced_walker& walker,
                     counts& seen) {
    std::size_t walked = 0;
    std::size_t k = 0;
    seen.pieces += it.pieces.size();
    for (const piece& p : it.pieces) {
      s = chain_over(s, pts_.data(), r, k, p.begin, seen);
      if (p.walk || !apply(p, s)) {
        if (!p.walk) ++seen.pieces_redone;
        s = walker.walk(s, pts_.data(), r, p.begin, p.end);
        walked += p.end - p.begin;
      }
      k = p.end;
    }
    s = chain_over(s, pts_.data(), r, k, pairs_of(r), seen);
    return walked;
  }

  std::span<const point> pts_;
  vector_unit unit_;
  stop_request stop_request_;
  block_plan plan_;
  start_estimate estimate_;
  std::vector<slot> ring_;
  std::vector<taken> taken_;
  unsigned threads_;

  // Under the pipeline's lock.
  std::size_t walk_until_ = 0;
  long double correction_ = 0;
};

}  // namespace

std::optional<double> sum_alone(std::span<const point> pts, const vector_unit& unit,
                                const options& options, counts& seen) {
  const block_plan plan(pts.size(), block_pairs_for(pts.size(), options));
  const std::uint64_t total = static_cast<std::uint64_t>(pts.size()) * pts.size();
  progress_feed feed(options.progress, total);
  paced_walker walker(unit, seen);
  double s = 0;
  std::uint64_t done = 0;
  seen.blocks = plan.blocks();
  for (std::size_t b = 0; b < plan.blocks(); ++b) {
    if (stop_requested(options.stop)) return std::nullopt;
    const block_range r = plan.range(b);
    s = walker.walk(s, pts.data(), r, 0, pairs_of(r));
    done += pairs_of(r);
    feed.at(done);
  }
  return s;
}

std::optional<double> sum_on_threads(std::span<const point> pts, const vector_unit& unit,
                                     const options& options, counts& seen) {
  parallel_sum work(pts, unit, options);
  return work.run(options, seen);
}

}  // namespace tabfunc::pairwise
