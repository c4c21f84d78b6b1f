#include "hosts/win32/win32_host.h"

#include <windows.h>

// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/common/frame_log.h"
#include "hosts/common/wall_clock.h"
#include "hosts/common/window_rules.h"
#include "hosts/win32/win32_keys.h"
#include "picture/colour_picture.h"
#include "picture/geometry.h"
#include "picture/page_diff.h"
#include "picture/sharp_scaler.h"
#include "services/key_ring.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Stands in where the SDK headers lack the flag. If timer creation with it fails, open falls back
// to an ordinary timer.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace flackershow {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t key_capacity = 64;
constexpr const wchar_t* class_name = L"flackershow";
constexpr const wchar_t* title = L"flackershow";
constexpr DWORD windowed_style = WS_OVERLAPPEDWINDOW;
// The timer that hands the thread back to the program inside Windows' own
// loops (moving, sizing, the window menu).
constexpr UINT_PTR modal_timer = 1;
// Inside such a loop the program still lets the loop run at least this
// often while it works, so that the pointer keeps up with the window.
constexpr auto modal_share = std::chrono::milliseconds(30);
// How far the pointer may wander before it ends a screensaver: a mouse
// nudged by the desk is not a user back.
constexpr int pointer_slack = 4;
// The icon resource (packaging/windows/flackershow.rc.in).
constexpr int icon_id = 1;

enum class Mode { window, screensaver, preview };

// The high bit of GetKeyState means held. It gives the state as of the last message taken from the
// queue, so modifiers match the key being handled even if they have been released since.
bool down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::string last_error_text() {
  // Read before any other call, since the next Windows call may overwrite it.
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER Windows allocates the text and stores its address through the pointer's
  // own address, hence the cast; LocalFree releases it below. IGNORE_INSERTS is needed because no
  // arguments are passed for placeholders.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  // System messages end in a full stop and a line break. "Access is denied.\r\n" becomes "Access
  // is denied", which fits inside the callers' brackets.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == '.' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void CALLBACK message_fiber_main(void* state);

Size client_size(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

}  // namespace

// One window and its scaled picture: a DIB section of the client's size,
// selected into a memory DC the window copies from.
struct Surface {
  HWND window = nullptr;
  // Where the picture is copied to: the window, but for a preview under
  // Wine, which draws nothing of a child window another process owns, the
  // parent it fills.
  HWND target = nullptr;
  // The scaled picture: a DIB section of the client's size, selected into a
  // memory DC the window copies from.
  HDC memory_dc = nullptr;
  HBITMAP dib = nullptr;
  // The bitmap the memory DC came with. It has to be selected back before `dib` is deleted, as GDI
  // does not delete a bitmap that is still selected.
  HGDIOBJ old_bitmap = nullptr;
  // Memory owned by `dib` and gone with it: 32 bits a pixel, top row first, each row as long as
  // the scaler's output width.
  std::uint32_t* bits = nullptr;
  SharpScaler scaler;
  // Asks for a new DIB. It is true at the start, set by WM_SIZE, and cleared once fit_client
  // succeeds, so an attempt that fails or meets an empty client is made again later.
  bool rescale = true;

  Surface() {
    HDC screen = GetDC(nullptr);
    memory_dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() {
    free_dib();
    if (memory_dc) DeleteDC(memory_dc);
  }

  void free_dib() {
    if (memory_dc && old_bitmap) SelectObject(memory_dc, old_bitmap);
    if (dib) DeleteObject(dib);
    dib = nullptr;
    old_bitmap = nullptr;
    bits = nullptr;
  }

  // Makes the DIB section the client's size, the whole picture scaled into
  // it; false while the client is empty (minimised) or no DIB can be had.
  bool fit(const ColourPicture& picture, FrameLog& log) {
    const Size size = client_size(window);
    if (size.w <= 0 || size.h <= 0) return false;
    if (dib && size == scaler.output() && !rescale) return true;
    free_dib();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.w;
    info.bmiHeader.biHeight = -size.h;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    dib = CreateDIBSection(memory_dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!dib) return false;
    bits = static_cast<std::uint32_t*>(pixels);
    old_bitmap = SelectObject(memory_dc, dib);
    scaler.set_output(size);
    rescale = false;
    scaler.scale(picture.pixels(), whole_page, bits, size.w);
    log.note("size", "%d %d", size.w, size.h);
    return true;
  }

  // Brings the window up to date: the part `dirty` of the picture, or all of
  // it after a new client size.
  void present(const ColourPicture& picture, Rect dirty, FrameLog& log) {
    const bool fresh = rescale || !dib || Size{} == scaler.output();
    if (!fit(picture, log)) return;
    Rect out{0, 0, scaler.output().w, scaler.output().h};
    if (!fresh) {
      if (dirty.empty()) return;
      out = scaler.scale(picture.pixels(), dirty, bits, scaler.output().w);
      if (out.empty()) return;
    }
    HDC dc = GetDC(target);
    if (!dc) return;
    GdiFlush();
    BitBlt(dc, out.x, out.y, out.w, out.h, memory_dc, out.x, out.y, SRCCOPY);
    ReleaseDC(target, dc);
  }

  void paint(HDC dc, const RECT& area) const {
    if (!dib) return;
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory_dc,
           area.left, area.top, SRCCOPY);
  }
};

struct Win32State {
  Mode mode = Mode::window;
  HINSTANCE instance = nullptr;
  bool class_registered = false;
  HICON icon = nullptr;
  HICON small_icon = nullptr;

  // The window (or the screensaver's, one a monitor) first.
  std::vector<std::unique_ptr<Surface>> surfaces;
  HWND parent = nullptr;  // the preview's

  ColourPicture picture;
  // While minimised nothing is drawn: the last screen shown waits here.
  bool minimised = false;
  const Page* unshown_page = nullptr;
  const TextScreen* unshown_text = nullptr;

  KeyRing<key_capacity> keys;
  CharInput chars;
  WindowKeyRules rules;
  bool closed = false;

  bool fullscreen = false;
  WINDOWPLACEMENT placement{};
  POINT pointer{};  // where the pointer was when the screensaver began

  // The messages are handled on a fiber of their own, so that a loop of
  // Windows' own inside one (a move, a resize, a menu) can hand the thread
  // back to the program from its timer and take it again at the program's
  // next wait.
  void* main_fiber = nullptr;
  void* message_fiber = nullptr;
  bool converted = false;
  int modal = 0;  // loops of Windows' own under way
  Clock::time_point back_at{};

  HANDLE timer = nullptr;
  // True if timeBeginPeriod succeeded, which restore must match with one timeEndPeriod.
  bool raised_period = false;
  FrameLog frame_log;

  HWND window() const { return surfaces.empty() ? nullptr : surfaces.front()->window; }
  Surface* surface_of(HWND window);
  bool register_class(std::string& why);
  bool open_timer(std::string& why);
  void start_fibers();
  HWND create(DWORD ex_style, DWORD style, const wchar_t* name, RECT area, HWND owner);
  void present(Rect dirty);
  void catch_up();
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool handle_key(MSG& msg);
  bool ends_screensaver(UINT message);
  void toggle_fullscreen();
  void fit_monitor();
  void show_title();
  void dispatch_waiting();
  void hand_over(std::chrono::milliseconds longest);
  void pump();
  void drain();
  void sleep_until(std::optional<Clock::time_point> deadline);
};

Surface* Win32State::surface_of(HWND window) {
  for (auto& surface : surfaces) {
    if (surface->window == window) return surface.get();
  }
  return nullptr;
}

void Win32State::present(Rect dirty) {
  if (minimised) return;
  for (auto& surface : surfaces) surface->present(picture, dirty, frame_log);
}

// Back from minimised: the screen shown meanwhile, all of it.
void Win32State::catch_up() {
  if (unshown_text) picture.show_text(*unshown_text);
  if (unshown_page) picture.show_page(*unshown_page);
  unshown_text = nullptr;
  unshown_page = nullptr;
  for (auto& surface : surfaces) surface->rescale = true;
  present({});
}

// Any key, a click or a mouse moved further than a nudge ends the
// screensaver.
bool Win32State::ends_screensaver(UINT message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      return true;
    case WM_MOUSEMOVE: {
      POINT now{};
      if (!GetCursorPos(&now)) return false;
      return std::abs(now.x - pointer.x) > pointer_slack ||
             std::abs(now.y - pointer.y) > pointer_slack;
    }
    default:
      return false;
  }
}

LRESULT Win32State::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Surface* surface = surface_of(window);
  if (mode == Mode::screensaver && ends_screensaver(message)) {
    closed = true;
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
      closed = true;
      return 0;
    case WM_DESTROY:
      // The preview goes with the window it was given.
      if (mode == Mode::preview) closed = true;
      break;
    case WM_SIZE:
      if (!surface) break;
      if (wparam == SIZE_MINIMIZED) {
        if (!minimised) frame_log.note("minimised", "1");
        minimised = true;
        return 0;
      }
      if (Size{LOWORD(lparam), HIWORD(lparam)} != surface->scaler.output()) {
        surface->rescale = true;
      }
      if (minimised) {
        minimised = false;
        frame_log.note("minimised", "0");
        catch_up();
      } else {
        surface->present(picture, {}, frame_log);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every client pixel is painted, bars included
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (surface && !minimised) {
        if (surface->rescale || !surface->dib) surface->fit(picture, frame_log);
        surface->paint(dc, ps.rcPaint);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (mode == Mode::screensaver) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    // Only character keys are translated (handle_key), so every character
    // here is typed text: with right Alt on a layout without AltGr it comes
    // as WM_SYSCHAR. Alt+Space is Windows' own: the window menu.
    case WM_SYSCHAR:
      if (wparam == ' ' && (lparam & (1 << 29)) != 0) break;
      [[fallthrough]];
    case WM_CHAR:
      if (mode == Mode::window && rules.takes_text()) {
        if (auto key = chars.unit(static_cast<char16_t>(wparam))) keys.push(*key);
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_KEYMENU:
          // Alt alone or F10 would enter the (absent) menu bar and stall the
          // loop; Alt+Space opens the window menu.
          if (lparam == ' ') break;
          return 0;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          if (mode == Mode::screensaver) return 0;
          break;
        default:
          break;
      }
      break;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      // The loop begins: its timer gives the program its turns.
      if (modal++ == 0 && message_fiber)
        SetTimer(this->window(), modal_timer, USER_TIMER_MINIMUM, nullptr);
      break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      if (modal > 0 && --modal == 0) KillTimer(this->window(), modal_timer);
      break;
    case WM_TIMER:
      if (wparam != modal_timer) break;
      // Inside Windows' own loop: the program's turn, until its next wait.
      if (modal > 0 && message_fiber && GetCurrentFiber() == message_fiber) {
        back_at = Clock::now();
        SwitchToFiber(main_fiber);
      }
      return 0;
    case WM_DPICHANGED:
      frame_log.note("dpi", "%u", static_cast<unsigned>(HIWORD(wparam)));
      if (mode != Mode::window) break;
      if (fullscreen) {
        fit_monitor();
      } else {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A key-down; true if it was handled here, false to leave it to Windows.
bool Win32State::handle_key(MSG& msg) {
  const auto code = static_cast<unsigned>(msg.wParam);
  const KeyboardState state{down(VK_SHIFT), down(VK_LCONTROL), down(VK_RCONTROL), down(VK_LMENU),
                            down(VK_RMENU)};
  // Alt+F4 closes the window and Alt+Space opens its menu, as everywhere on
  // Windows (the space's WM_SYSCHAR asks for the menu).
  if (code == VK_F4 && (state.left_alt || state.right_alt)) return false;
  if (code == VK_SPACE && state.left_alt && !state.left_ctrl && !state.right_ctrl) {
    TranslateMessage(&msg);
    return false;
  }
  const auto unshifted = static_cast<char32_t>(MapVirtualKeyW(code, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF);
  const KeyDown key = translate_virtual_key({code, unshifted}, state);
  switch (rules.key_down(key, (msg.lParam & (1 << 30)) == 0)) {
    case WindowKeyRules::Action::fullscreen:
      toggle_fullscreen();
      return true;
    case WindowKeyRules::Action::screenshot:
      return false;  // Windows' own
    case WindowKeyRules::Action::pause:
    case WindowKeyRules::Action::resume:
      show_title();
      return true;
    case WindowKeyRules::Action::press:
      keys.push(key.press);
      return true;
    case WindowKeyRules::Action::text:
      // Only a character key is let through to make its WM_CHAR.
      TranslateMessage(&msg);
      return true;
    case WindowKeyRules::Action::ignore:
      return key.kind != KeyDown::Kind::screenshot;  // a repeat of PrintScreen: Windows' too
  }
  return true;
}

// The window over the whole of its monitor.
void Win32State::fit_monitor() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(window(), MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& r = monitor.rcMonitor;
  SetWindowPos(window(), HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Borderless on the whole of the window's monitor, and back to the window as
// it was.
void Win32State::toggle_fullscreen() {
  if (!fullscreen) {
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window(), &placement)) return;
    SetWindowLongPtrW(window(), GWL_STYLE, WS_POPUP | WS_VISIBLE);
    fit_monitor();
  } else {
    SetWindowLongPtrW(window(), GWL_STYLE, windowed_style | WS_VISIBLE);
    SetWindowPlacement(window(), &placement);
    SetWindowPos(window(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  fullscreen = !fullscreen;
  frame_log.note("fullscreen", "%d", fullscreen ? 1 : 0);
  present({});
}

void Win32State::show_title() {
  std::wstring text = title;
  if (rules.paused()) text += L" - paused";
  SetWindowTextW(window(), text.c_str());
}

// Handles every message already waiting (and, inside one of them, any loop
// of Windows' own).
void Win32State::dispatch_waiting() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      closed = true;
      break;
    }
    if (mode == Mode::window && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
        msg.hwnd == window() && handle_key(msg)) {
      continue;
    }
    DispatchMessageW(&msg);
  }
}

// Inside a loop of Windows' own: lets it run until its timer, at most
// `longest` from now, hands the thread back.
void Win32State::hand_over(std::chrono::milliseconds longest) {
  const auto ms = std::max<long long>(longest.count(), USER_TIMER_MINIMUM);
  SetTimer(window(), modal_timer, static_cast<UINT>(ms), nullptr);
  SwitchToFiber(message_fiber);
}

// Handles every message waiting; a closed window ends the run.
void Win32State::pump() {
  if (!message_fiber) {
    dispatch_waiting();
  } else if (modal == 0) {
    SwitchToFiber(message_fiber);
  } else if (Clock::now() - back_at >= modal_share) {
    hand_over(std::chrono::milliseconds(USER_TIMER_MINIMUM));
  }
  if (mode == Mode::preview && !IsWindow(parent)) closed = true;
  if (closed) throw ProgramEnd{0};
  if (mode == Mode::preview) {
    // The preview fills the window it was given, also once that is resized.
    const Size size = client_size(parent);
    if (size != client_size(window())) MoveWindow(window(), 0, 0, size.w, size.h, TRUE);
  }
  if (std::any_of(surfaces.begin(), surfaces.end(), [](auto& s) { return s->rescale; })) {
    present({});
  }
}

// pump(), and while paused, sleeps on messages until a key ends the pause.
void Win32State::drain() {
  pump();
  while (rules.paused()) {
    sleep_until(std::nullopt);
    pump();
  }
}

// Sleeps until a message comes or `deadline` passes (no deadline: only a
// message wakes it). Inside a loop of Windows' own, that loop runs meanwhile.
void Win32State::sleep_until(std::optional<Clock::time_point> deadline) {
  if (modal > 0 && message_fiber) {
    const auto left = deadline
                          ? std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now())
                          : std::chrono::milliseconds(100);
    if (left.count() > 0) hand_over(left);
    return;
  }
  if (!deadline) {
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return;
  }
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
  if (left.count() <= 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -((left.count() + 99) / 100);  // relative, in 100 ns
  if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    return;
  }
  MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

namespace {

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<Win32State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return state->handle(window, message, wparam, lparam);
}

void CALLBACK message_fiber_main(void* state) {
  auto* s = static_cast<Win32State*>(state);
  for (;;) {
    s->dispatch_waiting();
    SwitchToFiber(s->main_fiber);
  }
}

// The window's outer size for a client of `client` at the primary monitor's
// DPI.
Size outer_size(Size client) {
  RECT r{0, 0, client.w, client.h};
  AdjustWindowRectExForDpi(&r, windowed_style, FALSE, 0, GetDpiForSystem());
  return {r.right - r.left, r.bottom - r.top};
}

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT area, LPARAM rects) {
  reinterpret_cast<std::vector<RECT>*>(rects)->push_back(*area);
  return TRUE;
}

}  // namespace

bool Win32State::register_class(std::string& why) {
  instance = GetModuleHandleW(nullptr);
  // The drawn 16 x 16 for the title bar and the taskbar's small icon, the
  // 32 x 32 (or what the DPI asks) for Alt+Tab.
  icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                       GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                       LR_DEFAULTCOLOR));
  small_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = small_icon;
  window_class.hCursor =
      mode == Mode::screensaver ? nullptr : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  window_class.lpszClassName = class_name;
  if (!RegisterClassExW(&window_class)) {
    why = "the window class could not be registered (" + last_error_text() + ")";
    return false;
  }
  class_registered = true;
  return true;
}

bool Win32State::open_timer(std::string& why) {
  timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                 TIMER_ALL_ACCESS);
  if (!timer) {
    timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    raised_period = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  if (!timer) {
    why = "no timer to pace the frames (" + last_error_text() + ")";
    return false;
  }
  frame_log.note("timer", "%s", raised_period ? "1ms" : "high-resolution");
  return true;
}

// Without fibers the messages are handled on the program's own stack, and
// frames stop while Windows moves or sizes the window.
void Win32State::start_fibers() {
  main_fiber = ConvertThreadToFiber(nullptr);
  converted = main_fiber != nullptr;
  if (!main_fiber) main_fiber = GetCurrentFiber();
  if (main_fiber) message_fiber = CreateFiber(0, message_fiber_main, this);
}

HWND Win32State::create(DWORD ex_style, DWORD style, const wchar_t* name, RECT area, HWND owner) {
  auto surface = std::make_unique<Surface>();
  Surface& made = *surface;
  surfaces.push_back(std::move(surface));
  made.window = CreateWindowExW(ex_style, class_name, name, style, area.left, area.top,
                                area.right - area.left, area.bottom - area.top, owner, nullptr,
                                instance, this);
  if (!made.window || !made.memory_dc) {
    surfaces.pop_back();
    return nullptr;
  }
  made.target = made.window;
  if (mode == Mode::preview && under_wine()) made.target = owner;
  return made.window;
}

std::unique_ptr<Win32Host> Win32Host::open(const WindowOptions& options, std::string& why) {
  std::unique_ptr<Win32Host> host(new Win32Host(std::make_unique<Win32State>()));
  Win32State& s = *host->s_;
  s.frame_log = FrameLog::from_environment("win32");
  if (!s.open_timer(why) || !s.register_class(why)) {
    host->restore();
    return nullptr;
  }
  RECT work{0, 0, 640, 480};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const Size usable{work.right - work.left, work.bottom - work.top};
  Size client = default_window_size(usable);
  if (options.scale > 0) {
    client = scaled_window_size(fitting_scale(usable, std::min(options.scale, max_window_scale)));
  }
  const Size outer = outer_size(client);
  const int x = work.left + std::max(0, (usable.w - outer.w) / 2);
  const int y = work.top + std::max(0, (usable.h - outer.h) / 2);
  if (!s.create(0, windowed_style, title, {x, y, x + outer.w, y + outer.h}, nullptr)) {
    why = "the window could not be opened (" + last_error_text() + ")";
    host->restore();
    return nullptr;
  }
  s.start_fibers();
  ShowWindow(s.window(), SW_SHOW);
  if (options.fullscreen) s.toggle_fullscreen();
  s.present({});
  return host;
}

std::unique_ptr<Win32Host> Win32Host::open_screensaver(std::string& why) {
  std::unique_ptr<Win32Host> host(new Win32Host(std::make_unique<Win32State>()));
  Win32State& s = *host->s_;
  s.mode = Mode::screensaver;
  s.frame_log = FrameLog::from_environment("win32");
  if (!s.open_timer(why) || !s.register_class(why)) {
    host->restore();
    return nullptr;
  }
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  if (monitors.empty()) {
    monitors.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  }
  for (const RECT& monitor : monitors) {
    if (!s.create(WS_EX_TOPMOST, WS_POPUP, title, monitor, nullptr)) {
      why = "the screensaver's window could not be opened (" + last_error_text() + ")";
      host->restore();
      return nullptr;
    }
  }
  GetCursorPos(&s.pointer);
  for (auto& surface : s.surfaces) ShowWindow(surface->window, SW_SHOW);
  SetForegroundWindow(s.window());
  s.present({});
  return host;
}

std::unique_ptr<Win32Host> Win32Host::open_preview(std::uintptr_t parent, std::string& why) {
  std::unique_ptr<Win32Host> host(new Win32Host(std::make_unique<Win32State>()));
  Win32State& s = *host->s_;
  s.mode = Mode::preview;
  s.parent = reinterpret_cast<HWND>(parent);
  s.frame_log = FrameLog::from_environment("win32");
  if (!IsWindow(s.parent)) {
    why = "no window " + std::to_string(parent) + " to draw the preview in";
    host->restore();
    return nullptr;
  }
  if (!s.open_timer(why) || !s.register_class(why)) {
    host->restore();
    return nullptr;
  }
  const Size size = client_size(s.parent);
  if (!s.create(0, WS_CHILD | WS_VISIBLE, L"", {0, 0, size.w, size.h}, s.parent)) {
    why = "the preview could not be opened (" + last_error_text() + ")";
    host->restore();
    return nullptr;
  }
  s.present({});
  return host;
}

Win32Host::Win32Host(std::unique_ptr<Win32State> state) : s_(std::move(state)) {}

Win32Host::~Win32Host() { restore(); }

void Win32Host::show_text(const TextScreen& text) {
  Win32State& s = *s_;
  if (s.minimised) {
    s.unshown_text = &text;
    s.unshown_page = nullptr;
    return;
  }
  s.picture.show_text(text);
  s.present(whole_page);
  s.frame_log.note("text");
}

void Win32Host::show_page(const Page& page) {
  Win32State& s = *s_;
  if (s.minimised) {
    s.unshown_page = &page;
    return;
  }
  s.present(s.picture.show_page(page));
  s.frame_log.note("page");
}

std::optional<KeyPress> Win32Host::next_key() {
  // Moves waiting key messages into the ring first. It blocks during a pause and throws once the
  // window is closed.
  s_->drain();
  return s_->keys.pop();
}

std::uint32_t Win32Host::ticks() { return read_wall_clock().tick; }

void Win32Host::wait_tick(std::uint32_t seen) {
  Win32State& s = *s_;
  s.drain();
  const ClockReading now = read_wall_clock();
  if (now.tick != seen || !s.keys.empty()) return;
  const auto deadline = Clock::now() + now.until_next;
  while (Clock::now() < deadline) {
    s.sleep_until(deadline);
    s.pump();
    if (!s.keys.empty()) return;
    // Pause came during the wait: hold the picture here; once it ends, the
    // tick waited for is long past.
    if (s.rules.paused()) {
      s.drain();
      return;
    }
  }
}

void Win32Host::wait_key() {
  Win32State& s = *s_;
  s.drain();
  while (s.keys.empty()) {
    s.sleep_until(std::nullopt);
    s.drain();
  }
}

void Win32Host::restore() {
  Win32State& s = *s_;
  s.frame_log = FrameLog{};
  // A preview's window may be gone with the window it was given.
  for (auto& surface : s.surfaces) {
    if (IsWindow(surface->window)) DestroyWindow(surface->window);
  }
  s.surfaces.clear();
  // A fiber stopped inside a loop of Windows' own is left as it is: the
  // process ends.
  if (s.message_fiber && s.modal == 0) DeleteFiber(s.message_fiber);
  s.message_fiber = nullptr;
  if (s.converted) ConvertFiberToThread();
  s.converted = false;
  if (s.class_registered) UnregisterClassW(class_name, s.instance);
  s.class_registered = false;
  for (HICON* icon : {&s.icon, &s.small_icon}) {
    if (*icon) DestroyIcon(*icon);
    *icon = nullptr;
  }
  if (s.timer) CloseHandle(s.timer);
  s.timer = nullptr;
  if (s.raised_period) timeEndPeriod(1);
  s.raised_period = false;
}

}  // namespace flackershow
