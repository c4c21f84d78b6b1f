#include "hosts/terminal/terminfo.h"

#include <term.h>

namespace flackershow {

std::optional<int> terminfo_colours(const char* term) {
  if (!term || !*term) return std::nullopt;
  int error = 0;
  // With an error pointer, setupterm reports instead of printing and exiting.
  if (setupterm(term, -1, &error) != 0) return std::nullopt;  // OK is 0
  static char name[] = "colors";
  const int colours = tigetnum(name);
  del_curterm(cur_term);
  return colours;
}

}  // namespace flackershow
