// How the window's web process paints: as the app chose before the first web
// view, logged once, and as the user said when the user set the variable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

std::string proc_text(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The painting variable in the environment of the web process under `app`; "unset" without it.
std::string web_process_value(pid_t app) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const std::string stat = proc_text(pid, "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != app) continue;
    std::istringstream environ(proc_text(pid, "environ"));
    for (std::string line; std::getline(environ, line, '\0');)
      if (line.rfind(std::string(kVariable) + "=", 0) == 0) return line.substr(std::strlen(kVariable) + 1);
    return "unset";
  }
  return "no web process";
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The app's log once its writer has put the painting line there.
std::string log_text(const TempHome& home) {
  std::string text;
  eventually(
      [&] {
        text.clear();
        std::error_code ec;
        for (fs::directory_iterator it(home.root() / "logs", ec), end; !ec && it != end; it.increment(ec))
          text += read_file(it->path());
        return count_of(text, " INFO page painting: ") > 0;
      },
      kStateDeadline, std::chrono::milliseconds(20));
  return text;
}

TEST(PagePainting, TheWebProcessPaintsAsChosenAndLoggedOnce) {
  TempHome home;
  VirtualDisplay display;
  ShellProcess app(display.name(), "", {{kVariable, std::nullopt}});
  app.eval("return true;");
  const std::string log = log_text(home);
  ASSERT_EQ(count_of(log, " INFO page painting: "), 1u) << log;
  // Xvfb's machines usually have no DRI device; one with a hardware renderer keeps the GPU path.
  const bool processor = log.find(" INFO page painting: processor (") != std::string::npos;
  EXPECT_EQ(web_process_value(app.pid()), processor ? "1" : "unset") << log;
  // On the processor the page is also composed there, without a GL compositor.
  EXPECT_EQ(app.request(Json{{"window", "main"}})["accelerated"], !processor);
}

TEST(PagePainting, TheUsersValueStands) {
  TempHome home;
  VirtualDisplay display;
  ShellProcess app(display.name(), "", {{kVariable, "0"}});
  app.eval("return true;");
  EXPECT_EQ(web_process_value(app.pid()), "0");
  EXPECT_EQ(app.request(Json{{"window", "main"}})["accelerated"], true);
  const std::string log = log_text(home);
  EXPECT_EQ(count_of(log, " INFO page painting: graphics card (WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 as set)\n"), 1u)
      << log;
}

}  // namespace
}  // namespace pelmora::testing
