// Screenshots of the window: the picture the program holds (the page, or the
// text screen drawn in the font), as an indexed 16-colour PNG in the user's
// pictures folder.
#pragma once

#include <ctime>
#include <string>

#include "services/display.h"

namespace flackershow {

// Where screenshots go: the answer of `xdg-user-dir PICTURES` when it names an
// existing folder, else $HOME (else the user's home from the password
// database); empty when none is known. The tool is run without a shell, with a
// fixed argument list, and given at most two seconds.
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

}  // namespace flackershow
