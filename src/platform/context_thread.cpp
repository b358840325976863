/*
 * Runs the context build on a separate pthread with an 8 MiB stack and returns the result by
 * value. The job both threads use lives on the caller's stack: the new thread fills in either the
 * context or the failure text, and the caller reads them only after the join.
 */
#include "platform/context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <pthread.h>
#include <string>

namespace velmor::platform {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<ApplicationContext> context;
  std::string failure;
};

void* build(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // An exception leaving a thread's start function would end the process through std::terminate,
  // so it is turned into text for the caller to print.
  try {
    job->context = build_application_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void thread_unavailable() {
  std::fputs("unable to create thread with 8MiB stack\n", stderr);
  std::exit(101);
}

}  // namespace

ApplicationContext build_context_on_large_stack() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) thread_unavailable();
  if (pthread_attr_setstacksize(&attributes, kContextStackBytes) != 0) thread_unavailable();
  ContextJob job;
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, build, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) thread_unavailable();
  pthread_setname_np(thread, "velmor-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    // Line breaks become spaces, so the failure stays on one line of stderr.
    for (char& c : job.failure)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "failed to create the generated application context: %s\n", job.failure.c_str());
    std::exit(101);
  }
  return *job.context;
}

}  // namespace velmor::platform
