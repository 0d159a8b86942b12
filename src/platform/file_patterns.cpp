/*
 * Builds a glob from a file extension one character at a time, pairing ASCII letters with their
 * other case in a bracket set.
 */
#include "platform/file_patterns.hpp"

namespace pelmora::platform {

std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
      pattern += std::string("[") + c + other + "]";
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += std::string("[") + c + "]";
    } else {
      // Bytes of non-ASCII characters pass unchanged, so such letters match only in the given
      // case.
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace pelmora::platform
