#include "recorder/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace flackershow {
namespace {

namespace fs = std::filesystem;

// The temporary files, for a signal handler: each slot points to a name
// owned by a StagedFile, or is null.
std::array<std::atomic<const char*>, 16> registry{};
static_assert(std::atomic<const char*>::is_always_lock_free);

int enter(const char* name) {
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const char* none = nullptr;
    if (registry[i].compare_exchange_strong(none, name)) return static_cast<int>(i);
  }
  return -1;  // not removed by a second signal, but written as safely
}

void leave(int slot) {
  if (slot >= 0) registry[static_cast<std::size_t>(slot)].store(nullptr);
}

// Where a chain of links that ends nowhere leads: the file it would create.
std::string dangling_target(const std::string& path) {
  std::error_code error;
  fs::path at = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(at, error); ++hops) {
    const fs::path next = fs::read_symlink(at, error);
    if (error) return {};
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

// The file that a rename should replace for `path`: the path itself when it
// is new or a regular file, the file a symbolic link leads to when that is a
// regular file or nothing yet; empty when the path is to be written in place.
std::string rename_target(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0) return errno == ENOENT ? path : std::string();
  if (S_ISREG(link.st_mode)) return path;
  if (!S_ISLNK(link.st_mode)) return {};
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return errno == ENOENT ? dangling_target(path) : "";
  if (!S_ISREG(file.st_mode)) return {};
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return {};
  return resolved;
}

// The mode a new file gets, or the one of the file replaced.
mode_t file_mode(const std::string& target) {
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::create(const std::string& path, std::string& reason) {
  abandon();
  path_ = path;
  target_ = rename_target(path);
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return true;  // in place; the open says why not
  // Hidden, and short enough for any file system's name limit.
  temp_ = folder + "." + name.substr(0, 200) + ".XXXXXX";
  slot_ = enter(temp_.c_str());
  const int fd = mkstemp(temp_.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    forget();
    return false;
  }
  const bool moded = fchmod(fd, file_mode(target_)) == 0;
  const int saved = errno;
  ::close(fd);
  if (!moded) {
    reason = std::strerror(saved);
    abandon();
    return false;
  }
  return true;
}

bool StagedFile::commit(std::string& reason) {
  if (!staged()) return true;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  forget();
  return true;
}

void StagedFile::abandon() noexcept {
  if (!staged()) return;
  ::unlink(temp_.c_str());
  forget();
}

void StagedFile::forget() noexcept {
  leave(slot_);
  slot_ = -1;
  temp_.clear();
}

std::string StagedFile::explain(std::string message) const {
  if (!staged()) return message;
  for (std::size_t at = message.find(temp_); at != std::string::npos;
       at = message.find(temp_, at + path_.size())) {
    message.replace(at, temp_.size(), path_);
  }
  return message;
}

void remove_staged_files() noexcept {
  for (auto& slot : registry) {
    if (const char* name = slot.load()) ::unlink(name);
  }
}

}  // namespace flackershow
