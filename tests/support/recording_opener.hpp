#pragma once
// A stand-in `xdg-open` first on the app's PATH: it only writes each address it
// was given, one per line, so tests see what the app opened and nothing opens.
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

class RecordingOpener {
 public:
  explicit RecordingOpener(const std::filesystem::path& folder);
  // The PATH to give the app.
  std::string path_variable() const;
  // What was opened so far, in order.
  std::vector<std::string> opened() const;
  // Waits until `count` addresses were opened (or gives up after a minute).
  std::vector<std::string> wait_for(std::size_t count) const;

 private:
  std::filesystem::path bin_;
  std::filesystem::path log_;
};

}  // namespace pelmora::testing
