// Screenshots of the window: the picture the program holds (the page, or the
// text screen drawn in the font), as an indexed 16-colour PNG in the user's
// pictures folder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/display.h"

namespace flackershow {

// Where screenshots go: the answer of `xdg-user-dir PICTURES` when it names an
// existing folder, else $HOME (else the user's home from the password
// database); empty when none is known. The tool is run without a shell, with a
// fixed argument list, in a process group of its own, and given at most two
// seconds; then its whole group is killed, so that no child of a wrapper
// lingers.
std::string pictures_folder();

// "flackershow-YYYYMMDD-HHMMSS.png" for the local time `local`; the `nth`
// (2 or more) taken in the same second gets "-N" before ".png".
std::string screenshot_name(const std::tm& local, int nth);

struct Screenshot {
  bool saved = false;
  std::string text;  // the file's name, or one line saying why it was not saved
};

// Writes `picture` as a new file in `folder`, named for the local time of
// `when`: the first of those names that is free, so an existing file is never
// replaced. The picture is written whole under a temporary name first, so a
// failed write leaves no file. Never throws.
Screenshot save_screenshot(const Page& picture, const std::string& folder, std::time_t when);

// Screenshots taken off the frame loop: take() copies the picture and
// returns at once; a thread of its own asks for the pictures folder and
// saves each, in the order taken, and done() hands back each one's outcome
// once it is there, without waiting. The thread starts at the first take();
// destroying the queue waits for the screenshots still to be saved (each
// bounded by the folder query's two seconds).
class ScreenshotQueue {
 public:
  ScreenshotQueue() = default;
  ~ScreenshotQueue();
  ScreenshotQueue(const ScreenshotQueue&) = delete;
  ScreenshotQueue& operator=(const ScreenshotQueue&) = delete;

  void take(const Page& picture, std::time_t when);
  // The outcome of the oldest screenshot saved and not yet handed back.
  bool done(Screenshot& shot);

 private:
  struct Request {
    std::unique_ptr<Page> picture;
    std::time_t when;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> waiting_;
  std::deque<Screenshot> saved_;
  std::atomic<std::size_t> ready_{0};  // saved_.size(), read without the lock
  bool ending_ = false;
  std::thread worker_;
};

}  // namespace flackershow
