#include "platform/thread_start.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace tabfunc::platform {

std::thread start_thread_without_signals(std::function<void()> body) {
  // A new thread inherits the mask of the thread that starts it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct restore {
    const sigset_t& mask;
    ~restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore_mask{before};
  return std::thread(std::move(body));
}

}  // namespace tabfunc::platform
