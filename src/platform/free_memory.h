#pragma once

namespace tabfunc::platform {

/// Hands the memory that the program has freed, and the C library keeps for
/// later allocations, back to the system where the library allows it
/// (glibc's malloc_trim); elsewhere nothing. Called after a table is read:
/// the reader's blocks (1 MiB a thread) come out of the heap once an
/// earlier block of the same size has been freed, and would otherwise stay
/// resident beside the tables for the rest of the run.
void return_free_memory();

}  // namespace tabfunc::platform
