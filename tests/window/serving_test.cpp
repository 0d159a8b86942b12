// The page server through the real window: an executable that embeds the small
// fixture front end (tests/fixtures/embed) answers the page's requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::testing {
namespace {

// Listens on the development server's port, if it is free, and counts who comes.
class DevPortWatch {
 public:
  // Connections queue in the kernel until visitors() accepts them, so no thread is needed.
  // Non-blocking mode lets that loop stop once the queue is empty, and close-on-exec keeps the
  // socket out of the app the test starts.
  DevPortWatch() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1420);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
      ::close(fd_);
      // Another program has the port; the test then leaves out its check on visitors.
      fd_ = -1;
    }
  }
  ~DevPortWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Ask this before visitors(), which returns 0 for an unwatched port as well and would look like
  // a pass.
  bool watching() const { return fd_ >= 0; }
  // Counts the connections since the last call: each is taken off the queue and closed as it is
  // counted.
  int visitors() const {
    int count = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(c);
    return count;
  }

 private:
  int fd_ = -1;
};

std::string log_text(const TempHome& home) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    if (entry.path().filename().string().rfind("app.log.", 0) == 0) text += read_file(entry.path());
  return text;
}

TEST(PageServer, AnswersEveryPathFromTheTableWithItsFallbacks) {
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
  // Set up before the app, so that a connection made during its startup is counted too.
  DevPortWatch dev_port;
  // The fallback lines checked below are logged at DEBUG, hence the log level.
  ShellProcess app(display.name(), bus.address(), {{"PELMORA_LOG", std::string("debug")}},
                   PELMORA_FIXTURE_PAGES_EXECUTABLE);

  // The entry page ran its module (a module script runs only with a script type).
  EXPECT_EQ(app.eval(R"JS(
    for (const end = Date.now() + 60000; !document.getElementById("entry")?.dataset.started && Date.now() < end;)
      await new Promise((r) => setTimeout(r, 20));
    return [document.title, document.getElementById("entry").dataset.started];
  )JS"),
            Json::array({"Fixture entry page", "app module"}));

  // All paths are fetched from inside the page, so the requests take the window's own route to the
  // page server. The size is counted in raw bytes, while the head is the first 40 bytes decoded as
  // text.
  Json answers = app.eval(R"JS(
    const paths = ["/", "/INDEX.HTML", "/tasks", "/docs", "/guide", "/assets/missing.js", "/assets/Chunk-UPPER.js",
                   "/assets/chunk-upper.js", "/noise.png", "/favicon.svg", "/assets/style-Ef56Gh78.css"];
    const out = {};
    for (const path of paths) {
      const response = await fetch(path);
      const body = new Uint8Array(await response.arrayBuffer());
      out[path] = { status: response.status, type: response.headers.get("content-type"),
                    csp: response.headers.get("content-security-policy"), size: body.length,
                    head: new TextDecoder().decode(body.slice(0, 40)) };
    }
    return out;
  )JS");
  const std::string html = "text/html; charset=utf-8";
  const std::string entry = read_file(std::string(PELMORA_FIXTURES_DIR) + "/embed/index.html");
  // A requested path, the content type expected for it, and the fixture file whose content must
  // come back.
  struct Case {
    const char* path;
    std::string type;
    std::string file;
  };
  // A path is tried as it stands, then with .html, then with /index.html, and last as the entry
  // page: /docs stops at the second step, /guide at the third, /tasks at the fourth. Asset names
  // are case-sensitive, so chunk-upper.js gets the entry page while Chunk-UPPER.js gets its
  // script. Even an unknown .js path answers 200 with HTML.
  const Case cases[] = {
      {"/", html, "index.html"},
      {"/INDEX.HTML", html, "index.html"},
      {"/tasks", html, "index.html"},
      {"/docs", html, "docs.html"},
      {"/guide", html, "guide/index.html"},
      {"/assets/missing.js", html, "index.html"},
      {"/assets/Chunk-UPPER.js", "text/javascript; charset=utf-8", "assets/Chunk-UPPER.js"},
      {"/assets/chunk-upper.js", html, "index.html"},
      {"/noise.png", "image/png", "noise.png"},
      {"/favicon.svg", "image/svg+xml", "favicon.svg"},
      {"/assets/style-Ef56Gh78.css", "text/css; charset=utf-8", "assets/style-Ef56Gh78.css"},
  };
  for (const auto& c : cases) {
    const Json& got = answers[c.path];
    const std::string file = read_file(std::string(PELMORA_FIXTURES_DIR) + "/embed/" + c.file);
    EXPECT_EQ(got["status"], 200) << c.path;
    EXPECT_EQ(got["type"], c.type) << c.path;
    EXPECT_TRUE(got["csp"].is_null()) << c.path;
    EXPECT_EQ(got["size"], file.size()) << c.path;
    // PNG bytes are not valid UTF-8 and change when the page decodes them, so for the image the
    // size has to do.
    if (c.type != "image/png") EXPECT_EQ(got["head"], file.substr(0, 40)) << c.path;
  }
  EXPECT_EQ(app.request(Json{{"console_errors", true}}), Json::array());
  // The picture is left in the build directory for a person to look at; no check reads it.
  app.request(Json{{"snapshot", std::string(PELMORA_BUILD_DIR) + "/fixture-pages.png"}});

  // Each fallback is logged at DEBUG before it is tried.
  std::string log;
  // Polled, because the lines may reach the file some time after the page has its answers.
  eventually(
      [&] {
        log = log_text(home);
        return log.find("fallback to index.html") != std::string::npos;
      },
      kStateDeadline, std::chrono::milliseconds(20));
  // The three `tasks` lines show the whole chain, one line for each step.
  for (const char* line :
       {"Asset `tasks` not found; fallback to tasks.html", "Asset `tasks` not found; fallback to tasks/index.html",
        "Asset `tasks` not found; fallback to index.html", "Asset `docs` not found; fallback to docs.html",
        "Asset `guide` not found; fallback to guide/index.html",
        "Asset `assets/missing.js` not found; fallback to index.html"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // docs.html exists, so the search must end there and not go on to the next candidate.
  EXPECT_EQ(log.find("Asset `docs` not found; fallback to docs/index.html"), std::string::npos);

  // A release build never contacts the development server.
  if (dev_port.watching()) EXPECT_EQ(dev_port.visitors(), 0);

  // The page's own window.close() ends the app like its close button.
  app.send(Json{{"eval", "window.close();"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
}

}  // namespace
}  // namespace pelmora::testing
