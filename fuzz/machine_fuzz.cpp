// Sequences of screen and console operations with arbitrary arguments: every
// call either does its work within the pages and the text screen or raises
// one of the machine's errors. Out-of-bounds access and undefined behaviour
// are left to the sanitizers to find.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "services/machine.h"

namespace {

using namespace flackershow;

// Reads the fuzzer's bytes as operations and their arguments.
class Input {
 public:
  // The bytes are borrowed, not copied, so the buffer must outlive this reader.
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  // Past the end it returns 0 without moving on, so an operation cut short still gets arguments:
  // integer() then gives 0 and real() gives NaN.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Reals: small whole numbers mostly, now and then halves, extremes, NaN
  // and infinities.
  double real() {
    switch (byte() % 8) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return (byte() & 1 ? -1 : 1) * std::numeric_limits<double>::infinity();
      case 2: {
        std::int64_t bits = 0;
        // Eight bytes, the first ending up on top, can form every bit pattern of a double,
        // including denormals and huge values.
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double value;
        // Copying the bytes reinterprets them as a double without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      case 3:
        // Two bytes make a signed 16-bit number before the half is added: FF FF is -1 and gives
        // -0.5.
        return static_cast<std::int16_t>(byte() << 8 | byte()) + 0.5;
      default:
        // The remainder keeps the sign, so the range is -799 to 799: 04 00 is 1024 and gives 224.
        return static_cast<std::int16_t>(byte() << 8 | byte()) % 800;
    }
  }
  int integer() { return static_cast<std::int16_t>(byte() << 8 | byte()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// There is no default case, so a code outside these four falls through to false and makes the
// caller abort.
bool known_error(ErrorCode code) {
  switch (code) {
    case ErrorCode::argument_out_of_range:
    case ErrorCode::overflow:
    case ErrorCode::division_by_zero:
    case ErrorCode::out_of_text_space:
      return true;
  }
  return false;
}

}  // namespace

// Each input builds its own host, machine and store, so no state set up here carries over to the
// next one. The bytes are spent in order: key count, keys, start tick, then operations.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<ScriptedKey> keys;
  for (int i = in.byte() % 8; i > 0; --i) {
    // Each key takes three bytes, read left to right because braces fix the order; its tick lies
    // within 0 to 255.
    keys.push_back({in.byte(), KeyPress{in.byte(), in.byte()}});
  }
  // A negative number wraps as unsigned, and the host reduces the product to a tick within one
  // day.
  HeadlessHost host(static_cast<std::uint32_t>(in.integer()) * 97u, keys);
  auto machine = std::make_unique<Machine>(host);
  Screen& screen = machine->screen;
  Console& console = machine->console;
  // The store lives across steps, so a block saved in one step can be restored in a later one. The
  // longest slice taken below is 255 * 2 + 4 = 514 bytes, within the 600.
  std::array<std::uint8_t, 600> store{};
  console.start_program();
  // The step limit bounds the work of one input however long it is.
  for (int steps = 0; in.more() && steps < 64; ++steps) {
    try {
      switch (in.byte() % 20) {
        case 0:
          // An odd byte asks for mode 9 directly, which an arbitrary real would seldom hit.
          screen.select_mode(in.byte() & 1 ? 9 : in.real());
          break;
        case 1:
          screen.select_pages(in.real(), in.real());
          break;
        case 2: {
          // A cleared page is black everywhere, whatever was drawn before.
          screen.clear_page();
          const Page& page = screen.page(screen.drawing_page());
          // The pixels are checked in graphics mode only; in other modes the call just has to
          // return or raise a known error.
          if (machine->state.mode == Mode::graphics &&
              std::any_of(page.begin(), page.end(), [](std::uint8_t p) { return p != 0; })) {
            std::abort();
          }
          break;
        }
        case 3:
          screen.set_ink(in.real());
          break;
        // Separate declarators fix the order in which the coordinates are read.
        case 4: {
          double x1 = in.real(), y1 = in.real(), x2 = in.real(), y2 = in.real();
          auto shape = static_cast<Shape>(in.byte() % 3);
          screen.draw_line(x1, y1, x2, y2, in.byte() & 1 ? std::optional(in.real()) : std::nullopt,
                           shape);
          break;
        }
        case 5:
          screen.plot(in.real(), in.real(), in.real());
          break;
        case 6: {
          int c = screen.pixel_at(in.real(), in.real());
          // The result must be -1 or a colour from 0 to 15.
          if (c < -1 || c > 15) std::abort();
          break;
        }
        case 7: {
          double x1 = in.real(), y1 = in.real(), x2 = in.real(), y2 = in.real();
          // The slice length is drawn independently of the rectangle, so it may be too short for
          // the block: a byte of 10 gives 24 bytes.
          screen.save_block(x1, y1, x2, y2, std::span(store).first(in.byte() * 2 + 4));
          break;
        }
        case 8: {
          // Stores as saved, or with their header bytes overwritten.
          if (in.byte() & 1) store[in.byte() % 4] = in.byte();
          double x = in.real(), y = in.real();
          // The length is drawn afresh, so it need not match the one used when saving.
          screen.restore_block(std::span(store).first(in.byte() * 2 + 4), x, y);
          break;
        }
        case 9: {
          EllipseOptions options;
          double x = in.real(), y = in.real(), r = in.real();
          // Each option is set only on an odd byte, so all combinations of present and absent
          // options can occur.
          if (in.byte() & 1) options.colour = in.real();
          if (in.byte() & 1) options.arc = Arc{in.real(), in.real()};
          if (in.byte() & 1) options.aspect = in.real();
          screen.draw_ellipse(x, y, r, options);
          break;
        }
        case 10:
          screen.flood_fill(in.real(), in.real());
          break;
        case 11:
          console.locate(in.integer(), in.integer());
          break;
        case 12:
          console.tab_to(in.integer());
          break;
        case 13:
          // Up to 765 copies of one character, control characters included.
          console.print_line(std::string(in.byte() * 3, static_cast<char>(in.byte())));
          break;
        case 14: {
          KeyText key = console.poll_key();
          if (key.length > 2) std::abort();
          break;
        }
        case 15:
          // Either an arbitrary real, NaN and infinities included, or a short pause of 0 to 2.55
          // seconds.
          console.pause_seconds(in.byte() & 1 ? in.real() : in.byte() / 100.0);
          break;
        case 16:
          console.clock_seconds();
          break;
        case 17:
          console.end_program();
        case 18:
          console.print_line(std::string(in.byte() % 2 ? 40000 : 81, 'x'));
          break;
        default:
          console.tab_to(in.byte());
          break;
      }
    } catch (const RunError& error) {
      // An error code outside the known set is a finding; a known one is reported on the console
      // and ends the run.
      if (!known_error(error.code)) std::abort();
      console.report(error);
      return 0;
    } catch (const ProgramEnd&) {
      return 0;
    } catch (const ScriptExhausted&) {
      // The script holds at most seven keys, so running out of them while waiting is an expected
      // end.
      return 0;
    }
  }
  return 0;
}
