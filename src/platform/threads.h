#pragma once

namespace platform {

/// How many threads a computation may use: the processors this process may
/// run on, capped by the environment variable TABFUNC_THREADS where that is
/// a whole number from 1 up. At least 1.
unsigned worker_threads();

}  // namespace platform
