#include "hosts/x11/x11_connection.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "utf8/printable.h"

namespace flackershow {
namespace {

bool closing = false;
// A second connection of our own that nothing is sent on, opened with the
// window: a server that has gone closes it too, one that killed the window's
// client keeps it.
Display* witness = nullptr;

// A server that ends closes all its connections at once; this waits up to
// 200 ms for the witness to be closed as well, reading past anything the
// server sent it meanwhile (mapping changes go to every client).
bool witness_closed() {
  const int fd = ConnectionNumber(witness);
  std::array<char, 256> bytes{};
  for (int wait = 0; wait < 20; ++wait) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    const ssize_t got = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// Called by Xlib on a broken connection; must not return. Told apart by the
// witness, without a new connection (which would make a compositor start a
// new Xwayland after its old one crashed).
int connection_lost(Display* display) {
  const std::string name = printable(DisplayString(display));
  if (display == witness || !witness) {
    std::fprintf(stderr, "flackershow: the connection to the display %s was lost\n", name.c_str());
  } else if (!witness_closed()) {
    std::fprintf(stderr,
                 "flackershow: the window was killed from outside (the display %s closed its "
                 "connection)\n",
                 name.c_str());
  } else {
    std::fprintf(stderr,
                 "flackershow: the connection to the display %s was lost (the display server has "
                 "gone)\n",
                 name.c_str());
  }
  std::fflush(stderr);
  _exit(1);
}

int request_refused(Display* display, XErrorEvent* error) {
  if (closing) return 0;
  std::array<char, 128> text{};
  XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
  std::fprintf(stderr, "flackershow: the display %s refused a request (%s, request %d)\n",
               printable(DisplayString(display)).c_str(), printable(text.data()).c_str(),
               error->request_code);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void watch_x11_connection() {
  closing = false;
  XSetIOErrorHandler(connection_lost);
  XSetErrorHandler(request_refused);
}

void watch_x11_server(const char* display_name) {
  if (!witness) witness = XOpenDisplay(display_name);
}

void x11_closing() { closing = true; }

void unwatch_x11_connection() {
  if (witness) XCloseDisplay(witness);
  witness = nullptr;
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(nullptr);
  closing = false;
}

}  // namespace flackershow
