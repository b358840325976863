/*
 * Runs a program once with `--version` under a time limit and judges whether its answer names the
 * expected version. spawn_version_run starts it with a reduced environment, its output going to a
 * pipe and its process group its own. ask_program_version then reads the pipe, waits for the exit
 * status and kills the group, with one deadline covering both reading and waiting.
 * version_answer_names works on the returned line alone and touches no process.
 */
#include "updater/program_trial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/app_error.h"
#include "updater/version_order.h"
#include "vault/file_io.h"

extern char** environ;

namespace velmor {

namespace {

// What a program needs to start and print its version; nothing of this session's settings
// (feeds, keys, test hooks) reaches the new one.
constexpr std::string_view kKeptVariables[] = {"PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES",
                                               "LD_LIBRARY_PATH", "TMPDIR", "TZ"};
// More than any version line; what is past it is not read.
constexpr std::size_t kMaxAnswerBytes = 4096;
// A file still open for writing somewhere cannot be started (ETXTBSY): a child another thread
// forked at that moment holds our descriptor until it executes its own program.
constexpr int kBusyRetries = 20;
// Twenty pauses of 25 ms add at most half a second, spent before the answer's time limit starts to
// run.
constexpr std::chrono::milliseconds kBusyPause{25};

// Copies whole "NAME=value" entries whose full name is in the list, so "PATHX=1" does not pass for
// PATH.
std::vector<std::string> kept_environment() {
  std::vector<std::string> kept;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    for (std::string_view name : kKeptVariables)
      if (text.substr(0, equals) == name) kept.emplace_back(text);
  }
  return kept;
}

// 10000 ms reads "10 s", while 1500 ms stays "1500 ms" because it is no whole number of seconds.
std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
  return fmt::format("{} ms", limit.count());
}

struct Spawned {
  pid_t pid = -1;
  UniqueFd output;
};

// Started in a process group of its own, so a kill reaches whatever it started too.
Result<Spawned> spawn_version_run(const fs::path& program) {
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a leaked
  // write end would hold the pipe open after our program has ended.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return app_error("UpdateInstall", "The update could not be started: " + os_error_text(errno));
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate on standard output does not carry close-on-exec, so it survives into the
  // program. The closing of all descriptors from 3 up must come after this, as it would take
  // write_end too.
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Blocked and ignored signals are inherited across an exec. The program therefore starts with
  // nothing blocked and SIGPIPE back at its default, whatever this process has set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 means a new group whose id is the child's own pid, which is what lets
  // ask_program_version kill the group by -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string path = program.string();
  std::string flag = "--version";
  char* argv[] = {const_cast<char*>(path.c_str()), flag.data(), nullptr};
  std::vector<std::string> environment = kept_environment();
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must stay unchanged until the
  // spawn is done.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int err = 0;
  for (int attempt = 0;; ++attempt) {
    // posix_spawn returns its error instead of setting errno.
    err = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    if (err != ETXTBSY || attempt == kBusyRetries) break;
    std::this_thread::sleep_for(kBusyPause);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) return app_error("UpdateInstall", "The update could not be started: " + os_error_text(err));
  // Only the read end is handed on. The parent's write end goes with this scope; were it kept, the
  // reader would never see the end of the output.
  return Spawned{pid, std::move(read_end)};
}

}  // namespace

Result<std::string> ask_program_version(const fs::path& program, std::chrono::milliseconds limit) {
  auto spawned = spawn_version_run(program);
  if (!spawned) return std::move(spawned).error();
  const pid_t pid = spawned->pid;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as waiting without limit.
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  std::string answer;
  bool ended_output = false;
  while (!ended_output && left_ms() > 0) {
    pollfd watched{spawned->output.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, left_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[1024];
    const ssize_t n = ::read(spawned->output.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_output = true;
      break;
    }
    // Past the maximum the loop still drains the pipe but drops the bytes, since a program blocked
    // on a full pipe could not end. With 4000 bytes held and 1024 read, 96 are appended.
    if (answer.size() < kMaxAnswerBytes) answer.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kMaxAnswerBytes - answer.size()));
  }
  std::optional<int> status;
  // The status is asked for before the clock is looked at, so a program that has already ended is
  // still collected when no time is left, for instance because a child of its own kept the output
  // open.
  for (;;) {
    int raw = 0;
    const pid_t waited = ::waitpid(pid, &raw, WNOHANG);
    if (waited == pid) {
      status = raw;
      break;
    }
    if (waited < 0 && errno != EINTR) break;
    if (left_ms() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever is still running of it goes, the program first.
  ::kill(-pid, SIGKILL);
  if (!status) {
    int raw = 0;
    // After the kill this waits without a limit, so that no zombie is left behind.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return app_error("UpdateInstall", "The update could not be started: it did not answer within " + limit_text(limit));
  }
  // Tested first, because the exit status below has a meaning only for a program that ended by
  // itself.
  if (WIFSIGNALED(*status))
    return app_error("UpdateInstall", fmt::format("The update could not be started: it ended with signal {}", WTERMSIG(*status)));
  if (WEXITSTATUS(*status) != 0)
    return app_error("UpdateInstall", fmt::format("The update could not be started: it ended with status {}", WEXITSTATUS(*status)));
  // An answer without a newline is kept whole, and a program that printed nothing yields an empty
  // string, not an error.
  const std::size_t line_end = answer.find('\n');
  if (line_end != std::string::npos) answer.resize(line_end);
  return answer;
}

bool version_answer_names(std::string_view answer, std::string_view version) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t' || answer.back() == '\r')) answer.remove_suffix(1);
  const std::size_t space = answer.find_last_of(" \t");
  // "Velmor 0.4.0" gives "0.4.0"; an answer of one word is taken as it is.
  const std::string_view last = space == std::string_view::npos ? answer : answer.substr(space + 1);
  auto answered = parse_release_version(std::string(last));
  auto wanted = parse_release_version(std::string(version));
  // Both texts must parse, so two equal but malformed versions do not match.
  return answered && wanted && compare_release_versions(*answered, *wanted) == 0;
}

}  // namespace velmor
