/*
 * Saves copies of the picture as PNG files on a worker thread and passes each outcome back without
 * blocking the caller. take() queues a request; work() removes it, finds the folder by running a
 * child process, writes the file and queues a Screenshot for done() to hand out. mutex_ guards
 * both queues and ending_, while ready_ mirrors the number of outcomes so that polling needs no
 * lock. worker_ is used outside the lock, so take() and the destructor must not overlap.
 */
#include "hosts/sdl/screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/png_writer.h"
#include "media/staged_file.h"
#include "utf8/printable.h"

extern char** environ;

namespace flackershow {
namespace {

constexpr int answer_wait_ms = 2000;
constexpr int most_in_one_second = 1000;

// A relative path is refused, as it would depend on the working directory; a symbolic link to a
// folder passes, since stat() follows it.
bool is_folder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && stat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

// Reads what the child writes to `from` until it closes it; false when the
// time is up first or the answer is too long to be a folder.
bool read_answer(int from, std::string& answer) {
  // One deadline covers the whole answer, so neither a child that trickles out bytes nor a signal
  // that restarts the loop can stretch the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_wait_ms);
  std::array<char, 512> buffer{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{from, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    answer.append(buffer.data(), static_cast<std::size_t>(got));
    if (answer.size() > PATH_MAX) return false;
  }
}

// The folder `xdg-user-dir PICTURES` names, or empty.
std::string ask_xdg_user_dir() {
  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::array<char*, 3> argv{const_cast<char*>("xdg-user-dir"), const_cast<char*>("PICTURES"),
                            nullptr};
  // A group of its own, so that a wrapper's children end with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid its group id, which kill(-child) below depends on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, "xdg-user-dir", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With this writing end still open here, read_answer() would never see end of file and would run
  // into its time limit.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return {};
  }
  std::string answer;
  const bool answered = read_answer(pipe_ends[0], answer);
  close(pipe_ends[0]);
  // The whole group, while the child is not yet reaped and its group id
  // cannot be anyone else's.
  kill(-child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '/')) answer.pop_back();
  // "/srv/pics/\n" becomes "/srv/pics", whereas "/" alone becomes empty, so pictures_folder()
  // falls back to the home folder.
  return answer;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

}  // namespace

std::string pictures_folder() {
  if (std::string pictures = ask_xdg_user_dir(); is_folder(pictures)) return pictures;
  return home_folder();
}

std::string screenshot_name(const std::tm& local, int nth) {
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("flackershow-") + stamp.data();
  if (nth >= 2) name += "-" + std::to_string(nth);
  return name + ".png";
}

Screenshot save_screenshot(const Page& picture, const std::string& folder, std::time_t when) {
  if (folder.empty()) return {false, "cannot save a screenshot: no pictures folder and no home"};
  std::tm local{};
  localtime_r(&when, &local);
  const std::string in_folder = "cannot save a screenshot in " + printable(folder) + ": ";
  // Written whole under a temporary name, then given the first free name: a
  // failed write (a full disk, the file-size limit) leaves nothing.
  StagedFile staged;
  std::string error;
  if (!staged.create_new(folder, screenshot_name(local, 1), error)) {
    return {false, in_folder + error};
  }
  if (!write_png(staged, picture, error)) return {false, staged.explain(error)};
  // Only a taken name leads to the next: with the plain name and "-2" present, nth 3 gives "-3".
  // Another failure ends the loop with its error.
  for (int nth = 1; nth <= most_in_one_second; ++nth) {
    const std::string name = screenshot_name(local, nth);
    bool taken = false;
    if (staged.commit_new(name, taken, error)) return {true, name};
    if (!taken) return {false, in_folder + error};
  }
  return {false, in_folder + "too many"};
}

ScreenshotQueue::~ScreenshotQueue() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that the worker cannot find it false and then miss the wake-up before
    // it sleeps.
    ending_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void ScreenshotQueue::take(const Page& picture, std::time_t when) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back({std::make_unique<Page>(picture), when});
  }
  wake_.notify_one();
  // The request is already queued, so a worker started only now finds it through the wait's
  // condition, though the notification came earlier.
  if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
}

bool ScreenshotQueue::done(Screenshot& shot) {
  // Only done() removes outcomes, so with one calling thread a nonzero count still holds once the
  // lock is taken, and front() has an element.
  if (ready_.load(std::memory_order_acquire) == 0) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  shot = std::move(saved_.front());
  saved_.pop_front();
  ready_.store(saved_.size(), std::memory_order_release);
  return true;
}

void ScreenshotQueue::work() {
  // The signals are the window's to handle, on its own thread.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    // Nothing waiting here means ending_ is set; requests queued before the destructor ran are
    // still saved first.
    if (waiting_.empty()) return;
    Request request = std::move(waiting_.front());
    waiting_.pop_front();
    // The folder query and the write run unlocked, so that take() and done() are not held up by
    // them.
    lock.unlock();
    Screenshot shot = save_screenshot(*request.picture, pictures_folder(), request.when);
    lock.lock();
    saved_.push_back(std::move(shot));
    ready_.store(saved_.size(), std::memory_order_release);
  }
}

}  // namespace flackershow
