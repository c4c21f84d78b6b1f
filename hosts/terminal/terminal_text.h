// The text screen in a terminal: the 80 x 25 cells at their area, each in
// its attribute's colours (ASCII as itself; other bytes, which the program
// never writes, as '?'), only the cells that differ from what is shown.
#pragma once

#include <string>

#include "hosts/terminal/terminal_cells.h"
#include "hosts/terminal/terminal_layout.h"
#include "services/display.h"

namespace flackershow {

// Appends what brings the terminal from `shown` to `text` at `area`, and
// brings `shown` up to date.
void draw_text_cells(const TextScreen& text, TextScreen& shown, const CellArea& area,
                     CellWriter& writer, std::string& out);

}  // namespace flackershow
