/*
 * Turns a request for page metadata into one queued job per page and lets a few detached worker
 * threads read the files and emit an event for each page read. The request fixes the vault root
 * and generation, and both travel with its jobs, so a job left over from an earlier vault can be
 * recognised and dropped. The queue and the worker count share one mutex, which is released while
 * a page is being read. Workers start on demand and end when the queue runs dry.
 */
#include "vault/hydration.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unordered_set>


#include "json/json_reader.h"
#include "shell/task_runtime.h"
#include "shell/usable_cores.h"
#include "vault/file_io.h"
#include "vault/json_dir_scan.h"
#include "json/fast_page_reader.h"
#include "vault/page_file.h"
#include "vault/page_summary.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

void run_job(const HydrationJob& job) {
  // The vault was switched since the request: the page belongs to another vault.
  if (job.vault_generation->load() != job.generation) return;
  auto path = page_path(job.root, job.page_id);
  if (!path) return;
  std::string bytes;
  // A page that cannot be read, for instance because it was deleted after being queued, is dropped
  // without an event or a log line.
  if (read_file_bytes(*path, bytes) != 0) return;
  FastPageFields page;
  // The fast reader may decline a file; the strict reader then decides whether it is valid, and
  // its exception supplies the logged reason.
  if (auto fast = fast_read_page_file(bytes)) {
    page = std::move(*fast);
  } else {
    try {
      PageFile strict = read_page_file(bytes);
      page = FastPageFields{std::move(strict.id), std::move(strict.title), std::move(strict.folder_id),
                            std::move(strict.created_at), std::move(strict.updated_at)};
    } catch (const JsonReadError& e) {
      log_invalid_json_skip("page", *path, e.what());
      return;
    }
  }
  OrderedJson payload{{"id", std::move(page.id)},
                      {"title", std::move(page.title)},
                      {"folderId", page.folder_id ? OrderedJson(std::move(*page.folder_id)) : OrderedJson(nullptr)},
                      {"createdAt", std::move(page.created_at)},
                      {"updatedAt", std::move(page.updated_at)},
                      {"generation", job.generation}};
  try {
    job.app->emit_all(kPageMetadataReadyEvent, payload);
  } catch (...) {
    // A lost announcement only leaves a blank title in the list.
  }
}

class HydrationPool {
 public:
  static HydrationPool& instance() {
    static HydrationPool* pool = new HydrationPool();  // never destroyed: workers are detached
    return *pool;
  }

  std::size_t limit() const { return limit_; }

  void submit(HydrationJob job) {
    std::lock_guard<std::mutex> l(mutex_);
    queue_.push_back(std::move(job));
    // At the limit the job just waits: a running worker looks at the queue again under this mutex
    // before it ends.
    if (workers_ >= limit_) return;
    try {
      // The mutex is held here, so the new thread cannot reach the queue or lower the count before
      // it has been counted.
      std::thread(&HydrationPool::work, this).detach();
      ++workers_;
    } catch (const std::system_error&) {
      // No thread for this page; when no worker runs at all, nothing would ever take it.
      if (workers_ == 0) queue_.pop_back();
    }
  }

  void wait_idle() {
    std::unique_lock<std::mutex> l(mutex_);
    // An empty queue alone is not enough, as a worker may still be busy with the last job it took.
    done_.wait(l, [&] { return queue_.empty() && workers_ == 0; });
  }

 private:
  // One core still gives 2 workers, three give 3, and sixteen give 4.
  HydrationPool() : limit_(std::clamp<std::size_t>(usable_cores(), 2, 4)) {}

  void work() {
    pthread_setname_np(pthread_self(), "page-metadata");
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
      // The empty check and the count's decrease happen under one hold of the mutex. A job
      // submitted later therefore sees the lower count and can start a new worker, so none is
      // stranded.
      if (queue_.empty()) break;
      HydrationJob job = std::move(queue_.front());
      queue_.pop_front();
      // Reading and emitting run unlocked, so other workers and submitters are not held up by the
      // disk.
      l.unlock();
      run_job(job);
      l.lock();
    }
    // Workers end when the queue is drained, so an idle program holds no hydration threads.
    const bool last = --workers_ == 0;
    l.unlock();
    // A whole vault's pages were just read: hand the freed heap back instead of idling on it.
    if (last) release_free_memory_now();
    l.lock();
    // Tested again because a submit may have started a new worker while the mutex was free; that
    // worker then does the notifying.
    if (workers_ == 0) done_.notify_all();
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<HydrationJob> queue_;
  std::size_t workers_ = 0;
};

}  // namespace

void spawn_page_metadata_hydration(HydrationJob job) { HydrationPool::instance().submit(std::move(job)); }

std::size_t page_metadata_worker_limit() { return HydrationPool::instance().limit(); }

void wait_for_page_metadata_hydration() { HydrationPool::instance().wait_idle(); }

Status hydrate_page_metadata(AppHandle& app, AppState& state, const std::optional<std::vector<std::string>>& page_ids) {
  auto root = get_vault_root(state);
  if (!root) return std::move(root).error();
  const std::uint64_t generation = state.vault_generation->load();

  std::vector<std::string> ids;
  if (page_ids) {
    std::unordered_set<std::string> seen;
    // Repeated ids are dropped and first-seen order is kept: a, b, a queues a and then b.
    for (const std::string& id : *page_ids)
      if (seen.insert(id).second) ids.push_back(id);
  } else {
    auto listed = list_id_file_ids(pages_dir(*root), kPageDirTexts);
    if (!listed) return std::move(listed).error();
    ids = std::move(*listed);
  }
  for (std::string& id : ids)
    spawn_page_metadata_hydration(HydrationJob{&app, *root, std::move(id), state.vault_generation, generation});
  return ok_status();
}

}  // namespace velmor
