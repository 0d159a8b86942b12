#include "support/media_tools.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/scripts.hpp"

namespace pelmora::testing {

MediaToolsPath::MediaToolsPath(const std::filesystem::path& work, const std::filesystem::path& bin,
                               bool with_real_tools)
    : bin_(bin) {
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(bin);
  if (::chdir(work.c_str()) != 0) throw std::runtime_error("cannot enter " + work.string());
  std::string path = bin.string();
  if (with_real_tools) path += ":/usr/bin";
  ::setenv("PATH", path.c_str(), 1);
}

void MediaToolsPath::stand_in(const std::string& name, const std::string& body) const {
  write_shell_script(bin_ / name, body);
}

void MediaToolsPath::failing_real_tool(const std::string& name, const std::string& failing_when) const {
  // With ffprobe and the pattern *broken*, any argument list containing "broken" exits 1; others
  // go on to /usr/bin/ffprobe unchanged.
  stand_in(name, "case \"$*\" in " + failing_when + ") echo \"stand-in failure\" >&2; exit 1;; esac\nexec /usr/bin/" +
                     name + " \"$@\"");
}

std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // Big-endian: 00 00 01 40 gives 320. The unsigned cast keeps bytes above 0x7f from turning
    // negative.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

}  // namespace pelmora::testing
