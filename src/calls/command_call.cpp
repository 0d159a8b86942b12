/*
 * Formats the rejection text: "foo" gives "Command foo not found".
 */
#include "calls/command_call.hpp"

#include <fmt/format.h>

namespace pelmora::calls {

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace pelmora::calls
