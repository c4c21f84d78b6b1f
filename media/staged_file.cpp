#include "media/staged_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

namespace flackershow {
namespace {

// The temporary files, for a signal handler: each slot holds a name owned by
// a StagedFile and the folder it is in, or a null name.
struct Slot {
  std::atomic<const char*> name{nullptr};
  std::atomic<int> folder{-1};
};
std::array<Slot, 16> registry{};
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool (*)()> stop_check{nullptr};

int enter(int folder, const char* name) {
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const char* none = nullptr;
    if (registry[i].name.compare_exchange_strong(none, name)) {
      registry[i].folder.store(folder);
      return static_cast<int>(i);
    }
  }
  return -1;  // not removed by a signal, but written as safely
}

void leave(int slot) {
  if (slot < 0) return;
  registry[static_cast<std::size_t>(slot)].name.store(nullptr);
  registry[static_cast<std::size_t>(slot)].folder.store(-1);
}

// The parts of a path, without empty ones and ".".
std::deque<std::string> parts_of(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    std::string part = path.substr(from, to - from);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    from = to + 1;
  }
  return parts;
}

template <class Parts>
std::string join(bool absolute, const Parts& parts) {
  std::string path = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '/';
    path += parts[i];
  }
  return path.empty() ? "." : path;
}

// Refuses a link that the kernel's protected_symlinks rule would not follow:
// one in a sticky world-writable folder whose owner is neither this user nor
// the folder's.
bool link_allowed(const std::string& folder, const std::string& link, bool last, uid_t link_owner,
                  std::string& reason) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return true;  // the open says why not
  const bool shared = (status.st_mode & S_ISVTX) && (status.st_mode & S_IWOTH);
  if (!shared || link_owner == geteuid() || link_owner == status.st_uid) return true;
  reason = (last ? std::string("it") : "the folder " + link + " on its path") +
           " is a symbolic link of another user in the shared folder " + folder +
           ", which is not followed";
  return false;
}

// Whether `folder` is the descriptor table of this process in /proc
// (/proc/PID/fd or /proc/PID/task/TID/fd), whose links are its descriptors.
bool own_descriptors(const std::string& folder) {
  const std::string own = "/proc/" + std::to_string(getpid()) + "/";
  if (!folder.starts_with(own)) return false;
  const std::string rest = folder.substr(own.size());
  const bool thread =
      rest.starts_with("task/") && rest.ends_with("/fd") && rest.find('/', 5) == rest.size() - 3;
  if (rest != "fd" && !thread) return false;
  struct statfs system {};
  return statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// A path with every link on it followed: `path` names no link, or
// `descriptor` is the descriptor of this process that it names.
struct Resolved {
  std::string path;
  int descriptor = -1;
};

// The number of the descriptor of this process that the link `part` in
// `folder` stands for, or -1.
int descriptor_named(const std::string& folder, const std::string& part) {
  if (!own_descriptors(folder)) return -1;
  char* end = nullptr;
  const long number = std::strtol(part.c_str(), &end, 10);
  return *end == '\0' && number >= 0 && number <= 1 << 20 ? static_cast<int>(number) : -1;
}

// ".." after the parts `done`.
void step_up(std::deque<std::string>& done, bool absolute) {
  if (!done.empty() && done.back() != "..") {
    done.pop_back();
  } else if (!absolute) {
    done.emplace_back("..");
  }
}

// What the link `at` names; false with `reason` if it cannot be read.
bool read_link(const std::string& at, std::string& target, std::string& reason) {
  std::array<char, 4096> text{};
  const ssize_t length = readlink(at.c_str(), text.data(), text.size() - 1);
  if (length < 0) {
    reason = std::strerror(errno);
    return false;
  }
  target.assign(text.data(), static_cast<std::size_t>(length));
  return true;
}

// Follows every link on `path`, each checked by link_allowed; the parts that
// do not exist yet are kept as written. False with `reason` when a link is
// refused.
bool resolve(const std::string& path, Resolved& out, std::string& reason) {
  bool absolute = path.starts_with('/');
  std::deque<std::string> todo = parts_of(path);
  std::deque<std::string> done;  // no link among them, but for the missing tail
  bool missing = false;
  for (int hops = 0; !todo.empty();) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      step_up(done, absolute);
      continue;
    }
    const std::string folder = join(absolute, done);
    done.push_back(part);
    if (missing) continue;
    const std::string at = join(absolute, done);
    struct stat status {};
    // A part missing: the open or the folder's creation says why.
    missing = lstat(at.c_str(), &status) != 0;
    if (missing || !S_ISLNK(status.st_mode)) continue;
    if (const int fd = todo.empty() ? descriptor_named(folder, part) : -1; fd >= 0) {
      out = {at, fd};
      return true;
    }
    if (!link_allowed(folder, at, todo.empty(), status.st_uid, reason)) return false;
    std::string next;
    if (++hops > 40) reason = std::strerror(ELOOP);
    if (hops > 40 || !read_link(at, next, reason)) return false;
    done.pop_back();
    if (next.starts_with('/')) {
      absolute = true;
      done.clear();
    }
    std::deque<std::string> more = parts_of(next);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  out = {join(absolute, done), -1};
  return true;
}

constexpr const char* replaced_by_link =
    "a folder on its path was replaced by a symbolic link, which is not followed";

// Opens `part` of the folder `at` as a folder, following no link: -1 with
// errno set on failure, ELOOP when it is a link (one that appeared after
// the path was checked).
int open_part(int at, const std::string& part) {
  const int fd = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int saved = errno;
  struct stat status {};
  const bool link =
      fstatat(at, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
  errno = link ? ELOOP : saved;
  return -1;
}

// The reason for a failed open_folder or make_folders.
std::string folder_reason(int error) {
  return error == ELOOP ? replaced_by_link : std::strerror(error);
}

// Opens the folder `path` (no links on it) part by part, following none: -1
// with errno set on failure.
int open_folder(const std::string& path) {
  int fd = ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& part : parts_of(path)) {
    if (fd < 0) return -1;
    const int next = open_part(fd, part);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

// The folder and the last part of a path without links.
void split_last(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Six characters for a temporary name.
std::string random_suffix() {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ULL ^
                             static_cast<unsigned long long>(getpid());
    for (auto& byte : bytes) byte = static_cast<unsigned char>((mix >>= 7) & 0xff);
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

// Opens the FIFO `path` for writing once a reader has it open, asking the
// stop check meanwhile. -1 with errno set on failure, EINTR when stopped.
int open_fifo(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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

FolderId folder_id(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return {status.st_dev, status.st_ino};
}

}  // namespace

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::create(const std::string& path, std::string& reason) {
  abandon();
  path_ = path;
  interrupted_ = false;
  Resolved end;
  if (!resolve(path, end, reason)) return false;
  if (end.descriptor >= 0) {
    // The descriptor itself: its offset and append mode are the shell's.
    fd_ = fcntl(end.descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) reason = std::strerror(errno);
    return fd_ >= 0;
  }
  struct stat status {};
  const bool exists = lstat(end.path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }
  if (exists && S_ISFIFO(status.st_mode)) {
    fd_ = open_fifo(end.path);
    if (fd_ < 0) {
      interrupted_ = errno == EINTR;
      reason = interrupted_ ? "stopped while waiting for a reader" : std::strerror(errno);
      return false;
    }
    return true;
  }
  if (exists && S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (exists && S_ISLNK(status.st_mode)) {
    reason = "it was replaced by a symbolic link while being opened, which is not followed";
    return false;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    fd_ = ::open(end.path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) reason = std::strerror(errno);
    return fd_ >= 0;
  }
  if (exists && status.st_uid != geteuid()) {
    reason = "it belongs to another user, and is not replaced";
    return false;
  }
  std::string folder, name;
  split_last(end.path, folder, name);
  if (name.empty() || name == "..") {
    reason = std::strerror(EISDIR);
    return false;
  }
  return stage_in(folder, name, true, reason);
}

bool StagedFile::create_new(const std::string& folder, const std::string& name,
                            std::string& reason) {
  abandon();
  path_ = folder + "/" + name;
  interrupted_ = false;
  Resolved end;
  if (!resolve(folder, end, reason)) return false;
  if (end.descriptor >= 0) {
    reason = std::strerror(ENOTDIR);
    return false;
  }
  return stage_in(end.path, name, false, reason);
}

// Opens `folder` and makes the temporary file for `name` in it; `replacing`:
// the file `name` may be there, and gives its mode.
bool StagedFile::stage_in(const std::string& folder, const std::string& name, bool replacing,
                          std::string& reason) {
  dir_ = open_folder(folder);
  if (dir_ < 0) {
    reason = folder_reason(errno);
    return false;
  }
  folder_ = folder;
  name_ = name;
  mode_t mode = new_file_mode();
  struct stat old {};
  if (replacing && fstatat(dir_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(old.st_mode) || old.st_uid != geteuid()) {
      reason = "it changed while being opened, and is not replaced";
      close_all();
      return false;
    }
    mode = old.st_mode & 07777;
  }
  // Hidden, saying what it is, and short enough for any file system's limit.
  const std::string stem = "." + name.substr(0, 200) + ".unfinished.";
  for (int tries = 0; tries < 100; ++tries) {
    temp_ = stem + random_suffix();
    shown_ = (folder == "/" ? "" : folder) + "/" + temp_;
    // Entered first, so that a signal in between removes it too.
    slot_ = enter(dir_, temp_.c_str());
    fd_ = ::openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) break;
    const int saved = errno;
    forget();
    if (saved != EEXIST) {
      reason = std::strerror(saved);
      close_all();
      return false;
    }
  }
  if (fd_ < 0) {
    reason = std::strerror(EEXIST);
    close_all();
    return false;
  }
  // Private while written; its mode once complete.
  mode_ = mode;
  return true;
}

// Whether the temporary name still names the file written.
bool StagedFile::still_ours(std::string& reason) const {
  struct stat written {
  }, named{};
  if (fstat(fd_, &written) == 0 && fstatat(dir_, temp_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      written.st_dev == named.st_dev && written.st_ino == named.st_ino) {
    return true;
  }
  reason = "its temporary file " + shown_ +
           " was taken away or replaced while being written, and nothing is renamed";
  return false;
}

// Before the rename: the name still names the file written (else it is not
// ours to remove), which gets its mode.
bool StagedFile::ready_to_name(std::string& reason) {
  if (!still_ours(reason)) {
    forget();
    close_all();
    return false;
  }
  if (fchmod(fd_, mode_) != 0) {
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  return true;
}

bool StagedFile::commit(std::string& reason) {
  if (!staged()) {
    close_all();
    return true;
  }
  if (!ready_to_name(reason)) return false;
  struct stat there {};
  if (fstatat(dir_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
      there.st_uid != geteuid()) {
    reason = "it belongs to another user, and is not replaced";
    abandon();
    return false;
  }
  if (renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  forget();
  close_all();
  return true;
}

bool StagedFile::commit_new(const std::string& name, bool& taken, std::string& reason) {
  taken = false;
  if (!staged()) {
    reason = "nothing to name";
    return false;
  }
  if (!ready_to_name(reason)) return false;
  // Neither replaces a name nor follows a link there: a rename that may not
  // replace, else (a file system without it) a hard link.
  bool done = renameat2(dir_, temp_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE) == 0;
  if (!done && (errno == EINVAL || errno == ENOSYS)) {
    done = ::linkat(dir_, temp_.c_str(), dir_, name.c_str(), 0) == 0;
    if (done) ::unlinkat(dir_, temp_.c_str(), 0);
  }
  if (!done) {
    taken = errno == EEXIST;
    reason = std::strerror(errno);
    if (!taken) abandon();
    return false;
  }
  forget();
  close_all();
  return true;
}

void StagedFile::abandon() noexcept {
  if (staged()) {
    std::string unused;
    if (still_ours(unused)) ::unlinkat(dir_, temp_.c_str(), 0);
    forget();
  }
  close_all();
}

void StagedFile::close_all() noexcept {
  if (fd_ >= 0) ::close(fd_);
  if (dir_ >= 0) ::close(dir_);
  fd_ = dir_ = -1;
}

void StagedFile::forget() noexcept {
  leave(slot_);
  slot_ = -1;
  temp_.clear();
}

std::string StagedFile::explain(std::string message) const {
  if (!shown_.empty()) {
    for (std::size_t at = message.find(shown_); at != std::string::npos;
         at = message.find(shown_, at + path_.size())) {
      message.replace(at, shown_.size(), path_);
    }
  }
  const std::string broken = std::strerror(EPIPE);
  if (const std::size_t at = message.find(broken); at != std::string::npos) {
    message.replace(at, broken.size(), write_reason(EPIPE, path_));
  }
  return message;
}

FolderId StagedFile::folder() const { return staged() ? folder_id(dir_) : FolderId{}; }

bool make_folders(const std::string& path, std::vector<std::string>& made, FolderId& id,
                  std::string& reason) {
  Resolved end;
  if (!resolve(path, end, reason)) return false;
  if (end.descriptor >= 0) {
    reason = std::strerror(ENOTDIR);
    return false;
  }
  const bool absolute = end.path.starts_with('/');
  std::vector<std::string> walked;
  int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& part : parts_of(end.path)) {
    if (fd < 0) break;
    walked.push_back(part);
    int next = open_part(fd, part);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(fd, part.c_str(), 0777) == 0) {
        made.insert(made.begin(), join(absolute, walked));
      } else if (errno != EEXIST) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
      }
      next = open_part(fd, part);
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  if (fd < 0) {
    reason = folder_reason(errno);
    return false;
  }
  id = folder_id(fd);
  ::close(fd);
  return true;
}

void remove_made_folders(const std::vector<std::string>& made) noexcept {
  for (const std::string& folder : made) ::rmdir(folder.c_str());
}

void remove_staged_files() noexcept {
  for (auto& slot : registry) {
    if (const char* name = slot.name.load()) ::unlinkat(slot.folder.load(), name, 0);
  }
}

void stop_waiting_when(bool (*stopped)()) { stop_check.store(stopped); }

std::string write_reason(int error, const std::string& path) {
  if (error == EPIPE) return "the reader of " + path + " went away";
  return std::strerror(error);
}

}  // namespace flackershow
