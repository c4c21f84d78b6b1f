// A file written under a temporary name in its own folder and renamed to its
// name only when complete, so that a run that fails or is stopped never leaves
// a partial file, and a file it replaces stays whole until then. A path that
// names a device, a pipe or a socket (/dev/stdout, a FIFO) is written in
// place: there is nothing to rename, and nothing is removed.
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
  // with `reason` set to the system's words ("Read-only file system").
  bool create(const std::string& path, std::string& reason);
  // Where the bytes go: the temporary file, or the path itself in place.
  const std::string& write_path() const { return staged() ? temp_ : path_; }
  // Gives the temporary file the path's name.
  bool commit(std::string& reason);
  // Removes the temporary file. Never fails.
  void abandon() noexcept;
  // `message` with the temporary name put back to the path, for messages
  // made by a writer that was given write_path().
  std::string explain(std::string message) const;

 private:
  bool staged() const { return !temp_.empty(); }
  void forget() noexcept;

  std::string path_;    // as given
  std::string target_;  // what the rename replaces: the path, or the file a link names
  std::string temp_;    // empty: in place, or nothing open
  int slot_ = -1;       // in the registry of files a second signal removes
};

// Removes every temporary file not yet committed. Safe to call from a signal
// handler.
void remove_staged_files() noexcept;

}  // namespace flackershow
