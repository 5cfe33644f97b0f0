#pragma once

#include <optional>
#include <span>

#include "func/func.h"
#include "func/progress.h"

namespace tabfunc {

/// The sum over i, and for each i over j, of x(i) * y(j), row by row: each
/// product and addition in the 80-bit format, each partial sum rounded to
/// double. This order defines the least-squares fit's result. Takes the linear
/// path where it is provably identical, otherwise pairwise_product_sum_fast
/// on the threads platform::worker_threads() allows, telling `progress`.
double pairwise_product_sum(std::span<const point> pts, const progress_callback& progress = {});

/// The n * n chain itself, always.
double pairwise_product_sum_chain(std::span<const point> pts);

/// The product of the plain sums of abscissae and ordinates, where every
/// product x(i) * y(j) and every partial sum of the chain is exact in double,
/// so that the chain gives exactly this value: finite data that are whole
/// multiples of powers of two with sum|x| * sum|y| <= 2^53 in those units
/// (whole numbers of moderate size, for one). nullopt otherwise.
std::optional<double> pairwise_product_sum_exact(std::span<const point> pts);

}  // namespace tabfunc
