/*
 * Checks a name for the two bytes no Linux file name holds.
 */
#include "utils/files/file_names.hpp"

namespace pelmora {

bool is_plain_file_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace pelmora
