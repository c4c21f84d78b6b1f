#include "media/staged_file.h"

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
#include <ctime>
#include <filesystem>

namespace flackershow {
namespace {

namespace fs = std::filesystem;

// The temporary files, for a signal handler: each slot points to a name
// owned by a StagedFile, or is null.
std::array<std::atomic<const char*>, 16> registry{};
static_assert(std::atomic<const char*>::is_always_lock_free);

std::atomic<bool (*)()> stop_check{nullptr};

int enter(const char* name) {
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const char* none = nullptr;
    if (registry[i].compare_exchange_strong(none, name)) return static_cast<int>(i);
  }
  return -1;  // not removed by a signal, but written as safely
}

void leave(int slot) {
  if (slot >= 0) registry[static_cast<std::size_t>(slot)].store(nullptr);
}

std::string folder_of(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? "." : parent.string();
}

// Refuses a link that the kernel's protected_symlinks rule would not follow:
// one in a sticky world-writable folder whose owner is neither this user nor
// the folder's.
bool link_allowed(const fs::path& link, uid_t link_owner, std::string& reason) {
  struct stat folder {};
  const std::string where = folder_of(link);
  if (stat(where.c_str(), &folder) != 0) return true;  // the open says why not
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  if (!shared || link_owner == geteuid() || link_owner == folder.st_uid) return true;
  reason = "it is a symbolic link of another user in the shared folder " + where +
           ", which is not followed";
  return false;
}

// Checks every link on the way from `path` to what it names, and leaves in
// `at` where the chain ends (for a link that leads nowhere yet: the file it
// would create). False with `reason` when a link is refused.
bool check_links(fs::path& at, std::string& reason) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (!link_allowed(at, status.st_uid, reason)) return false;
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) return true;  // the open says why not
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return true;
}

// The mode a new file gets, or the one of the file replaced.
mode_t file_mode(const struct stat* old) {
  if (old) return old->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Opens the FIFO `path` for writing once a reader has it open, asking the
// stop check meanwhile. -1 with errno set on failure, EINTR when stopped.
int open_fifo(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;  // ENXIO: no reader yet
    if (bool (*stopped)() = stop_check.load(); stopped && stopped()) {
      errno = EINTR;
      return -1;
    }
    const timespec pause{0, 50'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::create(const std::string& path, std::string& reason) {
  abandon();
  path_ = path;
  interrupted_ = false;
  fs::path end = path;
  if (!check_links(end, reason)) return false;
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return true;  // in place; the open says why not
  if (exists && S_ISFIFO(status.st_mode)) {
    held_ = open_fifo(path);
    if (held_ < 0) {
      interrupted_ = errno == EINTR;
      reason = interrupted_ ? "stopped while waiting for a reader" : std::strerror(errno);
      return false;
    }
    return true;
  }
  if (exists && !S_ISREG(status.st_mode)) return true;  // in place; the open says why not
  if (exists && status.st_uid != geteuid()) {
    reason = "it belongs to another user, and is not replaced";
    return false;
  }
  if (exists) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return true;  // in place; the open says why not
    target_ = resolved;
  } else {
    target_ = end.string();
  }
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return true;  // in place; the open says why not
  return make_temp(folder, name, file_mode(exists ? &status : nullptr), reason);
}

bool StagedFile::create_new(const std::string& folder, const std::string& name,
                            std::string& reason) {
  abandon();
  path_ = target_ = folder + "/" + name;
  interrupted_ = false;
  return make_temp(folder + "/", name, file_mode(nullptr), reason);
}

bool StagedFile::make_temp(const std::string& folder, const std::string& name, unsigned mode,
                           std::string& reason) {
  // Hidden, saying what it is, and short enough for any file system's limit.
  temp_ = folder + "." + name.substr(0, 200) + ".unfinished.XXXXXX";
  slot_ = enter(temp_.c_str());
  const int fd = mkstemp(temp_.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    forget();
    return false;
  }
  const bool moded = fchmod(fd, mode) == 0;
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
  close_held();
  if (!staged()) return true;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  forget();
  return true;
}

bool StagedFile::commit_new(const std::string& path, bool& taken, std::string& reason) {
  taken = false;
  if (!staged()) {
    reason = "nothing to name";
    return false;
  }
  // Neither replaces a name nor follows a link there: a rename that may not
  // replace, else (a file system without it) a hard link.
  bool done = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
  if (!done && (errno == EINVAL || errno == ENOSYS)) {
    done = ::link(temp_.c_str(), path.c_str()) == 0;
    if (done) ::unlink(temp_.c_str());
  }
  if (!done) {
    taken = errno == EEXIST;
    reason = std::strerror(errno);
    if (!taken) abandon();
    return false;
  }
  forget();
  return true;
}

void StagedFile::abandon() noexcept {
  close_held();
  if (!staged()) return;
  ::unlink(temp_.c_str());
  forget();
}

void StagedFile::close_held() noexcept {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

void StagedFile::forget() noexcept {
  leave(slot_);
  slot_ = -1;
  temp_.clear();
}

std::string StagedFile::explain(std::string message) const {
  if (staged()) {
    for (std::size_t at = message.find(temp_); at != std::string::npos;
         at = message.find(temp_, at + path_.size())) {
      message.replace(at, temp_.size(), path_);
    }
  }
  const std::string broken = std::strerror(EPIPE);
  if (const std::size_t at = message.find(broken); at != std::string::npos) {
    message.replace(at, broken.size(), write_reason(EPIPE, path_));
  }
  return message;
}

void remove_staged_files() noexcept {
  for (auto& slot : registry) {
    if (const char* name = slot.load()) ::unlink(name);
  }
}

void stop_waiting_when(bool (*stopped)()) { stop_check.store(stopped); }

std::string write_reason(int error, const std::string& path) {
  if (error == EPIPE) return "the reader of " + path + " went away";
  return std::strerror(error);
}

}  // namespace flackershow
