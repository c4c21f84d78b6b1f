#include "hosts/win32/win32_host.h"

#include <windows.h>

// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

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
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace flackershow {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t key_capacity = 64;
constexpr const wchar_t* class_name = L"flackershow";
constexpr const wchar_t* title = L"flackershow";
constexpr DWORD windowed_style = WS_OVERLAPPEDWINDOW;

bool down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::string last_error_text() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == '.' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace

struct Win32State {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  bool class_registered = false;

  // The scaled picture: a DIB section of the client's size, selected into a
  // memory DC the window copies from.
  HDC memory_dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  std::uint32_t* bits = nullptr;
  SharpScaler scaler;
  bool rescale = true;

  ColourPicture picture;

  KeyRing<key_capacity> keys;
  CharInput chars;
  WindowKeyRules rules;
  bool closed = false;

  bool fullscreen = false;
  WINDOWPLACEMENT placement{};

  HANDLE timer = nullptr;
  bool raised_period = false;
  FrameLog frame_log;

  bool fit_client();
  void present(Rect dirty);
  void paint(HDC dc, const RECT& area) const;
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool handle_key(MSG& msg);
  void toggle_fullscreen();
  void show_title();
  void pump();
  void drain();
  void sleep_until(std::optional<Clock::time_point> deadline);
  void free_dib();
};

void Win32State::free_dib() {
  if (memory_dc && old_bitmap) SelectObject(memory_dc, old_bitmap);
  if (dib) DeleteObject(dib);
  dib = nullptr;
  old_bitmap = nullptr;
  bits = nullptr;
}

// Makes the DIB section the client's size; false while the client is empty
// (minimised) or no DIB can be had.
bool Win32State::fit_client() {
  RECT client{};
  GetClientRect(window, &client);
  const Size size{client.right - client.left, client.bottom - client.top};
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
  frame_log.note("size", "%d %d", size.w, size.h);
  return true;
}

// Brings the window up to date: the part `dirty` of the picture, or all of it
// after a new client size.
void Win32State::present(Rect dirty) {
  const bool fresh = rescale || !dib || Size{} == scaler.output();
  if (!fit_client()) return;
  Rect out{0, 0, scaler.output().w, scaler.output().h};
  if (!fresh) {
    if (dirty.empty()) return;
    out = scaler.scale(picture.pixels(), dirty, bits, scaler.output().w);
    if (out.empty()) return;
  }
  HDC dc = GetDC(window);
  if (!dc) return;
  GdiFlush();
  BitBlt(dc, out.x, out.y, out.w, out.h, memory_dc, out.x, out.y, SRCCOPY);
  ReleaseDC(window, dc);
}

void Win32State::paint(HDC dc, const RECT& area) const {
  if (!dib) return;
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory_dc,
         area.left, area.top, SRCCOPY);
}

LRESULT Win32State::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      closed = true;
      return 0;
    case WM_SIZE:
      if (Size{LOWORD(lparam), HIWORD(lparam)} != scaler.output()) rescale = true;
      if (wparam != SIZE_MINIMIZED) present({});
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every client pixel is painted, bars included
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (rescale || !dib) {
        fit_client();
      }
      paint(dc, ps.rcPaint);
      EndPaint(window, &ps);
      return 0;
    }
    // Only character keys are translated (handle_key), so every character
    // here is typed text: with right Alt on a layout without AltGr it comes
    // as WM_SYSCHAR.
    case WM_CHAR:
    case WM_SYSCHAR:
      if (rules.takes_text()) {
        if (auto key = chars.unit(static_cast<char16_t>(wparam))) keys.push(*key);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Alt alone or F10 would enter the (absent) menu and stall the loop.
      if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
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
  // Alt+F4 closes the window, as everywhere on Windows.
  if (code == VK_F4 && (state.left_alt || state.right_alt)) return false;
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

// Borderless on the whole of the window's monitor, and back to the window as
// it was.
void Win32State::toggle_fullscreen() {
  if (!fullscreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;
    }
    const RECT& r = monitor.rcMonitor;
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, windowed_style | WS_VISIBLE);
    SetWindowPlacement(window, &placement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  fullscreen = !fullscreen;
  frame_log.note("fullscreen", "%d", fullscreen ? 1 : 0);
  present({});
}

void Win32State::show_title() {
  std::wstring text = title;
  if (rules.paused()) text += L" - paused";
  SetWindowTextW(window, text.c_str());
}

// Handles every message already waiting; a closed window ends the run.
void Win32State::pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      closed = true;
      break;
    }
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.hwnd == window &&
        handle_key(msg)) {
      continue;
    }
    DispatchMessageW(&msg);
  }
  if (closed) throw ProgramEnd{0};
  if (rescale) present({});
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
// message wakes it).
void Win32State::sleep_until(std::optional<Clock::time_point> deadline) {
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
    auto* state = static_cast<Win32State*>(create->lpCreateParams);
    state->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }
  auto* state = reinterpret_cast<Win32State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return state->handle(message, wparam, lparam);
}

// The window's outer size for a client of `client`.
Size outer_size(Size client) {
  RECT r{0, 0, client.w, client.h};
  AdjustWindowRectEx(&r, windowed_style, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

std::unique_ptr<Win32Host> Win32Host::open(const WindowOptions& options, std::string& why) {
  auto state = std::make_unique<Win32State>();
  std::unique_ptr<Win32Host> host(new Win32Host(std::move(state)));
  Win32State& s = *host->s_;
  s.frame_log = FrameLog::from_environment("win32");
  s.instance = GetModuleHandleW(nullptr);
  SetProcessDPIAware();

  s.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                   TIMER_ALL_ACCESS);
  if (!s.timer) {
    s.timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    s.raised_period = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  if (!s.timer) {
    why = "no timer to pace the frames (" + last_error_text() + ")";
    host->restore();
    return nullptr;
  }
  s.frame_log.note("timer", "%s", s.raised_period ? "1ms" : "high-resolution");

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = s.instance;
  window_class.hIcon = LoadIconW(s.instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = class_name;
  if (!RegisterClassExW(&window_class)) {
    why = "the window class could not be registered (" + last_error_text() + ")";
    host->restore();
    return nullptr;
  }
  s.class_registered = true;
  HDC screen = GetDC(nullptr);
  s.memory_dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);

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
  CreateWindowExW(0, class_name, title, windowed_style, x, y, outer.w, outer.h, nullptr, nullptr,
                  s.instance, &s);
  if (!s.window || !s.memory_dc) {
    why = "the window could not be opened (" + last_error_text() + ")";
    host->restore();
    return nullptr;
  }
  ShowWindow(s.window, SW_SHOW);
  if (options.fullscreen) s.toggle_fullscreen();
  s.present({});
  return host;
}

Win32Host::Win32Host(std::unique_ptr<Win32State> state) : s_(std::move(state)) {}

Win32Host::~Win32Host() { restore(); }

void Win32Host::show_text(const TextScreen& text) {
  Win32State& s = *s_;
  s.picture.show_text(text);
  s.present(whole_page);
  s.frame_log.note("text");
}

void Win32Host::show_page(const Page& page) {
  Win32State& s = *s_;
  s.present(s.picture.show_page(page));
  s.frame_log.note("page");
}

std::optional<KeyPress> Win32Host::next_key() {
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
  s.free_dib();
  if (s.memory_dc) DeleteDC(s.memory_dc);
  s.memory_dc = nullptr;
  if (s.window) DestroyWindow(s.window);
  s.window = nullptr;
  if (s.class_registered) UnregisterClassW(class_name, s.instance);
  s.class_registered = false;
  if (s.timer) CloseHandle(s.timer);
  s.timer = nullptr;
  if (s.raised_period) timeEndPeriod(1);
  s.raised_period = false;
}

}  // namespace flackershow
