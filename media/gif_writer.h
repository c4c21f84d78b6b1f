// Pages as one animated GIF that loops forever (NETSCAPE2.0 extension), with
// the 16 colours of the palette as its global colour table.
//
// The first frame is the whole page. Every later frame is only the bounding
// rectangle of the pixels that changed since the frame before; inside it the
// unchanged pixels are transparent and every frame is kept ("do not
// dispose"), so composing the frames in order gives back each page exactly.
// The transparent index is, per frame, a colour that no changed pixel takes,
// which keeps the table at 16 entries; in the rare frame whose changed pixels
// take all 16 colours the rectangle is written whole, without transparency.
// A page identical to the one before becomes one transparent pixel, so that
// its time still passes: every add_frame is one GIF frame with exactly the
// delay given. (Only a delay beyond max_delay, the most one GIF frame can
// carry, is shared evenly between the frame and as few unchanged frames
// after it as needed, so that the time shown stays exact.)
//
// At another size (PageScale) the same holds for the scaled pictures: a
// frame is the output pixels that show the changed page pixels.
//
// Buffers are made when a GIF is opened; adding a frame allocates nothing
// beyond what giflib itself does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/page_diff.h"
#include "picture/scale.h"
#include "services/display.h"

struct GifFileType;

namespace flackershow {

class StagedFile;

class GifWriter {
 public:
  // The longest delay a GIF frame can carry, in centiseconds.
  static constexpr int max_delay = 65535;

  GifWriter();
  // A writer destroyed while open closes its unfinished file and leaves it
  // to the caller (media/staged_file.h removes it).
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Creates or replaces `path` and writes the header, colour table and loop
  // extension. Every frame is the page at the size of `scale` (which must
  // outlive the writer's use of it), by default the page's own 640 x 350.
  bool open(const std::string& path, std::string& error);
  bool open(const std::string& path, const PageScale& scale, std::string& error);
  // The same through the descriptor of `staged` (media/staged_file.h), the
  // messages naming its path.
  bool open(const StagedFile& staged, std::string& error);
  bool open(const StagedFile& staged, const PageScale& scale, std::string& error);
  // Adds `page` as the next frame, shown for `delay_centiseconds` (0 or
  // more).
  bool add_frame(const Page& page, int delay_centiseconds, std::string& error);
  // Writes the trailer and closes the file; the writer can then be opened
  // again.
  bool finish(std::string& error);

  // Every call returns false on failure with `error` set to one line naming
  // the path and the cause, and never throws. A failed open, add_frame or
  // finish closes the file, leaving what it wrote to the caller; later calls
  // fail until the next open. A negative
  // delay, or a call out of order, fails without touching the file.

 private:
  // Starts the GIF on `fd`, which it owns from here on.
  bool start(int fd, const std::string& path, const PageScale& scale, std::string& error);
  bool put_frame(const Page& page, int delay, std::string& error);
  bool put_image(const Page& page, const Rect& page_rect, const Rect& out, int transparent,
                 std::string& error);
  bool fail(const std::string& cause, std::string& error);
  void abandon();

  GifFileType* gif_ = nullptr;
  std::string path_;
  bool first_frame_ = true;
  const PageScale* scale_ = nullptr;
  // The page the frames so far compose to.
  std::unique_ptr<PageMirror> mirror_;
  // An output row as composed, and the copy of it that giflib may change.
  std::vector<std::uint8_t> line_, row_;
};

}  // namespace flackershow
