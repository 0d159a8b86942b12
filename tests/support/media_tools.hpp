#pragma once
// Where a test's FFmpeg look-up finds its tools: a private working folder and a
// search path holding only a folder of stand-in scripts, then the real tools if asked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace pelmora::testing {

class MediaToolsPath {
 public:
  // Changes into `work` and sets PATH to `bin` (created), followed by /usr/bin when `with_real_tools`.
  MediaToolsPath(const std::filesystem::path& work, const std::filesystem::path& bin, bool with_real_tools);

  // A stand-in for `name` (ffmpeg, ffprobe) in the bin folder: the shell `body`.
  void stand_in(const std::string& name, const std::string& body) const;
  // A stand-in that answers "-version" and otherwise runs the real tool unless
  // its arguments match the shell pattern `failing_when`, where it fails.
  void failing_real_tool(const std::string& name, const std::string& failing_when) const;

 private:
  std::filesystem::path bin_;
};

// The width and height in a PNG's header; 0, 0 when the bytes are no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes);

}  // namespace pelmora::testing
