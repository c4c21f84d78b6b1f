// The Wayland background where it cannot be: a compositor of the test's own
// (libwayland's server side, in a thread) that offers surfaces, shared memory
// and an output but no layer shell (as GNOME's does not), and no
// compositor at all. Either is no host and one line saying why.
#include "hosts/wayland/wayland_background.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wayland-server.h>

#include <string>
#include <thread>

#include "temp_dir.h"

namespace flackershow {
namespace {

// A global whose objects are made and left alone: the client only binds
// them before it gives up.
void bind_only(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  wl_resource_create(client, static_cast<const wl_interface*>(data), static_cast<int>(version), id);
}

class Compositor {
 public:
  explicit Compositor(const std::string& runtime_dir) {
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    display_ = wl_display_create();
    name_ = wl_display_add_socket_auto(display_);
    for (const auto& [interface, version] : {std::pair{&wl_compositor_interface, 4},
                                             {&wl_shm_interface, 1},
                                             {&wl_output_interface, 3}}) {
      wl_global_create(display_, interface, version, const_cast<wl_interface*>(interface),
                       bind_only);
    }
    thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~Compositor() {
    wl_display_terminate(display_);
    thread_.join();
    wl_display_destroy(display_);
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  const char* name() const { return name_; }

 private:
  wl_display* display_ = nullptr;
  const char* name_ = nullptr;
  std::thread thread_;
};

TEST(WaylandBackground, NoLayerShellOrNoCompositorIsNoHostAndOneLine) {
  TempDir runtime;
  Compositor compositor(runtime.path.string());
  ASSERT_NE(compositor.name(), nullptr);
  struct Case {
    std::string display;
    std::string why;
  };
  const Case cases[] = {
      {compositor.name(), std::string("the Wayland compositor ") + compositor.name() +
                              " has no background layer for the candle to burn in (it lacks "
                              "the layer shell, zwlr_layer_shell_v1, which wlroots compositors "
                              "such as sway offer)"},
      {"no-such-compositor",
       "no Wayland compositor could be reached (WAYLAND_DISPLAY=no-such-compositor)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    setenv("WAYLAND_DISPLAY", c.display.c_str(), 1);
    std::string why;
    EXPECT_EQ(WaylandBackgroundHost::open(why), nullptr);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace flackershow
