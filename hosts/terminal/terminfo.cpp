#include "hosts/terminal/terminfo.h"

#include <term.h>

namespace flackershow {

std::optional<TerminfoEntry> terminfo_entry(const char* term) {
  if (!term || !*term) return std::nullopt;
  int error = 0;
  // With an error pointer, setupterm reports instead of printing and exiting.
  if (setupterm(term, -1, &error) != 0) return std::nullopt;  // OK is 0
  static char colours_name[] = "colors";
  static char bce_name[] = "bce";
  const TerminfoEntry entry{tigetnum(colours_name), tigetflag(bce_name) > 0};
  del_curterm(cur_term);
  return entry;
}

}  // namespace flackershow
