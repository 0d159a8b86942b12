#pragma once
// A throwaway per-test home: XDG folders point into a fresh temporary folder.
#include <filesystem>
#include <string>

namespace pelmora::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path data_home() const { return dir_ / "data"; }
  std::filesystem::path state_home() const { return dir_ / "state"; }
  std::filesystem::path config_home() const { return dir_ / "config"; }
  std::filesystem::path runtime_dir() const { return dir_ / "run"; }
  // The data root inside the data home.
  std::filesystem::path root() const { return data_home() / "ZaliqoPelmora"; }

 private:
  std::filesystem::path dir_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// A file of tests/fixtures, by its path below that folder.
std::string read_fixture(const std::string& relative);

}  // namespace pelmora::testing
