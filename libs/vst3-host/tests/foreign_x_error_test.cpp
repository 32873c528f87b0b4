// X errors of connections that are not ours (a plug-in's toolkit opens its
// own and often installs no error handler inside a host) must not end the
// program once our editor window's connection is open.
#include <gtest/gtest.h>

#include "davud/editor_window/window.h"
#include "vst3_fixture.h"
#include "x_display.h"

// Xlib last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vst3_foreign_x_error_test {

namespace win = davud_editor_window::window;

// A request with atom 0 as the property: the server answers BadAtom.
void provoke_bad_atom(Display* dpy) {
  const unsigned char byte = 0;
  XChangeProperty(dpy, DefaultRootWindow(dpy), 0, XA_STRING, 8, PropModeReplace, &byte, 1);
  XSync(dpy, False);
}

TEST(ForeignXErrors, AnotherConnectionsErrorIsNotFatal) {
  ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "this test needs Xvfb";
  struct Case {
    const char* what;
    bool handler_before;  // a handler of another party was installed before ours
    int code;
  };
  const Case cases[] = {
      // An earlier handler of another party still hears of the errors of other connections.
      {"another handler before ours", true, 7},
      // Last: Xlib's handler would end the child through exit(), whose cleanup stops the X server.
      {"only Xlib's own handler before ours", false, 0},
  };
  for (const Case& c : cases) {
    const auto end = vst3_fixture::in_child([&] {
      static int heard = 0;
      if (c.handler_before) {
        XSetErrorHandler([](Display*, XErrorEvent*) {
          heard += 1;
          return 0;
        });
      }
      if (win::display() == nullptr) return 90;  // opens our connection
      Display* other = XOpenDisplay(davud_vst3_host_testing::x_server().c_str());
      if (other == nullptr) return 91;
      provoke_bad_atom(other);
      XCloseDisplay(other);
      return c.handler_before ? (heard == 1 ? 7 : 92) : 0;
    });
    EXPECT_TRUE(end.exited) << c.what << " (signal " << end.signal << ")";
    EXPECT_EQ(end.code, c.code) << c.what;
  }
}

}  // namespace vst3_foreign_x_error_test
