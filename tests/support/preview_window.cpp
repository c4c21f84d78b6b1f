// A stand-in for the Screen Saver Settings dialog's preview: a window of its
// own, the screensaver started with /p and the window's number, the window
// destroyed after a while, then how the screensaver ended.
// Usage: preview_window.exe SCREENSAVER SECONDS
// Prints "preview window N", then "preview ended with status S", or
// "preview still running" (killed); exits 0 only when it ended with 0.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wparam, lparam);
}

void pump_for(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (DWORD now; (now = GetTickCount()) < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview_window.exe SCREENSAVER SECONDS\n");
    return 2;
  }
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"preview_window";
  RegisterClassW(&window_class);
  RECT outer{0, 0, 304, 224};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowW(L"preview_window", L"preview window", WS_OVERLAPPEDWINDOW, 40, 40,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  const auto number = reinterpret_cast<std::uintptr_t>(window);
  std::printf("preview window %llu\n", static_cast<unsigned long long>(number));
  std::fflush(stdout);
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " + std::to_wstring(number);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("preview could not be started (error %lu)\n", GetLastError());
    return 1;
  }
  pump_for(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000));
  DestroyWindow(window);
  // The screensaver's window went with ours: it ends by itself.
  const DWORD waited = WaitForSingleObject(process.hProcess, 5000);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    std::printf("preview still running\n");
    return 1;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("preview ended with status %lu\n", status);
  return status == 0 ? 0 : 1;
}
