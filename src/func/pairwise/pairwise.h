#pragma once

// The sum over i, and for each i over j, of x(i) * y(j), row by row: each
// product and addition in the 80-bit format, each partial sum rounded to
// double. This order defines the least-squares fit's result, and the n * n
// steps are the fit's whole cost; this module gives the same bits far
// faster. options.h is the vocabulary it shares with its stages; the other
// headers of this folder are those stages.

#include <optional>
#include <span>

#include "core/point.h"
#include "func/pairwise/options.h"

namespace tabfunc::pairwise {

/// The n * n chain of chain_sum, bit for bit, for every input, in far less
/// time. While the running sum stays in one binade, each step adds a whole
/// number, computed from the product alone, to the integer significand;
/// long stretches are summed in vector chunks and in blocks on several
/// threads, and every step that leaves the binade, or that a shortcut cannot
/// vouch for, is done as the chain does it. Runs the chain itself when the
/// floating-point units are not in the program's state (64-bit precision,
/// round to nearest, all masked, no flush to zero). Reports progress at the
/// start (0) and at the end (n * n) and now and then between. nullopt, with
/// no final report, where `options.stop` was set.
std::optional<double> fast_sum(std::span<const point> pts, const options& options);

/// The n * n chain itself, always: each coordinate widened to the 80-bit
/// format before its products, so that a NaN among them gives the same bits
/// however the steps are compiled (fast_sum runs it where there is a NaN).
double chain_sum(std::span<const point> pts);

/// The product of the plain sums of abscissae and ordinates, where every
/// product x(i) * y(j) and every partial sum of the chain is exact in double,
/// so that the chain gives exactly this value: finite data that are whole
/// multiples of powers of two with sum|x| * sum|y| <= 2^53 in those units
/// (whole numbers of moderate size, for one). nullopt otherwise.
std::optional<double> exact_sum(std::span<const point> pts);

/// The pairwise sum, whatever the data: exact_sum where it applies,
/// otherwise fast_sum. nullopt only where `options.stop` was set.
inline std::optional<double> product_sum(std::span<const point> pts, const options& options) {
  if (std::optional<double> exact = exact_sum(pts)) {
    if (options.counts_out != nullptr) *options.counts_out = {};
    return exact;
  }
  return fast_sum(pts, options);
}

}  // namespace tabfunc::pairwise
