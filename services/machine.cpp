/*
 * Throws errors stamped with the current operation count, and hands the visible text or page to
 * the host, clearing shown_dirty first.
 */
#include "services/machine.h"

#include "services/errors.h"

namespace flackershow {

void MachineState::fail(ErrorCode code) const { throw RunError{code, operations}; }

void MachineState::present() {
  shown_dirty = false;
  if (mode == Mode::text) {
    host.show_text(text);
  } else {
    host.show_page(pages[shown_page]);
  }
}

void MachineState::present_if_dirty() {
  if (shown_dirty) present();
}

}  // namespace flackershow
