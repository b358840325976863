// The change source over raw inotify: a watch on every directory of the tree, added for new
// directories as they appear, never through a symbolic link; an eventfd ends a wait early.
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "shell/app_error.h"
#include "sync/sync_services.h"
#include "vault/file_io.h"

namespace velmor {

namespace {

// IN_ONLYDIR with IN_DONT_FOLLOW makes the add fail when the path is a symbolic link or has
// stopped being a directory. IN_EXCL_UNLINK silences files that are unlinked but still held open.
constexpr uint32_t kDirMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                              IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// next() and watch_tree() share dirs_ and queued_ without a lock, so they belong to one thread;
// interrupt() touches wake_ alone and may come from another.
class InotifySource : public ChangeSource {
 public:
  InotifySource(int inotify_fd, int wake_fd) : inotify_(inotify_fd), wake_(wake_fd) {}

  // 0 or the errno of the first directory that could not be watched (the root's matters).
  int watch_tree(const fs::path& dir, bool report_files) {
    // The watch goes on before the listing: a file made in between shows up in the listing, as an
    // event, or as both, but is not lost.
    int wd = ::inotify_add_watch(inotify_.get(), dir.c_str(), kDirMask);
    if (wd < 0) return errno;
    // inotify hands back the same descriptor for a directory it already watches, so a directory
    // moved within the tree gets its new path here.
    dirs_[wd] = dir;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    // Children are collected and the listing closed before recursing, so a deep tree does not hold
    // one open directory per level.
    std::vector<std::pair<fs::path, bool>> children;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // The entry's own type, links not followed; asked of the file system only when the
      // listing does not carry it, since a notes folder holds thousands of files.
      unsigned char type = e->d_type;
      if (type != DT_DIR && type != DT_UNKNOWN && !report_files) continue;
      fs::path child = dir / e->d_name;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_DIR) children.emplace_back(std::move(child), true);
      else if (report_files) children.emplace_back(std::move(child), false);
    }
    ::closedir(d);
    for (auto& [child, is_dir] : children) {
      if (is_dir) (void)watch_tree(child, report_files);
      // Files made before the new directory's watch existed would otherwise go unseen.
      else queued_.push_back(ChangeEvent{ChangeKind::Create, {child}});
    }
    return 0;
  }

  ChangeWait next(std::chrono::milliseconds timeout) override {
    // One read can queue many events, but each call hands out one; the rest must go before polling
    // again.
    if (!queued_.empty()) return pop();
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    int n = ::poll(fds, 2, static_cast<int>(timeout.count()));
    if (n < 0) {
      if (errno == EINTR) return ChangeTimeout{};
      return ChangeError{std::strerror(errno)};
    }
    // Reading resets the eventfd counter to zero. Left unread, it would make each later poll
    // return at once.
    if (fds[1].revents & POLLIN) {
      uint64_t value;
      (void)!::read(wake_.get(), &value, sizeof value);
    }
    if (!(fds[0].revents & POLLIN)) return ChangeTimeout{};
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t len = ::read(inotify_.get(), buffer, sizeof buffer);
    if (len < 0) {
      if (errno == EINTR || errno == EAGAIN) return ChangeTimeout{};
      return ChangeError{std::strerror(errno)};
    }
    for (char* p = buffer; p < buffer + len;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      // Records vary in size: a 16-byte header with a len of 16 puts the next one 32 bytes on.
      p += sizeof(inotify_event) + ev->len;
      translate(*ev);
    }
    if (queued_.empty()) return ChangeTimeout{};
    return pop();
  }

  // The counter stays set until read, so an interrupt sent before next() reaches its poll still
  // ends that wait.
  void interrupt() override {
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

 private:
  ChangeWait pop() {
    ChangeWait out = std::move(queued_.front());
    queued_.pop_front();
    return out;
  }

  void translate(const inotify_event& ev) {
    // An overflow event carries descriptor -1, so it has to be tested before the lookup below
    // would drop it.
    if (ev.mask & IN_Q_OVERFLOW) {
      queued_.push_back(ChangeError{"event queue overflowed; some changes were missed"});
      return;
    }
    auto it = dirs_.find(ev.wd);
    if (it == dirs_.end()) return;
    // The kernel sends this last for a watch that is gone, so its path can be forgotten.
    if (ev.mask & IN_IGNORED) {
      dirs_.erase(it);
      return;
    }
    if (ev.mask & IN_DELETE_SELF) return;
    fs::path path = ev.len ? it->second / ev.name : it->second;
    if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO))) {
      (void)watch_tree(path, true);
      // watch_tree() has already queued the files found inside, so their events come before the
      // directory's own.
      queued_.push_back(ChangeEvent{ChangeKind::Create, {path}});
      return;
    }
    // A rename from a.json to b.json arrives as two events: Remove for a.json and Create for
    // b.json.
    ChangeKind kind = (ev.mask & (IN_CREATE | IN_MOVED_TO))       ? ChangeKind::Create
                      : (ev.mask & (IN_DELETE | IN_MOVED_FROM))   ? ChangeKind::Remove
                      : (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE))  ? ChangeKind::Modify
                                                                  : ChangeKind::Other;
    if (kind == ChangeKind::Other) return;
    queued_.push_back(ChangeEvent{kind, {std::move(path)}});
  }

  UniqueFd inotify_;
  UniqueFd wake_;
  std::unordered_map<int, fs::path> dirs_;
  std::deque<ChangeWait> queued_;
};

class InotifyFactory : public ChangeSourceFactory {
 public:
  std::variant<std::unique_ptr<ChangeSource>, ChangeSourceFailure> watch(const fs::path& root) override {
    int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0) return ChangeSourceFailure{true, os_error_text(errno)};
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
      // Saved first because close() may overwrite errno.
      int err = errno;
      ::close(in);
      return ChangeSourceFailure{true, os_error_text(err)};
    }
    auto source = std::make_unique<InotifySource>(in, wake);
    // With false, files already present at the start are not reported as created.
    if (int err = source->watch_tree(root, false); err != 0) return ChangeSourceFailure{false, os_error_text(err)};
    return std::unique_ptr<ChangeSource>(std::move(source));
  }
};

}  // namespace

std::shared_ptr<ChangeSourceFactory> make_inotify_change_source_factory() { return std::make_shared<InotifyFactory>(); }

}  // namespace velmor
