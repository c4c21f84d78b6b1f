/*
 * Checks what a TerminalRenderer sends, either by playing its bytes into the model terminals of
 * terminal_vt.h and reading back cells or pixels, or by looking at the bytes and the renderer's
 * own cells. A drawing test sets up the capabilities, calls reset() with a size, and then draws a
 * text screen or a page into a string. Where one renderer draws repeatedly, its model terminal
 * must be fed every draw in order, since later output holds only the differences from earlier
 * output. The layout and detection tests need no drawing. Moving pictures come from one shared
 * headless run, simple ones from boxes_page().
 */
#include "hosts/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "entry/run.h"
#include "hosts/headless/headless_host.h"
#include "services/errors.h"
#include "tests/terminal_vt.h"

namespace flackershow {
namespace {

// The pixel size is left at 0, so the layout takes cells to be twice as high as wide. Here 50 rows
// count as 100 column widths, and 100 * 4 / 3 gives a picture of 133 columns, which leaves 13 free
// on its left.
constexpr TerminalSize big{160, 50, 0, 0};
constexpr TerminalCaps truecolor{PixelMode::symbols, ColourMode::truecolor};
constexpr TerminalCaps colours_256{PixelMode::symbols, ColourMode::indexed_256};
constexpr TerminalCaps colours_16{PixelMode::symbols, ColourMode::indexed_16};

// The EGA colour nearest to what a terminal shows.
int nearest_ega(std::uint32_t rgb) {
  // The largest possible distance is 3 * 255 * 255 = 195075, far below 1 << 30, so the first
  // colour is always taken as a start.
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = palette[i].r - static_cast<int>(rgb >> 16);
    const int dg = palette[i].g - static_cast<int>((rgb >> 8) & 0xFF);
    const int db = palette[i].b - static_cast<int>(rgb & 0xFF);
    const int d = dr * dr + dg * dg + db * db;
    // The strict comparison gives a tie to the lower index.
    if (d < best_distance) best_distance = d, best = i;
  }
  return best;
}

// The EGA colour a cell shows all over, or -1.
int solid_ega(const vt::Screen& screen, int row, int column) {
  std::optional<vt::Colour> colour = screen.solid(row, column);
  // Two levels of "no colour" end up as -1 here: the outer optional is empty when the cell's
  // symbol mixes two colours, the inner one when the cell shows the terminal's default, which has
  // no known RGB value.
  if (!colour || !*colour) return -1;
  return nearest_ega(**colour);
}

// The tests look for these three strings at fixed offsets from the text area, so a change of
// position here must be carried over to them.
TextScreen title_screen() {
  TextScreen text{};
  // Rows and columns count from 1 here but from 0 in the array: row 13, column 27 is found again
  // at text_row + 12 and text_column + 26. Nothing stops a string at the end of its row, so it
  // must fit.
  auto put = [&](int row, int column, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      text[static_cast<std::size_t>((row - 1) * text_columns + column - 1) + i].character =
          static_cast<std::uint8_t>(s[i]);
    }
  };
  put(1, 33, "> FLACKERSHOW <");
  put(13, 27, "Press <Space> to start demo!");
  put(24, 13, "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen");
  return text;
}

// A page with a red box and a yellow one below it, on black.
std::unique_ptr<Page> boxes_page() {
  // The red box covers x 300 to 339 and y 100 to 249, the yellow one x 260 to 379 from y 300 down.
  // The tests probe (320, 175) and (320, 330), well inside the boxes, so that a cell there holds
  // no edge and shows one colour.
  auto page = std::make_unique<Page>();
  page->fill(0);
  for (int y = 0; y < page_height; ++y) {
    for (int x = 0; x < page_width; ++x) {
      if (x >= 300 && x < 340 && y >= 100 && y < 250) (*page)[y * page_width + x] = 4;
      if (x >= 260 && x < 380 && y >= 300) (*page)[y * page_width + x] = 14;
    }
  }
  return page;
}

// The shown pages of the program's first frames, from a headless run.
const std::vector<Page>& candle_frames() {
  // A static local is set up on the first call only, so the tests that use the frames share a
  // single run of the program, and the returned reference stays valid until the process ends.
  static const std::vector<Page> frames = [] {
    struct Recorder final : Host {
      // The headless host supplies the keys and the clock. Recorder passes the calls on to it and
      // keeps a copy of each page shown.
      HeadlessHost headless{1000, {{0, {' ', 0x39}}, {30, {'x', 0x2D}}}};
      std::vector<Page> pages;
      void show_text(const TextScreen& t) override { headless.show_text(t); }
      void show_page(const Page& p) override {
        pages.push_back(p);
        // The page is stored before this check, so the 80th is still recorded. The exception
        // leaves the program from inside its drawing; run_on_host has to take it and return, as
        // the pages are read only after that call.
        if (pages.size() == 80) throw ProgramEnd{0};
      }
      std::optional<KeyPress> next_key() override { return headless.next_key(); }
      std::uint32_t ticks() override { return headless.ticks(); }
      void wait_tick(std::uint32_t seen) override { headless.wait_tick(seen); }
      void wait_key() override { headless.wait_key(); }
      void restore() override {}
    };
    // The recorder dies with this lambda, so the pages are copied out of it by the return.
    auto recorder = std::make_unique<Recorder>();
    run_on_host(*recorder, stderr);
    return recorder->pages;
  }();
  return frames;
}

// An area is column, row, columns, rows, and is centred with the odd cell left over on the right
// or at the bottom. For 200 x 100 the width is the limit: 200 columns wide means 150 column widths
// high, which is 75 rows, and (100 - 75) / 2 puts it at row 12. A reported pixel size replaces the
// assumed cell shape: 1280 x 1000 gives cells of 8 x 20, so 1280 pixels of width need 960 of
// height, or 48 rows.
TEST(TerminalLayout, PageAreaKeepsFourToThree) {
  struct Case {
    TerminalSize size;
    PixelMode mode;
    CellArea area;
  };
  const std::vector<Case> cases = {
      {{160, 50, 0, 0}, PixelMode::symbols, {13, 0, 133, 50}},
      {{80, 25, 0, 0}, PixelMode::symbols, {6, 0, 67, 25}},
      {{200, 100, 0, 0}, PixelMode::symbols, {0, 12, 200, 75}},
      {{160, 50, 1600, 1000}, PixelMode::symbols, {13, 0, 133, 50}},  // 10 x 20 cells
      {{160, 50, 1280, 1000}, PixelMode::symbols, {0, 1, 160, 48}},   // 8 x 20 cells
      {{160, 50, 0, 0}, PixelMode::sixels, {14, 0, 131, 49}},         // off the last row
      {{160, 50, 0, 0}, PixelMode::kitty, {13, 0, 133, 50}},
      // Sixels at a huge reported pixel size: no more than the largest picture.
      {{80, 25, 16000, 9000}, PixelMode::sixels, {37, 11, 5, 2}},
      {{80, 25, 32767, 32767}, PixelMode::sixels, {38, 11, 4, 1}},
      {{80, 25, 16000, 9000}, PixelMode::symbols, {10, 0, 60, 25}},
      // No more cells than the page has pixels, however large the terminal.
      {{10000, 10000, 0, 0}, PixelMode::symbols, {4680, 4880, 640, 240}},
      {{65535, 65535, 0, 0}, PixelMode::kitty, {32447, 32647, 640, 240}},
      {{65535, 400, 0, 0}, PixelMode::symbols, {32447, 80, 640, 240}},
      {{1000, 65535, 0, 0}, PixelMode::kitty, {180, 32647, 640, 240}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_area(c.size, c.mode), c.area)
        << c.size.columns << "x" << c.size.rows << " " << c.size.pixel_width;
  }
}

// 80 x 25 is the smallest size that passes, and each direction is tested alone: 79 columns fail
// despite 50 rows, 24 rows fail despite 200 columns. The message is cut to the terminal's width,
// so it cannot run past the one line: the full text has 51 characters, and 40 columns end it after
// "terminal".
TEST(TerminalLayout, TooSmallSaysWhatIsNeeded) {
  EXPECT_TRUE(large_enough({80, 25, 0, 0}));
  EXPECT_FALSE(large_enough({79, 50, 0, 0}));
  EXPECT_FALSE(large_enough({200, 24, 0, 0}));
  EXPECT_EQ(too_small_line({60, 20, 0, 0}), "flackershow needs 80 x 25; this terminal is 60 x 20");
  EXPECT_EQ(too_small_line({40, 24, 0, 0}), "flackershow needs 80 x 25; this terminal");
  EXPECT_EQ(too_small_line({10, 3, 0, 0}), "flackersho");
}

// The bare true and false values fill TerminalCaps by position, so a member added anywhere but at
// its end shifts what the cases below expect without an error from the compiler.
TEST(TerminalLayout, DetectsWhatTheTerminalShowsBest) {
  struct Case {
    std::vector<std::string> environment;
    TerminalCaps caps;
  };
  constexpr auto symbols = PixelMode::symbols;
  auto inside = [](TerminalCaps caps) {  // tmux or screen, whose entries have no bce
    caps.multiplexer = true;
    caps.paint_background = true;
    return caps;
  };
  auto painted = [](TerminalCaps caps) {  // the entry has no bce
    caps.paint_background = true;
    return caps;
  };
  const std::vector<Case> cases = {
      {{"TERM=xterm-256color", "LANG=C.UTF-8"}, {symbols, ColourMode::truecolor}},
      {{"TERM=tmux-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"},
       inside({symbols, ColourMode::truecolor})},
      {{"TERM=screen", "LANG=C.UTF-8"}, inside({symbols, ColourMode::indexed_16})},
      {{"TERM=xterm-256color", "TMUX=/tmp/tmux-1000/default,1,0", "LANG=C.UTF-8"},
       {symbols, ColourMode::truecolor, false, false, false, false, true}},
      {{"TERM=xterm-256color", "STY=12.pts-0.host", "LANG=C.UTF-8"},
       {symbols, ColourMode::truecolor, false, false, false, false, true}},
      {{"TERM=xterm-kitty", "LANG=C.UTF-8"}, painted({PixelMode::kitty, ColourMode::truecolor})},
      {{"TERM=foot", "LANG=C.UTF-8"}, {PixelMode::sixels, ColourMode::indexed_256}},
      {{"TERM=linux", "LANG=C.UTF-8"}, {symbols, ColourMode::indexed_16, true}},
      // What terminfo gives TERM: 8 colours, none at all; COLORTERM overrides.
      {{"TERM=xterm", "LANG=C.UTF-8"}, {symbols, ColourMode::indexed_16}},
      {{"TERM=vt100", "LANG=C.UTF-8"}, painted({symbols, ColourMode::none})},
      {{"TERM=vt100", "COLORTERM=truecolor", "LANG=C.UTF-8"},
       painted({symbols, ColourMode::truecolor})},
      // rxvt-unicode draws 24-bit colours; terminology its 24-bit black grey.
      {{"TERM=rxvt-unicode-256color", "LANG=C.UTF-8"}, {symbols, ColourMode::truecolor}},
      {{"TERM=xterm-256color", "TERMINOLOGY=1", "LANG=C.UTF-8"},
       {symbols, ColourMode::truecolor, false, false, false, false, false, false, true}},
      // The locale's character set: LC_ALL over LC_CTYPE over LANG.
      {{"TERM=vt100", "LC_ALL=C"}, painted({symbols, ColourMode::none, false, true})},
      {{"TERM=xterm-256color"}, {symbols, ColourMode::truecolor, false, true}},
      {{"TERM=xterm-256color", "LC_ALL=C", "LANG=C.UTF-8"},
       {symbols, ColourMode::truecolor, false, true}},
      {{"TERM=xterm-256color", "LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C"},
       {symbols, ColourMode::truecolor}},
      {{"TERM=xterm-256color", "LANG=de_DE.ISO-8859-1"},
       {symbols, ColourMode::truecolor, false, true}},
      {{"TERM=xterm-256color", "LANG=xx_YY.utf8"}, {symbols, ColourMode::truecolor}},
      // NO_COLOR, when not empty: no colours, and no images (which are in colour).
      {{"TERM=xterm-kitty", "LANG=C.UTF-8", "NO_COLOR=1"},
       painted({symbols, ColourMode::none, false, false, true})},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR="}, {symbols, ColourMode::truecolor}},
  };
  for (const Case& c : cases) {
    std::vector<char*> envp;
    // The environment is passed as main() gets it, an array of char pointers closed by a null
    // pointer. The pointers lead into this copy, which therefore must neither change nor go away
    // before detect_caps returns; the case itself is const and cannot give writable pointers.
    std::vector<std::string> copy = c.environment;
    for (std::string& variable : copy) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const TerminalCaps got = detect_caps(envp.data());
    EXPECT_EQ(got, c.caps) << testing::PrintToString(c.environment) << " gives pixels "
                           << int(got.pixels) << " colours " << int(got.colours) << " ascii "
                           << got.ascii_only;
  }
}

// The title's rows and columns in a terminal of 160 x 50: in the middle.
constexpr int text_row = 12, text_column = 40;

// The grey differs by colour mode. Of the 256 colours, entry 248 of the grey ramp comes nearest to
// 0xAA (170): 8 + 10 * (248 - 232) = 168, or 0xA8, while the colour cube offers only 175. With 16
// colours the terminal decides, so the expected values are the model's own entries 7 and 0.
TEST(TerminalRender, TextStandsAtItsRowsAndColumnsInGreyOnBlack) {
  struct Case {
    TerminalCaps caps;
    std::uint32_t grey, black;
  };
  for (const Case& c : {Case{truecolor, 0xAAAAAA, 0x000000}, Case{colours_256, 0xA8A8A8, 0},
                        Case{colours_16, vt::xterm_colour(7), vt::xterm_colour(0)}}) {
    TerminalRenderer renderer(c.caps);
    renderer.reset(big);
    std::string out;
    renderer.draw_text(title_screen(), out);
    vt::Screen screen(big.columns, big.rows);
    screen.feed(out);
    // The text is centred in the 160 x 50 terminal: (160 - 80) / 2 = 40 columns and (50 - 25) / 2
    // = 12 rows.
    EXPECT_EQ(renderer.text_area(), (CellArea{text_column, text_row, 80, 25}));
    // row_text gives one character for each cell, so a string offset is also a column.
    EXPECT_EQ(screen.row_text(text_row).substr(text_column + 32, 15), "> FLACKERSHOW <");
    EXPECT_EQ(screen.row_text(text_row + 12).substr(text_column + 26, 28),
              "Press <Space> to start demo!");
    EXPECT_EQ(screen.row_text(text_row + 23).substr(text_column + 12, 56),
              "<Space>=Kerze brennt schneller ab   <ESC>=Demo abbrechen");
    EXPECT_EQ(screen.at(text_row, text_column + 32).fg, c.grey);
    EXPECT_EQ(screen.at(text_row, text_column + 32).bg, c.black);
    EXPECT_EQ(screen.at(0, 0).bg, c.black) << "the rest of the terminal is black";
    EXPECT_EQ(screen.at(40, 120).bg, c.black) << "the rest of the terminal is black";
  }
}

// The colours as each terminal shows them: where clearing leaves the
// terminal's own background (no bce: GNU screen), the whole screen is
// painted black; where a 24-bit black is drawn grey (terminology), black goes
// as the 256-colour palette's black.
TEST(TerminalRender, BlackAsTheTerminalShowsIt) {
  // This Screen is built without bce, so a clear leaves its cells at the default colour. A cell is
  // then black only if the renderer wrote a blank there, and the two values of paint can be told
  // apart: Colour(0) is a black that was sent, Colour() one that was not.
  for (bool paint : {false, true}) {
    TerminalCaps caps = truecolor;
    caps.paint_background = paint;
    TerminalRenderer renderer(caps);
    renderer.reset(big);
    std::string out;
    renderer.draw_text(title_screen(), out);
    vt::Screen screen(big.columns, big.rows, false);
    screen.feed(out);
    EXPECT_EQ(screen.row_text(text_row).substr(text_column + 32, 15), "> FLACKERSHOW <");
    // The first and the last cell of the screen, and a blank one within the text area.
    for (auto [row, column] : {std::pair{0, 0}, {49, 159}, {text_row + 1, text_column + 1}}) {
      EXPECT_EQ(screen.at(row, column).bg, paint ? vt::Colour(0) : vt::Colour())
          << "paint " << paint << " at " << row << "," << column;
    }
    // The change from text to page happens on the same renderer and the same screen. Column 0 lies
    // left of the picture, which starts at column 13, and must still be painted afterwards.
    out.clear();
    renderer.draw_page(*boxes_page(), out);
    screen.feed(out);
    EXPECT_EQ(screen.at(0, 0).bg, paint ? vt::Colour(0) : vt::Colour());
  }
  // A terminal this large is painted where the pictures stand only.
  TerminalCaps caps = truecolor;
  caps.paint_background = true;
  TerminalRenderer huge(caps);
  // Painting all 10000 x 10000 cells with blanks would take 100 million bytes for each clear; the
  // limit below is about one million.
  huge.reset({10000, 10000, 0, 0});
  std::string out;
  huge.draw_text(title_screen(), out);
  EXPECT_LT(out.size(), 1u << 20);

  TerminalCaps terminology = truecolor;
  terminology.black_by_index = true;
  TerminalRenderer renderer(terminology);
  renderer.reset(big);
  out.clear();
  renderer.draw_text(title_screen(), out);
  renderer.draw_page(*boxes_page(), out);
  // Entry 16 is the first of the 256-colour cube and stands for 0, 0, 0. Text and page are drawn
  // first, so both kinds of output are searched for a 24-bit black, as background (48) and as
  // foreground (38).
  EXPECT_NE(out.find("48;5;16"), std::string::npos);
  EXPECT_EQ(out.find("48;2;0;0;0"), std::string::npos);
  EXPECT_EQ(out.find("38;2;0;0;0"), std::string::npos);
  vt::Screen screen(big.columns, big.rows);
  screen.feed(out);
  EXPECT_EQ(screen.at(0, 0).bg, vt::Colour(0));
  EXPECT_EQ(solid_ega(screen, 10, 2), 0);
}

// The renderer remembers what it has sent. An unchanged screen therefore gives an empty string,
// and one changed character costs little more than a cursor move, its colours and the character
// itself, which fits in 40 bytes.
TEST(TerminalRender, TextSendsOnlyWhatChanged) {
  TerminalRenderer renderer(truecolor);
  renderer.reset(big);
  TextScreen text = title_screen();
  std::string out;
  renderer.draw_text(text, out);
  vt::Screen screen(big.columns, big.rows);
  screen.feed(out);
  out.clear();
  renderer.draw_text(text, out);
  EXPECT_EQ(out, "");
  // Row 5, column 7 of the text, counted from 0, which is row 17, column 47 of the terminal.
  text[5 * text_columns + 7].character = 'Q';
  renderer.draw_text(text, out);
  EXPECT_LT(out.size(), 40u);
  screen.feed(out);
  EXPECT_EQ(screen.at(text_row + 5, text_column + 7).symbol, U'Q');
  EXPECT_EQ(screen.row_text(text_row).substr(text_column + 32, 15), "> FLACKERSHOW <");
}

TEST(TerminalRender, PageFillsItsAreaInItsColours) {
  const auto page = boxes_page();
  for (TerminalCaps caps : {truecolor, colours_256, colours_16}) {
    TerminalRenderer renderer(caps);
    renderer.reset(big);
    std::string out;
    renderer.draw_page(*page, out);
    vt::Screen screen(big.columns, big.rows);
    screen.feed(out);
    const CellArea& a = renderer.area();
    // Maps a page pixel to the terminal cell that shows it, rounding down. The multiplication has
    // to come before the division, as a.rows / page_height alone would be 0 in integers.
    auto cell_of = [&](int x, int y) {
      return std::pair{a.row + y * a.rows / page_height, a.column + x * a.columns / page_width};
    };
    auto [red_row, red_column] = cell_of(320, 175);
    auto [yellow_row, yellow_column] = cell_of(320, 330);
    EXPECT_EQ(solid_ega(screen, red_row, red_column), 4);
    EXPECT_EQ(solid_ega(screen, yellow_row, yellow_column), 14);
    EXPECT_EQ(solid_ega(screen, 10, 30), 0);
    // Column 2 lies outside the picture, whose first column is 13, so its black comes from the
    // clear and not from the page.
    EXPECT_EQ(solid_ega(screen, 10, 2), 0) << "left of the area";
  }
}

// After the clear the renderer counts its cells as black, so a black page differs from them
// nowhere. The limit of 40 bytes leaves room for the clear and the colour settings, but not for a
// drawn picture.
TEST(TerminalRender, BlackPageSendsNothingButTheClear) {
  auto page = std::make_unique<Page>();
  page->fill(0);
  for (TerminalCaps caps : {truecolor, colours_256, colours_16}) {
    TerminalRenderer renderer(caps);
    renderer.reset(big);
    std::string out;
    renderer.draw_page(*page, out);
    EXPECT_LT(out.size(), 40u) << testing::PrintToString(out);
  }
}

// Frame after frame, the cells sent change the terminal into exactly what a
// whole drawing of the frame shows, and a frame sends a few cells only.
TEST(TerminalRender, FramesSendOnlyChangedCellsAndAddUpToTheWholePicture) {
  const std::vector<Page>& frames = candle_frames();
  ASSERT_GE(frames.size(), 60u);
  // Two limits guard the cost of a frame. The renderer may look at fewer than 400 of the area's
  // 133 * 50 = 6650 cells, and the frames may take less than 2048 bytes on average. Frames 0 to 9
  // are left out of both, as the first of them has to draw the whole picture.
  for (TerminalCaps caps : {truecolor, colours_256, colours_16}) {
    TerminalRenderer renderer(caps);
    renderer.reset(big);
    vt::Screen screen(big.columns, big.rows);
    std::size_t later_bytes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::string out;
      renderer.draw_page(frames[i], out);
      screen.feed(out);
      if (i >= 10) {
        later_bytes += out.size();
        EXPECT_LT(renderer.cells_examined(), 400) << "frame " << i;
      }
      // Every 20th frame (19, 39, and so on) is compared with a new renderer that draws the same
      // page from nothing. A cell wrongly passed over in an earlier frame stays wrong on the
      // screen and shows up here.
      if (i % 20 == 19) {
        TerminalRenderer fresh(caps);
        fresh.reset(big);
        std::string whole;
        fresh.draw_page(frames[i], whole);
        vt::Screen expected(big.columns, big.rows);
        expected.feed(whole);
        for (int row = 0; row < big.rows; ++row) {
          for (int column = 0; column < big.columns; ++column) {
            const vt::Cell& got = screen.at(row, column);
            const vt::Cell& want = expected.at(row, column);
            // ASSERT ends the test at the first wrong cell; a picture out of step would otherwise
            // print thousands of messages.
            ASSERT_EQ(got.symbol, want.symbol) << "frame " << i << " at " << row << "," << column;
            ASSERT_EQ(got.bg, want.bg) << "frame " << i << " at " << row << "," << column;
            // The foreground of a blank cannot be seen, so the renderer is free to leave an old
            // one there.
            if (want.symbol != U' ') {
              ASSERT_EQ(got.fg, want.fg);
            }
          }
        }
      }
      out.clear();
      renderer.draw_page(frames[i], out);
      EXPECT_EQ(out, "") << "the same page again sends nothing";
    }
    EXPECT_LT(later_bytes / (frames.size() - 10), 2048u);
  }
}

// With 16 colours, every cell shows two of the page's own colours, those of
// pixels under it (no averages: the holder is brown, never a mix); where the
// terminal allows it, the 16 ANSI colours are set to the page's and put back
// when it is handed back.
TEST(TerminalRender, SixteenColoursAreThePagesOwn) {
  for (bool palette : {false, true}) {
    TerminalCaps caps = colours_16;
    caps.palette = palette;
    TerminalRenderer renderer(caps);
    renderer.reset(big);
    std::string out;
    // Frame 40 is well into the recorded run, which must have given more than 40 pages.
    const Page& page = candle_frames()[40];
    renderer.draw_page(page, out);
    // One colour a command.
    EXPECT_EQ(out.find("\x1b]4;0;#000000\x1b\\\x1b]4;1;#aa0000\x1b\\\x1b]4;2;#00aa00\x1b\\"
                       "\x1b]4;3;#aa5500\x1b\\") != std::string::npos,
              palette);
    EXPECT_EQ(out.find("\x1b]4;15;#ffffff\x1b\\") != std::string::npos, palette);
    EXPECT_EQ(TerminalRenderer::goodbye(caps).find("\x1b]104") != std::string::npos, palette);
    const CellArea& a = renderer.area();
    bool brown = false;
    for (int row = 0; row < a.rows; ++row) {
      for (int column = 0; column < a.columns; ++column) {
        unsigned under = 0;  // the page's colours under the cell, one bit each
        // The pixel range of a cell ends where the next cell's begins, as both come from the same
        // rounded division, so each page pixel belongs to exactly one cell.
        for (int y = row * page_height / a.rows; y < (row + 1) * page_height / a.rows; ++y) {
          for (int x = column * page_width / a.columns; x < (column + 1) * page_width / a.columns;
               ++x) {
            // Colour n sets bit n, so a cell over black and red gives 1 + 16 = 17. The checks
            // below then need only one bit test for each colour.
            under |= 1u << page[static_cast<std::size_t>(y * page_width + x)];
          }
        }
        // cells() holds the picture area alone, row by row, so its index uses a.columns and not
        // the width of the terminal.
        const TerminalRenderer::Cell& cell =
            renderer.cells()[static_cast<std::size_t>(row * a.columns + column)];
        // ANSI order to the page's (red and blue swapped).
        auto ega = [](std::uint32_t ansi) {
          // Bits 1 and 3 (mask 10) stay, bits 0 and 2 change places. ANSI 3 becomes 4 + 2 = 6, the
          // page's brown, and ANSI 1 becomes 4, its red.
          return ((ansi & 1) << 2) | (ansi & 10) | ((ansi & 4) >> 2);
        };
        EXPECT_TRUE(under & (1u << ega(cell.bg))) << row << "," << column;
        if (cell.symbol != U' ') {
          EXPECT_TRUE(under & (1u << ega(cell.fg))) << row << "," << column;
        }
        brown = brown || ega(cell.bg) == 6 || ega(cell.fg) == 6;
      }
    }
    EXPECT_TRUE(brown) << "the holder";
  }
}

// A terminal without colours and a locale without UTF-8: ASCII symbols and
// no colour codes, the page's colours as a silhouette (the red box shows).
TEST(TerminalRender, WithoutColoursThePageIsAnAsciiSilhouette) {
  TerminalRenderer renderer({PixelMode::symbols, ColourMode::none, false, true});
  renderer.reset(big);
  std::string out;
  renderer.draw_text(title_screen(), out);
  renderer.draw_page(*boxes_page(), out);
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
  // comparison.
  for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "outside ASCII";
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto m = std::sregex_iterator(out.begin(), out.end(), sgr); m != std::sregex_iterator();
       ++m) {
    // Only a reset, written with or without its 0, may appear; any other attribute fails as well
    // as a colour.
    EXPECT_TRUE((*m)[1] == "" || (*m)[1] == "0") << "a colour code: " << (*m)[1];
  }
  vt::Screen screen(big.columns, big.rows);
  screen.feed(out);
  const CellArea& a = renderer.area();
  // With no colours to go by, the symbol alone tells box from background: something must be drawn
  // at page pixel (320, 175), and a blank must stand on the black to its left.
  EXPECT_NE(
      screen.at(a.row + 175 * a.rows / page_height, a.column + 320 * a.columns / page_width).symbol,
      U' ')
      << "the red box";
  EXPECT_EQ(screen.at(a.row + 20, a.column + 10).symbol, U' ') << "black";
}

TEST(TerminalRender, LinuxConsoleGetsHalfBlocksOnly) {
  TerminalRenderer renderer({PixelMode::symbols, ColourMode::indexed_16, true});
  renderer.reset(big);
  std::string out;
  // The cells checked below are those left after 30 frames, a mix of cells drawn early and cells
  // replaced later.
  for (std::size_t i = 0; i < 30; ++i) renderer.draw_page(candle_frames()[i], out);
  // A blank, then the upper, lower, left and right half blocks.
  const std::u32string allowed = U" \u2580\u2584\u258C\u2590";
  for (const TerminalRenderer::Cell& cell : renderer.cells()) {
    EXPECT_NE(allowed.find(cell.symbol), std::u32string::npos)
        << std::hex << static_cast<std::uint32_t>(cell.symbol);
  }
}

// The message is sent once for each reset(). Until the next one, neither text nor page adds
// anything, and the reset to a sufficient size brings back the normal drawing with no other call.
TEST(TerminalRender, TooSmallShowsOneLineUntilThePictureFits) {
  TerminalRenderer renderer(truecolor);
  renderer.reset({60, 20, 0, 0});
  std::string out;
  renderer.draw_text(title_screen(), out);
  vt::Screen small(60, 20);
  small.feed(out);
  EXPECT_EQ(small.row_text(0).substr(0, 51), "flackershow needs 80 x 25; this terminal is 60 x 20");
  out.clear();
  renderer.draw_text(title_screen(), out);
  renderer.draw_page(*boxes_page(), out);
  EXPECT_EQ(out, "");

  renderer.reset(big);
  renderer.draw_text(title_screen(), out);
  vt::Screen screen(big.columns, big.rows);
  screen.feed(out);
  EXPECT_EQ(screen.row_text(text_row).substr(text_column + 32, 15), "> FLACKERSHOW <");
  EXPECT_EQ(screen.row_text(0).substr(0, 51), std::string(51, ' '));
}

// Sixel and kitty pictures: frame after frame, the images sent add up to
// exactly what a whole drawing of the frame shows, also where a sixel image
// replaces the whole picture of each cell it touches (mlterm), the candle
// stands where it belongs, and a frame after the first sends little.
TEST(TerminalRender, ImageFramesSendOnlyWhatChangedAndAddUpToThePicture) {
  const std::vector<Page>& frames = candle_frames();
  // These cells have the same 1 to 2 shape that is assumed for an unknown pixel size.
  constexpr TerminalSize size{160, 50, 1280, 800};  // cells of 8 x 16 pixels
  for (auto [mode, whole_cells] :
       {std::pair{PixelMode::sixels, false}, std::pair{PixelMode::sixels, true},
        std::pair{PixelMode::kitty, false}}) {
    SCOPED_TRACE(mode == PixelMode::kitty ? "kitty"
                 : whole_cells            ? "sixels, drawn cell by cell"
                                          : "sixels");
    const TerminalCaps caps{mode, ColourMode::truecolor};
    TerminalRenderer renderer(caps);
    renderer.reset(size);
    const CellArea a = renderer.area();
    // The picture's pixels per cell: the terminal's (sixels), about the page's (kitty).
    const int cw = mode == PixelMode::sixels ? 8 : (page_width + a.columns - 1) / a.columns;
    // Both sizes are rounded up for kitty. They have to agree with the renderer, because Pictures
    // reports an error for an image that is not exactly its cells times this size.
    const int ch = mode == PixelMode::sixels ? 16 : (page_height + a.rows - 1) / a.rows;
    // whole_cells is a structured binding, which not every compiler lets a lambda capture by
    // reference; the named capture makes an ordinary copy.
    auto picture = [&, whole_cells = whole_cells] {
      return vt::Pictures(size.columns, size.rows, cw, ch, whole_cells);
    };
    vt::Pictures shown = picture();
    std::size_t later = 0, worst = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::string out;
      renderer.draw_page(frames[i], out);
      shown.feed(out);
      ASSERT_EQ(shown.error, "") << "frame " << i;
      // Frame 0 carries the whole picture and is counted in neither figure.
      if (i > 0) later += out.size(), worst = std::max(worst, out.size());
      out.clear();
      renderer.draw_page(frames[i], out);
      EXPECT_EQ(out, "") << "the same page again sends nothing";
      if (i % 20 != 19) continue;
      TerminalRenderer fresh(caps);
      fresh.reset(size);
      std::string whole;
      fresh.draw_page(frames[i], whole);
      vt::Pictures expected = picture();
      expected.feed(whole);
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
          ASSERT_EQ(shown.at(x, y), expected.at(x, y)) << "frame " << i << " at " << x << "," << y;
        }
      }
      // Turns page pixel (320, 175) into a pixel of the model: the area's offset in cells, then
      // the position within the area, both at cw x ch pixels a cell.
      const int body_x = a.column * cw + 320 * a.columns * cw / page_width;
      const int body_y = a.row * ch + 175 * a.rows * ch / page_height;
      // The nearest colour is compared because sixels give colours in whole percent: 0xAA (170)
      // sent as 67 percent is read back as 171.
      EXPECT_EQ(nearest_ega(shown.at(body_x, body_y)), 4) << "the candle's body is red";
      EXPECT_EQ(nearest_ega(shown.at(a.column * cw + 2, body_y)), 0) << "black beside it";
    }
    EXPECT_LT(worst, 16384u);
    EXPECT_LT(later / (frames.size() - 1), 2048u);
    if (mode == PixelMode::kitty) {
      // One image per tile at most, and the whole picture.
      const std::size_t tiles =
          static_cast<std::size_t>((a.columns + kitty_tile_columns - 1) / kitty_tile_columns) *
          ((a.rows + kitty_tile_rows - 1) / kitty_tile_rows);
      // An image sent again under its old id replaces the old one, so the number held by the
      // terminal does not grow with the frames.
      EXPECT_LE(shown.images(), tiles + 1);
    }
  }
  // Kitty mode has something to undo on leaving, while plain symbols without a changed palette
  // have nothing.
  EXPECT_NE(TerminalRenderer::goodbye({PixelMode::kitty, ColourMode::truecolor}), "");
  EXPECT_EQ(TerminalRenderer::goodbye(truecolor), "");
}

// A terminal reporting a huge pixel size: the sixel picture stays within the
// largest picture, however large the terminal says its cells are.
TEST(TerminalRender, HugePixelSizesGetAPictureOfBoundedSize) {
  for (TerminalSize size : {TerminalSize{80, 25, 16000, 9000}, TerminalSize{80, 25, 32767, 32767},
                            TerminalSize{80, 25, 65535, 65535}}) {
    TerminalRenderer renderer({PixelMode::sixels, ColourMode::truecolor});
    renderer.reset(size);
    std::string out;
    renderer.draw_page(*boxes_page(), out);
    // The raster attributes at the start of a sixel image: the pixel shape 1 to 1, then the width
    // and height checked here. The position must be known to exist before it is added to the
    // string's start.
    const std::size_t raster = out.find("q\"1;1;");
    ASSERT_NE(raster, std::string::npos);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + raster, "q\"1;1;%d;%d", &width, &height), 2);
    EXPECT_LE(width, max_image_width) << size.pixel_width;
    EXPECT_LE(height, max_image_height) << size.pixel_height;
    EXPECT_LT(out.size(), 1u << 20);
  }
}

}  // namespace
}  // namespace flackershow
