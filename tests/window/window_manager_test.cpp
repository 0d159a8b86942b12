// The window under a real window manager (openbox), driven by real pointer and
// keyboard input (xdotool): moving, maximising, restoring and minimising it, the
// resized event, and the keyboard that must not zoom the page.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/shell_page.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::testing {
namespace {

// Waits for the window state until `ready` holds; answers the last state.
template <class Ready>
Json wait_for_window(ShellProcess& app, Ready ready) {
  Json state;
  eventually(
      [&] {
        state = app.request(Json{{"window", "main"}});
        return ready(state);
      },
      kStateDeadline, std::chrono::milliseconds(20));
  return state;
}

TEST(WindowManager, TheTitleBarMovesMaximisesRestoresAndTheResizedEventFollows) {
  TempHome home;
  VirtualDisplay display;
  WindowManager manager(display.name());
  ShellProcess app(display.name(), "");
  open_shell_without_terms_dialog(app);
  const std::string x11 = display.name();

  // Subscriptions to the resized event for any target, for this window and for another one.
  app.eval(R"JS(
    for (const end = Date.now() + 60000; !document.querySelector("[data-pelmora-drag-region] > [data-pelmora-drag-region]") && Date.now() < end;)
      await new Promise((r) => setTimeout(r, 20));
    window.seen = { any: [], main: [], other: [] };
    const listen = (name, target) =>
      window.__PELMORA__.listen("pelmora:window-resized", (e) => window.seen[name].push(e.payload), { target });
    window.stops = [await listen("any", { kind: "Any" }), await listen("main", { kind: "Window", label: "main" }),
                    await listen("other", { kind: "Window", label: "other" })];
    window.presses = 0;
    document.addEventListener("mousedown", () => window.presses++, true);
  )JS");

  const Json before = app.request(Json{{"window", "main"}});
  ASSERT_EQ(before["maximized"], false);
  Json filler = app.eval(R"JS(
    const el = document.querySelector("[data-pelmora-drag-region] > [data-pelmora-drag-region]");
    const r = el.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  )JS");
  const int grab_x = before["content_x"].get<int>() + filler[0].get<int>();
  const int grab_y = before["content_y"].get<int>() + filler[1].get<int>();

  // Press and move on the marked filler: the window follows the pointer. The page
  // asks for the move when it sees the press, so the pointer waits for that call.
  xdotool(x11, {"mousemove", std::to_string(grab_x), std::to_string(grab_y), "mousedown", "1"});
  app.eval(R"JS(
    for (const end = Date.now() + 60000; window.presses === 0 && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    await window.__PELMORA__.invoke("greet", { name: "after the press" });
  )JS");
  for (int step = 1; step <= 8; ++step)
    xdotool(x11, {"mousemove", std::to_string(grab_x + step * 15), std::to_string(grab_y + step * 10)});
  // The window manager takes the move over once it has read the request, maybe after
  // the steps: the pointer nudges at its end point until the window stands where it
  // points, and only then lets go.
  const auto at_end = [&](const Json& s) {
    return std::abs(s["x"].get<int>() - before["x"].get<int>() - 120) <= 4 &&
           std::abs(s["y"].get<int>() - before["y"].get<int>() - 80) <= 4;
  };
  const std::string end_x = std::to_string(grab_x + 120), end_y = std::to_string(grab_y + 80);
  const Json moved = wait_for_window(app, [&](const Json& s) {
    if (at_end(s)) return true;
    xdotool(x11, {"mousemove", end_x, std::to_string(grab_y + 81), "mousemove", end_x, end_y});
    return false;
  });
  xdotool(x11, {"mouseup", "1"});
  EXPECT_NEAR(moved["x"].get<int>() - before["x"].get<int>(), 120, 4) << moved.dump();
  EXPECT_NEAR(moved["y"].get<int>() - before["y"].get<int>(), 80, 4) << moved.dump();

  // A double click there maximises, on its second press: the press that moved the
  // window, a moment before at the same place in the page, does not count as its first.
  // The event reaches Any and this window's subscriptions.
  const int at_x = moved["content_x"].get<int>() + filler[0].get<int>();
  const int at_y = moved["content_y"].get<int>() + filler[1].get<int>();
  xdotool(x11,
          {"mousemove", std::to_string(at_x), std::to_string(at_y), "click", "--repeat", "2", "--delay", "80", "1"});
  // The maximised state and the new size arrive apart: wait for both.
  const Json maximized =
      wait_for_window(app, [](const Json& s) { return s["maximized"] == true && s["width"] == 1600; });
  EXPECT_EQ(maximized["maximized"], true);
  EXPECT_EQ(maximized["width"], 1600);
  Json seen = app.eval(R"JS(
    for (const end = Date.now() + 60000; !window.seen.main.some((p) => p.width === 1600) && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    return window.seen;
  )JS");
  ASSERT_FALSE(seen["main"].empty()) << seen.dump();
  EXPECT_EQ(seen["main"].back()["width"], 1600) << seen.dump();
  EXPECT_EQ(seen["any"], seen["main"]);
  EXPECT_EQ(seen["other"], Json::array());
  // The title bar asked again and now offers to restore.
  EXPECT_EQ(app.eval(R"JS(
    for (const end = Date.now() + 60000; !document.querySelector('[aria-label="还原"]') && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
    return document.querySelector('[aria-label="还原"]') !== null;
  )JS"),
            true);

  // The maximised page, kept in the build folder to be looked at.
  const std::string png = std::string(PELMORA_BUILD_DIR) + "/window-maximized.png";
  Json shot = app.request(Json{{"snapshot", png}});
  EXPECT_EQ(shot["width"], 1600);

  // A second double click on the filler, where it is now, restores the size it had.
  // However soon it follows the first, it is a double click of its own: the window
  // moved under the pointer, and the first press is at another place on the screen.
  xdotool(x11, {"mousemove", std::to_string(maximized["content_x"].get<int>() + filler[0].get<int>()),
                std::to_string(maximized["content_y"].get<int>() + filler[1].get<int>()), "click", "--repeat", "2",
                "--delay", "80", "1"});
  const Json restored =
      wait_for_window(app, [](const Json& s) { return s["maximized"] == false && s["width"] == 1200; });
  EXPECT_EQ(restored["maximized"], false);
  EXPECT_EQ(restored["width"], 1200);
  EXPECT_EQ(restored["height"], 800);

  // The keyboard does not zoom the page.
  xdotool(x11, {"key", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+0"});
  app.eval(R"JS(await window.__PELMORA__.invoke("greet", { name: "x" });)JS");
  EXPECT_EQ(app.request(Json{{"window", "main"}})["zoom"], 1.0);

  // After unlisten nothing more arrives, whatever the size does.
  app.eval(R"JS(for (const stop of window.stops) await stop(); window.seen = { any: [], main: [], other: [] };)JS");
  app.request(Json{{"resize", "main"}, {"width", 1000}, {"height", 700}});
  wait_for_window(app, [](const Json& s) { return s["width"] == 1000; });
  app.eval(
      R"JS(await window.__PELMORA__.invoke("greet", { name: "x" }); await new Promise((r) => setTimeout(r, 200));)JS");
  EXPECT_EQ(app.eval("return [window.seen.any.length, window.seen.main.length, window.seen.other.length];"),
            Json::array({0, 0, 0}));

  // Minimise through the page's own call.
  app.eval(R"JS(await window.__PELMORA__.invoke("plugin:window|minimize", { label: "main" });)JS");
  EXPECT_EQ(wait_for_window(app, [](const Json& s) { return s["minimized"] == true; })["minimized"], true);

  // The close call ends the app with 0.
  app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

}  // namespace
}  // namespace pelmora::testing
