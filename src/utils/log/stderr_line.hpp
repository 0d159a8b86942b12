#pragma once
#include <string_view>

namespace pelmora {

// Writes one line (text and a line feed) to standard error in a single call.
void print_error_line(std::string_view text);

}  // namespace pelmora
