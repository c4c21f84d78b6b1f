// The one way every output of both executables reaches its name: written
// under a temporary name in the folder of the file it replaces, and renamed
// to its name only when complete, so that a run that fails or is stopped
// never leaves a partial file, and a file it replaces stays whole until then.
// The temporary name is ".NAME.unfinished.XXXXXX"; only a process killed
// outright (SIGKILL) leaves one behind.
//
// A path that names a device, a pipe or a socket (/dev/stdout, a FIFO) is
// written in place: there is nothing to rename, and nothing is removed. A
// FIFO is opened here, waiting for its reader, and held open until commit or
// abandon.
//
// What is never done, whatever the path:
// - follow a symbolic link in a sticky world-writable folder (/tmp) when the
//   link belongs neither to this user nor to the folder's owner (the rule of
//   the kernel's fs.protected_symlinks, which a shell's `>` obeys);
// - rename over a file that belongs to another user.
// Either is refused by create() with the reason.
#pragma once

#include <string>

namespace flackershow {

class StagedFile {
 public:
  StagedFile() = default;
  // Removes the temporary file if it was neither committed nor abandoned.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Makes the (empty) temporary file for `path`. On failure returns false
  // with `reason` set to the system's words ("Read-only file system") or
  // the rule that refused it; interrupted() then tells whether the wait for
  // a FIFO's reader was cut short by stop_waiting().
  bool create(const std::string& path, std::string& reason);
  // Makes the temporary file for a new file in `folder`, named after `name`
  // but not looking at what `name` is now: for commit_new.
  bool create_new(const std::string& folder, const std::string& name, std::string& reason);
  // Where the bytes go: the temporary file, or the path itself in place.
  const std::string& write_path() const { return staged() ? temp_ : path_; }
  // Gives the temporary file the path's name.
  bool commit(std::string& reason);
  // Gives the temporary file the name `path` in the same folder only if no
  // file has that name yet: `taken` is then set, and the file stays staged
  // for another try. Never follows or replaces anything at `path`.
  bool commit_new(const std::string& path, bool& taken, std::string& reason);
  // Removes the temporary file. Never fails.
  void abandon() noexcept;
  // `message` with the temporary name put back to the path, for messages
  // made by a writer that was given write_path(); a broken pipe is told as
  // the reader having gone away.
  std::string explain(std::string message) const;
  bool interrupted() const { return interrupted_; }

 private:
  bool staged() const { return !temp_.empty(); }
  void forget() noexcept;
  void close_held() noexcept;
  bool make_temp(const std::string& folder, const std::string& name, unsigned mode,
                 std::string& reason);

  std::string path_;    // as given
  std::string target_;  // what the rename replaces: the path, or the file a link names
  std::string temp_;    // empty: in place, or nothing open
  int slot_ = -1;       // in the registry of files a signal removes
  int held_ = -1;       // a FIFO held open in place
  bool interrupted_ = false;
};

// Removes every temporary file not yet committed. Safe to call from a signal
// handler.
void remove_staged_files() noexcept;

// While create() waits for the reader of a FIFO, it asks `stopped` about
// every 50 ms and gives up when it says so (a stop signal came). Null: waits
// as long as it takes.
void stop_waiting_when(bool (*stopped)());

// The reason for errno `error` when writing to `path`: the system's words,
// or for a broken pipe, that its reader went away.
std::string write_reason(int error, const std::string& path);

}  // namespace flackershow
