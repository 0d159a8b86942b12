#pragma once
// Small executable scripts that stand in for outside programs in tests.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::testing {

// Writes `body` under a "#!/bin/sh" line and makes the file executable.
void write_shell_script(const std::filesystem::path& path, const std::string& body);

// A folder of canned programs that is the whole search path while it lives, so
// a program it does not hold is missing. Each program logs its arguments and
// answers by its first argument with fixed output bytes and an exit status.
class CannedTools {
 public:
  struct Answer {
    std::optional<std::string> first_arg;  // none: any arguments; "": no arguments at all
    std::string out;
    int exit_code = 0;
  };

  explicit CannedTools(const std::filesystem::path& dir);
  ~CannedTools();
  CannedTools(const CannedTools&) = delete;
  CannedTools& operator=(const CannedTools&) = delete;

  // The first answer whose first_arg matches is given; none matching exits 99.
  void add(const std::string& program, const std::vector<Answer>& answers);
  // One line per run, in order: the program's name and its arguments, each
  // argument in brackets ("nvidia-smi [--query-gpu=cuda_version] [--format=...]").
  std::vector<std::string> calls() const;
  const std::filesystem::path& bin() const { return bin_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path bin_;
  std::optional<std::string> old_path_;
};

}  // namespace pelmora::testing
