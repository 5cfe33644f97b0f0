/*
 * Sets glibc's process-wide bounds on malloc arenas and default thread stacks; elsewhere the
 * function is empty.
 */
#include "platform/thread_memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace tabfunc::platform {

void bound_memory_per_thread() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, malloc_arenas);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  // Where the size is refused, the default stack stays as it was.
  if (pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0) {
    pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace tabfunc::platform
