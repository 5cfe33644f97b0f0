#pragma once

#include <cstdint>
#include <limits>

namespace tabfunc::platform {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "tabfunc computes in the 80-bit extended format: long double must "
              "be the x87 type with a 64-bit significand (x86 with g++ or clang)");

/// The x87 control word the program runs with: all six exceptions masked,
/// 64-bit significand, round to nearest with ties to even.
inline constexpr std::uint16_t x87_control_word = 0x037F;

/// The SSE control and status register the program runs with: all exceptions
/// masked, round to nearest, subnormals kept (no flush to zero).
inline constexpr std::uint32_t sse_control_word = 0x1F80;

/// Puts both floating-point units into the state above. Call it first in main,
/// and in every other entry point that computes on tables.
void setup_floating_point();

/// The x87 control word in force now.
std::uint16_t read_x87_control_word();

/// The SSE control register in force now, status flags left out.
std::uint32_t read_sse_control_word();

}  // namespace tabfunc::platform
