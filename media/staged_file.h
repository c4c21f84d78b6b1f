// The one way every output of both executables reaches its name: written
// under a temporary name in the folder of the file it replaces, through the
// descriptor that created it, and renamed to its name only when complete, so
// that a run that fails or is stopped never leaves a partial file, and a file
// it replaces stays whole until then. The temporary name is
// ".NAME.unfinished.XXXXXX"; only a process killed outright (SIGKILL) leaves
// one behind.
//
// Only a regular file named by path (or a name not taken yet) is staged.
// Anything else is written in place, through a descriptor, and nothing is
// renamed or removed: a descriptor of this process named as /dev/stdout,
// /dev/stderr, /dev/fd/N or /proc/self/fd/N (a copy of it, so that its
// offset and append mode are those the shell set up), a FIFO (opened here,
// waiting for its reader), a terminal, a device.
//
// What is never done, whatever the path:
// - follow a symbolic link, the output's own or a folder's on its path, in a
//   sticky world-writable folder (/tmp) when the link belongs neither to
//   this user nor to the folder's owner (the rule of the kernel's
//   fs.protected_symlinks, which a shell's `>` obeys);
// - follow a link that appears on the path after it was checked: the folder
//   is opened part by part without following links, and the temporary file
//   is made in it without following one;
// - rename a temporary file whose name no longer names the file written
//   (another user swapped it), or rename over a file that belongs to another
//   user.
// Each is refused with the reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace flackershow {

// A folder as the system knows it, to tell whether a path still leads to it.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

class StagedFile {
 public:
  StagedFile() = default;
  // Removes the temporary file if it was neither committed nor abandoned.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Makes the (empty) temporary file for `path`, or opens the output in
  // place. On failure returns false with `reason` set to the system's words
  // ("Read-only file system") or the rule that refused it; interrupted()
  // then tells whether the wait for a FIFO's reader was cut short by
  // stop_waiting().
  bool create(const std::string& path, std::string& reason);
  // Makes the temporary file for a new file in `folder`, named after `name`
  // but not looking at what `name` is now: for commit_new.
  bool create_new(const std::string& folder, const std::string& name, std::string& reason);
  // Where the bytes go: the temporary file, or the output itself in place.
  // Owned here: a writer that closes what it writes through takes a copy
  // (dup). -1 when nothing is open.
  int descriptor() const { return fd_; }
  // Whether the output is written in place (nothing to rename).
  bool in_place() const { return fd_ >= 0 && !staged(); }
  // The path as given, for messages.
  const std::string& path() const { return path_; }
  // The folder the temporary file was made in (none in place).
  FolderId folder() const;
  // Gives the temporary file the path's name.
  bool commit(std::string& reason);
  // Gives the temporary file the name `name` in the folder of create_new
  // only if no file has that name yet: `taken` is then set, and the file
  // stays staged for another try. Never follows or replaces anything there.
  bool commit_new(const std::string& name, bool& taken, std::string& reason);
  // Removes the temporary file. Never fails.
  void abandon() noexcept;
  // `message` with the temporary name put back to the path; a broken pipe is
  // told as the reader having gone away.
  std::string explain(std::string message) const;
  bool interrupted() const { return interrupted_; }

 private:
  bool staged() const { return !temp_.empty(); }
  bool stage_in(const std::string& folder, const std::string& name, bool replacing,
                std::string& reason);
  bool still_ours(std::string& reason) const;
  bool ready_to_name(std::string& reason);
  void close_all() noexcept;
  void forget() noexcept;

  std::string path_;    // as given
  std::string folder_;  // the folder the temporary file is in, links resolved
  std::string name_;    // the name it takes there
  std::string temp_;    // its own name there; empty: in place, or nothing open
  std::string shown_;   // folder_ + "/" + temp_, as a writer's message may name it
  int dir_ = -1;        // the folder, opened without following links
  int fd_ = -1;         // what is written
  int slot_ = -1;       // in the registry of files a signal removes
  unsigned mode_ = 0;   // what the file gets once complete
  bool interrupted_ = false;
};

// Creates the folder `path` and any missing folder above it, never
// following a link that the rule above refuses and never following one in
// place of a folder it creates. `made` gets the folders created, deepest
// first, for remove_made_folders, and `id` the folder `path` names. False
// with `reason` on failure.
bool make_folders(const std::string& path, std::vector<std::string>& made, FolderId& id,
                  std::string& reason);
// Removes the folders of `made` that are still empty. Never fails.
void remove_made_folders(const std::vector<std::string>& made) noexcept;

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
