// The Debian package that `make package` builds (CTest builds it once, before this
// suite): its contents, its metadata as the desktop's tools read it, and the app
// run from the unpacked package, far from the build folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/coded_speech.hpp"
#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/service_ports.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kAppId = "com.zaliqo.pelmora";

// Throws only when the program cannot be started. An exit code other than zero comes back in the
// output for the caller to judge.
ProcessOutput run(const std::string& program, const std::vector<std::string>& args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
  auto result = run_process(ProcessSpec{program, args, std::nullopt, std::move(env)});
  if (!result) throw std::runtime_error("cannot start " + program + ": " + result.error());
  return *result;
}

// Every regular file the package installs, as dpkg-deb lists it.
const std::set<std::string> kInstalledFiles = {
    "/usr/bin/pelmora",
    "/usr/lib/pelmora/lib/libonnxruntime.so.1",
    "/usr/lib/pelmora/zq-mcp/zaliqo_api_server.py",
    "/usr/lib/pelmora/zq-mcp/asr_gpu_server.py",
    "/usr/lib/pelmora/zq-mcp/service_runtime.py",
    "/usr/lib/pelmora/zq-mcp/audio_windows.py",
    "/usr/lib/pelmora/zq-mcp/recogniser_client.py",
    "/usr/lib/pelmora/zq-mcp/recogniser_worker.py",
    "/usr/lib/pelmora/zq-mcp/sherpa_onnx_api.py",
    "/usr/lib/pelmora/zq-mcp/speech_model.py",
    "/usr/lib/pelmora/zq-mcp/thread_budget.py",
    "/usr/lib/pelmora/sherpa-onnx/libsherpa-onnx-c-api.so",
    "/usr/lib/pelmora/sherpa-onnx/libonnxruntime.so",
    "/usr/share/applications/com.zaliqo.pelmora.desktop",
    "/usr/share/icons/hicolor/32x32/apps/com.zaliqo.pelmora.png",
    "/usr/share/icons/hicolor/128x128/apps/com.zaliqo.pelmora.png",
    "/usr/share/icons/hicolor/256x256/apps/com.zaliqo.pelmora.png",
    "/usr/share/icons/hicolor/512x512/apps/com.zaliqo.pelmora.png",
    "/usr/share/icons/hicolor/scalable/apps/com.zaliqo.pelmora.svg",
    "/usr/share/metainfo/com.zaliqo.pelmora.metainfo.xml",
    "/usr/share/doc/pelmora/copyright",
    "/usr/share/doc/pelmora/changelog.gz",
    "/usr/share/lintian/overrides/pelmora",
};

// An empty temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and creates the folder
    // in the same call.
    std::string pattern = (fs::temp_directory_path() / "pelmora-package-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The package unpacked into a temporary root.
class Unpacked {
 public:
  Unpacked() {
    // -x only unpacks the files: no maintainer script runs and no package database is touched, so
    // no root rights are needed. Should it fail, root_ is already constructed and the throw
    // removes it again.
    auto unpacked = run("dpkg-deb", {"-x", PELMORA_DEB, root_.dir().string()});
    if (!unpacked.success()) throw std::runtime_error("dpkg-deb -x failed: " + unpacked.err);
  }
  const fs::path& root() const { return root_.dir(); }
  // relative must not begin with a slash: an absolute right-hand side of / replaces the whole
  // path, and the result would point into the real system.
  fs::path operator/(const std::string& relative) const { return root_.dir() / relative; }

 private:
  TempDir root_;
};

// The key must start the line and be followed at once by "=", so "Name" does not match a
// translated "Name[zh_CN]=" line. The first match wins, and a missing key gives an empty text,
// which fails the comparisons.
std::string desktop_key(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

TEST(Package, IsNamedAfterTheProjectVersionAndListsEveryInstalledFile) {
  EXPECT_EQ(fs::path(PELMORA_DEB).filename(), std::string("pelmora_") + PELMORA_VERSION + "_amd64.deb");
  auto listing = run("dpkg-deb", {"-c", PELMORA_DEB});
  ASSERT_TRUE(listing.success()) << listing.err;
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '-') continue;  // directories and links
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    // The listing names files as "./usr/bin/pelmora"; stepping over the dot leaves the absolute
    // "/usr/bin/pelmora" that kInstalledFiles uses.
    const auto path = line.substr(line.find("./") + 1);
    files.insert(path);
    // Programs are executable, everything else is plain data.
    const bool executable = path == "/usr/bin/pelmora";
    EXPECT_EQ(line.substr(0, 10), executable ? "-rwxr-xr-x" : "-rw-r--r--") << line;
  }
  EXPECT_EQ(files, kInstalledFiles);

  // Dependencies are looked up as plain text below. "python3," keeps its comma so that
  // python3-numpy alone cannot satisfy it.
  auto fields = run("dpkg-deb", {"-f", PELMORA_DEB, "Package", "Version", "Architecture", "Depends"});
  ASSERT_TRUE(fields.success()) << fields.err;
  EXPECT_NE(fields.out.find("Package: pelmora\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find(std::string("Version: ") + PELMORA_VERSION + "\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Architecture: amd64\n"), std::string::npos) << fields.out;
  // Libraries from the executable's links; programs and the services' modules by name;
  // nothing for the library the package brings itself.
  for (const char* dependency : {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libsqlite3-0", "libc6", "python3,",
                                 "python3-numpy", "ffmpeg", "xdg-utils"})
    EXPECT_NE(fields.out.find(dependency), std::string::npos) << dependency << " in\n" << fields.out;
  EXPECT_EQ(fields.out.find("onnxruntime"), std::string::npos) << fields.out;
}

// `make install PREFIX=...` installs the package's tree without a package.
TEST(Package, TheInstallTreeIsThePackageTree) {
  TempDir prefix;
  // Installing to usr below the temporary folder makes each path relative to that folder the path
  // on a real system: usr/bin/pelmora becomes /usr/bin/pelmora.
  auto installed = run(PELMORA_CMAKE_COMMAND,
                       {"--install", PELMORA_BUILD_DIR, "--prefix", (prefix.dir() / "usr").string(), "--strip"});
  ASSERT_TRUE(installed.success()) << installed.out << installed.err;
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.dir())) {
    // is_regular_file() follows links, so without this check a link to a file would count as an
    // installed file.
    ASSERT_FALSE(entry.is_symlink()) << entry.path();
    if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), prefix.dir()).string());
  }
  EXPECT_EQ(files, kInstalledFiles);
  TempHome home;
  auto greeted = run((prefix.dir() / "usr/bin/pelmora").string(), {"--invoke", "greet", R"({"name":"x"})"});
  EXPECT_TRUE(greeted.success()) << greeted.err;
}

TEST(Package, DesktopEntryAndMetadataPassTheirValidators) {
  Unpacked pkg;
  const fs::path desktop = pkg / ("usr/share/applications/" + kAppId + ".desktop");
  auto checked = run("desktop-file-validate", {desktop.string()});
  EXPECT_TRUE(checked.success()) << checked.out << checked.err;
  // The validator's warnings do not change its exit status, so its output is searched as well.
  EXPECT_EQ(checked.out.find("error:"), std::string::npos) << checked.out;
  EXPECT_EQ(checked.out.find("warning:"), std::string::npos) << checked.out;

  const std::string entry = read_file(desktop);
  EXPECT_EQ(desktop_key(entry, "Name"), "Pelmora");
  EXPECT_EQ(desktop_key(entry, "Exec"), "pelmora");
  EXPECT_EQ(desktop_key(entry, "Icon"), kAppId);
  EXPECT_EQ(desktop_key(entry, "StartupWMClass"), kAppId);
  EXPECT_EQ(desktop_key(entry, "Categories"), "AudioVideo;Utility;");
  EXPECT_NE(desktop_key(entry, "Comment").find("视频"), std::string::npos);

  const fs::path metainfo = pkg / ("usr/share/metainfo/" + kAppId + ".metainfo.xml");
  auto validated = run("appstreamcli", {"validate", "--no-net", "--pedantic", metainfo.string()});
  EXPECT_TRUE(validated.success()) << validated.out << validated.err;
  const std::string metadata = read_file(metainfo);
  EXPECT_NE(metadata.find("<id>" + kAppId + "</id>"), std::string::npos);
  EXPECT_NE(metadata.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"), std::string::npos);
  // The search text stops after the version's closing quote, so that further attributes such as a
  // date may follow.
  EXPECT_NE(metadata.find(std::string("<release version=\"") + PELMORA_VERSION + "\""), std::string::npos);

  // The licence text is the copyright file's first licence.
  const std::string copyright = read_file(pkg / "usr/share/doc/pelmora/copyright");
  EXPECT_NE(copyright.find(" Pelmora 软件许可协议\n"), std::string::npos) << copyright;
}

TEST(Package, LintianReportsNoError) {
  // A tag display limit of 0 means unlimited, so no error can be dropped from the output read
  // below.
  auto report = run("lintian", {"--tag-display-limit", "0", "--display-info", "--show-overrides", PELMORA_DEB});
  // Warnings and notes are printed for the record; errors fail.
  std::cout << report.out << report.err;
  std::istringstream lines(report.out);
  // Only lines that begin with "E: " count; an overridden tag is printed with "O: " and passes.
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_NE(report.exit_code, -1);
}

// Reads the size from the fixed start of a PNG file: 8 signature bytes, a 4-byte chunk length,
// "IHDR" at 12, the width at 16 and the height at 20. Fewer than 24 bytes cannot hold both
// numbers, and the size check comes first so that the later reads stay inside the string.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& png) {
  const std::string bytes = read_file(png);
  if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error("not a PNG file: " + png.string());
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // Big-endian: the bytes 00 00 01 00 give 256. The cast is needed because plain char is signed
    // on amd64, and a byte such as 80 would otherwise fill the upper bits with ones.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(Package, IconsHaveTheSizesTheirFoldersName) {
  Unpacked pkg;
  const fs::path hicolor = pkg / "usr/share/icons/hicolor";
  int pngs = 0;
  for (const auto& folder : fs::directory_iterator(hicolor)) {
    const std::string name = folder.path().filename().string();
    if (name == "scalable") continue;
    const auto x = name.find('x');
    ASSERT_NE(x, std::string::npos) << name;
    const auto size = static_cast<std::uint32_t>(std::stoul(name.substr(0, x)));
    // Building the name again from the number rejects forms that only start right: "32x32@2"
    // yields 32, which gives "32x32" and not the folder's name.
    ASSERT_EQ(name, std::to_string(size) + "x" + std::to_string(size));
    EXPECT_EQ(png_size(folder.path() / "apps" / (kAppId + ".png")), std::make_pair(size, size)) << name;
    ++pngs;
  }
  // Without the count, a folder without any sizes would pass with no check made.
  EXPECT_EQ(pngs, 4);
  const std::string svg = read_file(hicolor / "scalable/apps" / (kAppId + ".svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("viewBox="), std::string::npos);
}

// Paths of this machine's build that an installed file must never name.
std::vector<std::string> build_paths() {
  return {PELMORA_BUILD_DIR, std::string(PELMORA_SOURCE_DIR) + "/resources", std::string(PELMORA_SOURCE_DIR) + "/web",
          PELMORA_ONNXRUNTIME_ROOT};
}

TEST(Package, NoInstalledFileNamesTheBuildFolders) {
  Unpacked pkg;
  for (const auto& entry : fs::recursive_directory_iterator(pkg.root())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = read_file(entry.path());
    for (const auto& path : build_paths())
      EXPECT_EQ(bytes.find(path), std::string::npos) << entry.path() << " names " << path;
  }
  // The executable finds ONNX Runtime beside itself.
  auto dynamic = run("readelf", {"-d", (pkg / "usr/bin/pelmora").string()});
  ASSERT_TRUE(dynamic.success()) << dynamic.err;
  // The loader replaces $ORIGIN by the executable's own folder: from usr/bin the path leads to
  // usr/lib/pelmora/lib, where the package puts libonnxruntime.so.1. It works wherever the package
  // is unpacked.
  EXPECT_NE(dynamic.out.find("Library runpath: [$ORIGIN/../lib/pelmora/lib]"), std::string::npos) << dynamic.out;
}

TEST(Package, TheUnpackedAppAnswersAnInvocation) {
  Unpacked pkg;
  TempHome home;
  auto greeted = run((pkg / "usr/bin/pelmora").string(), {"--invoke", "greet", R"({"name":"小明"})"});
  EXPECT_TRUE(greeted.success()) << greeted.err;
  EXPECT_EQ(greeted.out, "\"你好，小明！欢迎使用Pelmora！\"\n");
}

// The processes that have the file at `path` mapped.
std::vector<pid_t> processes_mapping(const fs::path& path) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has ended, or whose maps may not be read, yields no lines and is passed over.
    std::ifstream maps(entry.path() / "maps");
    for (std::string line; std::getline(maps, line);)
      if (line.size() > path.native().size() && line.ends_with(" " + path.native())) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        // One file is usually mapped in several segments; leaving after the first keeps each
        // process in the list once.
        break;
      }
  }
  return found;
}

// The file a process has mapped whose name ends with `name`.
std::string mapped_file(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    // The fields before the path hold no slash, so the first one begins it. The caller passes name
    // with a leading slash, so that it matches a whole file name and not the tail of a longer one.
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.size() >= name.size() &&
        line.compare(line.size() - name.size(), name.size(), name) == 0)
      return line.substr(slash);
  }
  return {};
}

std::string command_line(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The kernel ends every argument with a NUL, the last included, so the text ends in a space; the
  // expected commands carry it too.
  std::replace(args.begin(), args.end(), '\0', ' ');
  return args;
}

bool port_answers(int port) {
  // connect_ex returns 0 on success and an error number otherwise, which becomes the exit status.
  // The two-second timeout bounds one probe.
  auto probe = run("python3", {"-c",
                               "import socket,sys; s=socket.socket(); s.settimeout(2); "
                               "sys.exit(s.connect_ex(('127.0.0.1', int(sys.argv[1]))))",
                               std::to_string(port)});
  return probe.success();
}

TEST(Package, TheUnpackedAppOpensItsWindowAndTranscribesWithThePackagesServices) {
  Unpacked pkg;
  TempHome home;
  install_speech_test_model(home.root() / "models" / "asr");
  const fs::path clip = home.dir() / "hello.wav";
  write_coded_wav(clip, "你好世界。");
  // Held for the whole test, as the services use fixed ports. Being declared before EndServices,
  // it is destroyed after it, when the ports have been waited for.
  ServicePortsLock ports;
  VirtualDisplay display;
  SessionBus bus;
  const fs::path share = pkg / "usr/share";
  // The package ships no driver: the driven executable goes beside its pelmora,
  // installed as pelmora is, so it finds the package's libraries and services.
  auto driven = run(PELMORA_CMAKE_COMMAND,
                    {"--install", PELMORA_BUILD_DIR, "--component", "driven", "--prefix", (pkg / "usr").string()});
  ASSERT_TRUE(driven.success()) << driven.out << driven.err;
  // The services outlive the app: ended here, also when a check below gives up early.
  struct EndServices {
    std::vector<pid_t> pids;
    ~EndServices() {
      for (pid_t pid : pids) ::kill(pid, SIGTERM);
      wait_until_service_ports_free();
    }
  } services;
  {
    // The desktop finds the package's icons through its data folders.
    ShellProcess app(display.name(), bus.address(), {{"XDG_DATA_DIRS", share.string() + ":/usr/share"}},
                     (pkg / "usr/bin/pelmora-driven").string());
    // Polls up to 500 times 20 ms, about ten seconds, for the tab marked as current; if none
    // appears, null fails the comparison.
    Json shown = app.eval(R"JS(
      for (let i = 0; i < 500; i++) {
        const tab = document.querySelector('nav [aria-current="page"]');
        if (tab) return tab.getAttribute("aria-label");
        await new Promise((r) => setTimeout(r, 20));
      }
      return null;)JS");
    EXPECT_EQ(shown, "本地视频");

    Json window = app.request(Json{{"window", "main"}});
    EXPECT_EQ(window["title"], "Pelmora");
    EXPECT_EQ(window["icon_name"], kAppId);
    EXPECT_EQ(window["program_name"], kAppId);
    // The window's class is the one its desktop entry names, so the dock groups them.
    const std::string wm_class =
        desktop_key(read_file(share / "applications" / (kAppId + ".desktop")), "StartupWMClass");
    // WM_CLASS holds two strings, the instance and the class; both must be the ID. DISPLAY points
    // xprop at the virtual display and not at the user's own.
    auto props = run("xprop", {"-name", "Pelmora", "WM_CLASS"}, {{"DISPLAY", display.name()}});
    EXPECT_EQ(props.out, "WM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"\n") << props.err;

    // ONNX Runtime comes from the package, not from the build machine's copy.
    EXPECT_EQ(mapped_file(app.pid(), "/libonnxruntime.so.1"),
              (pkg / "usr/lib/pelmora/lib/libonnxruntime.so.1").string());

    // Both services run the package's scripts with the system's Python and answer.
    eventually(
        [&] {
          // The wait ends at two or more processes, so the assertion after it can still catch a
          // third. Storing the list as it is found lets EndServices end them whatever fails later.
          services.pids = service_processes(app.pid());
          return services.pids.size() >= 2;
        },
        kStateDeadline, 20ms);
    ASSERT_EQ(services.pids.size(), 2u) << app.stderr_text();
    std::set<std::string> commands;
    for (pid_t pid : services.pids) commands.insert(command_line(pid));
    const std::string scripts = (pkg / "usr/lib/pelmora/zq-mcp/").string();
    EXPECT_EQ(commands, (std::set<std::string>{"/usr/bin/python3 " + scripts + "asr_gpu_server.py ",
                                               "/usr/bin/python3 " + scripts + "zaliqo_api_server.py "}));
    // A running process need not listen yet, so the ports get a wait of their own.
    const bool both = eventually([] { return port_answers(38080) && port_answers(38081); }, kStateDeadline, 50ms);
    EXPECT_TRUE(both) << app.stderr_text();

    // A transcription from the page: the speech service recognises with the
    // package's recognition library (the settings come up in the background).
    std::string transcribe = R"JS(
      for (let i = 0; ; i++) {
        try {
          return await window.__PELMORA__.invoke("transcribe_audio", { audioPath: AUDIO });
        } catch (e) {
          if (String(e) !== "配置管理器未初始化" || i === 500) return String(e);
          await new Promise((r) => setTimeout(r, 20));
        }
      })JS";
    // dump() writes the path as a quoted and escaped JSON string, which is also a valid JavaScript
    // literal. The search is case-sensitive, so it passes over audioPath and hits the placeholder;
    // 5 is its length.
    transcribe.replace(transcribe.find("AUDIO"), 5, Json(clip.string()).dump());
    // The script returns an error as text instead of throwing, so a failed transcription shows up
    // as a string and is printed by the assertion. It retries only while the settings are not
    // ready.
    Json heard = app.eval(transcribe);
    ASSERT_TRUE(heard.is_object()) << heard << "\n" << app.stderr_text();
    EXPECT_EQ(heard["text"], "你好世界。");
    const fs::path recogniser = pkg / "usr/lib/pelmora/sherpa-onnx/libsherpa-onnx-c-api.so";
    EXPECT_FALSE(processes_mapping(recogniser).empty()) << "nobody maps " << recogniser;

    app.send(Json{{"eval", R"JS(await window.__PELMORA__.invoke("plugin:window|close", { label: "main" });)JS"}});
    EXPECT_EQ(app.wait_exit(), 0);
  }
}

// Installing into a private root with dpkg's own database and removing it again.
TEST(Package, RemovingThePackageTakesEveryFileItBroughtAndLeavesUserData) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg --root needs root";
  TempDir root;
  const fs::path R = root.dir();
  for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
    fs::create_directories(R / folder);
  write_file(R / "var/lib/dpkg/status", "");
  // --force-depends is needed because the empty status file satisfies no dependency, and
  // --force-script-chrootless because the root holds no shell to run maintainer scripts in after a
  // chroot. --log keeps the run out of the machine's dpkg log.
  const std::vector<std::string> dpkg = {"--root=" + R.string(), "--log=/dev/null", "--force-depends",
                                         "--force-script-chrootless"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = dpkg;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  auto installed = run("dpkg", with({"--install", PELMORA_DEB}));
  ASSERT_TRUE(installed.success()) << installed.out << installed.err;
  // The leading slash is cut off, or the path would replace R and name the machine's own file.
  for (const auto& file : kInstalledFiles) EXPECT_TRUE(fs::is_regular_file(R / file.substr(1))) << file;

  // What a run leaves: the user's data, and compiled modules beside the services'
  // scripts when an administrator ran it.
  const fs::path user_data = R / "home/user/.local/share/ZaliqoPelmora/data/data.db";
  write_file(user_data, "settings");
  // Setting dont_write_bytecode to False overrides an environment that turns compiled modules off;
  // the import then writes __pycache__ beside the script.
  auto compiled = run("/usr/bin/python3", {"-c",
                                           "import sys; sys.dont_write_bytecode = False; "
                                           "sys.path.insert(0, sys.argv[1]); import service_runtime",
                                           (R / "usr/lib/pelmora/zq-mcp").string()});
  ASSERT_TRUE(compiled.success()) << compiled.err;
  // Proves the setup: without the compiled modules the removal below would show nothing about
  // them.
  ASSERT_TRUE(fs::is_directory(R / "usr/lib/pelmora/zq-mcp/__pycache__"));

  // dpkg itself removes only the files on its own list, and __pycache__ is not among them, so the
  // package's scripts have to clear it.
  auto removed = run("dpkg", with({"--remove", "pelmora"}));
  ASSERT_TRUE(removed.success()) << removed.out << removed.err;
  // usr itself may be gone, and the iterator would throw on a missing folder. Whatever is still
  // found counts as a failure, empty folders included.
  if (fs::exists(R / "usr"))
    for (const auto& entry : fs::recursive_directory_iterator(R / "usr"))
      ADD_FAILURE() << "left behind: " << entry.path();
  EXPECT_EQ(read_file(user_data), "settings");
}

}  // namespace
}  // namespace pelmora::testing
