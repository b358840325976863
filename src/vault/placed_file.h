#pragma once
// A file made whole before anyone can see it: written without a name in its destination folder
// (O_TMPFILE), flushed, then linked into place, so that a crash at any moment leaves nothing
// behind. A name already taken is replaced through a named temporary file and a rename; where
// the file system has no unnamed files, the file is written under a named temporary file
// throughout. Named temporaries are held under an advisory lock (flock) for as long as their
// writer lives, so a later sweep can tell a dead writer's file from a live one's.
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"

namespace velmor {

namespace fs = std::filesystem;

// How the named temporary of a file is called.
enum class TempNaming {
  Vault,   // "<target name>.tmp-<uuid>" (`temp_file_name_for`), swept by the start-up upkeep
  Export,  // ".<target name>.velmor-tmp-<uuid>", swept by the next export to the folder
};

class PlacedFile {
 public:
  // Opens the file in `dir` (which must exist). Failure: `actions.create`.
  static Result<PlacedFile> create(const fs::path& dir, const fs::path& target, TempNaming naming,
                                   const TempFileActions& actions = kTempFileActions);
  PlacedFile(PlacedFile&& other) noexcept;
  PlacedFile& operator=(PlacedFile&&) = delete;
  // An unplaced file is removed (an unnamed one simply vanishes).
  ~PlacedFile();

  int fd() const { return fd_.get(); }
  // Where `place` puts the file, when it is known only once the bytes are written (a name made
  // from their hash). A named temporary keeps the name it was given.
  void set_target(const fs::path& target) { target_ = target; }
  bool unnamed() const { return temp_.empty(); }
  // Failure: `actions.write`; the file is discarded.
  Status write(std::string_view bytes);
  // Flushes the bytes to the device and links the file at the target, replacing a file there;
  // then flushes the folder. Failures: `actions.sync`, or "Rename file".
  Status place();

 private:
  PlacedFile() = default;
  void discard();

  UniqueFd fd_;
  fs::path dir_, target_, temp_;  // temp_ empty while the file has no name
  TempNaming naming_ = TempNaming::Vault;
  TempFileActions actions_ = kTempFileActions;
  bool placed_ = false;
};

// The named temporary of a file under the export naming, and the test for one.
std::string export_temp_file_name_for(const fs::path& target);
bool is_export_temp_file_name(std::string_view name);

// Removes from `dir` (not its sub-folders) the export temporaries whose writer is gone: those no
// live writer holds locked. Every failure is ignored.
void sweep_dead_export_temps(const fs::path& dir);

// Tests: act as if the file system had no unnamed files; and a function run once a file's
// bytes are written, before it is placed (a crash test kills the process there).
void set_unnamed_files_disabled(bool disabled);
void set_before_place_hook(void (*hook)());

}  // namespace velmor
