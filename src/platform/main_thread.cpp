#include "platform/main_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <glib.h>

namespace velmor::platform {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, boxed, release);
}

void expect_main_thread(const char* entry) {
  // GTK runs on the thread that entered `main`, the one whose thread id is the process id.
  if (::gettid() == ::getpid()) return;
#ifdef NDEBUG
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) std::fprintf(stderr, "[main-thread] %s was called off the main thread\n", entry);
#else
  std::fprintf(stderr, "[main-thread] %s was called off the main thread\n", entry);
  std::abort();
#endif
}

}  // namespace velmor::platform
