/*
 * Generates shell scripts that log their arguments and print prepared output, and swaps the
 * process's PATH for the folder holding them until the object is destroyed. PATH belongs to the
 * whole process, so overlapping instances must end in reverse order.
 */
#include "support/scripts.hpp"

#include <stdlib.h>

#include "support/temp_home.hpp"
#include "utils/text/text.hpp"

namespace pelmora::testing {
namespace {

// Adds quotes without escaping, so the text must hold no single quote.
std::string sh_quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void write_shell_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

CannedTools::CannedTools(const std::filesystem::path& dir) : dir_(dir), bin_(dir / "bin") {
  std::filesystem::create_directories(bin_);
  if (const char* path = ::getenv("PATH")) old_path_ = path;
  ::setenv("PATH", bin_.c_str(), 1);
}

CannedTools::~CannedTools() {
  if (old_path_)
    ::setenv("PATH", old_path_->c_str(), 1);
  else
    ::unsetenv("PATH");
}

void CannedTools::add(const std::string& program, const std::vector<Answer>& answers) {
  // Only the shell's built-ins and absolute paths: the search path holds nothing else.
  std::string body = "line=" + sh_quoted(program) +
                     "\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n"
                     "printf '%s\\n' \"$line\" >> " +
                     sh_quoted((dir_ / "calls.log").string()) + "\n";
  // Each answer becomes one if line, tested in the order given, so an answer without first_arg
  // hides those after it. The output lives in its own file, which spares its bytes any shell
  // quoting.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto& answer = answers[i];
    const auto out = dir_ / (program + "." + std::to_string(i) + ".out");
    write_file(out, answer.out);
    std::string test = answer.first_arg ? "[ \"$1\" = '" + *answer.first_arg + "' ]" : "true";
    // Counting arguments tells a bare run from one whose first argument is an empty string.
    if (answer.first_arg && answer.first_arg->empty()) test = "[ $# -eq 0 ]";
    body += "if " + test + "; then /bin/cat " + sh_quoted(out.string()) + "; exit " + std::to_string(answer.exit_code) +
            "; fi\n";
  }
  body += "exit 99";
  write_shell_script(bin_ / program, body);
}

std::vector<std::string> CannedTools::calls() const {
  std::vector<std::string> out;
  const std::string log = read_file(dir_ / "calls.log");
  for (std::string_view line : split_lines(log)) out.emplace_back(line);
  return out;
}

}  // namespace pelmora::testing
