/*
 * Sends text and line feed to standard error from one buffer.
 */
#include "utils/log/stderr_line.hpp"

#include <cstdio>
#include <string>

namespace pelmora {

void print_error_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pelmora
