#pragma once

#include <cstddef>

namespace tabfunc::platform {

/// The most malloc arenas, the process's own included: each further one
/// reserves 64 MiB of address space on glibc, used or not. With two and the
/// stacks below, the 10^6-point dialogue on 15 threads ran under
/// `ulimit -v 250000` (KiB) in 30 runs of 30; without the bounds it needs
/// 1,600,000 (9 runs of 10). As fast either way (0.10 s).
inline constexpr int malloc_arenas = 2;

/// The stack of every thread started after bound_memory_per_thread, in
/// place of the stack limit's 8 MiB, all of it reserved as address space:
/// the pool's work keeps its data on the heap, and the 10^6-point dialogue
/// with its line (choice 7) runs on stacks of 128 KiB.
inline constexpr std::size_t thread_stack_bytes = std::size_t{1} << 20;

/// Bounds the address space that each thread reserves beyond what it uses,
/// so that a run with a thread per processor fits an address-space limit
/// (ulimit -v) not far above its resident memory: on glibc, malloc keeps at
/// most malloc_arenas arenas and a new thread gets a stack of
/// thread_stack_bytes. Nothing to do elsewhere. Called at start-up, before
/// any thread starts.
void bound_memory_per_thread();

}  // namespace tabfunc::platform
