#pragma once
// Names that outside input gives to files we create.
#include <string_view>

namespace pelmora {

// A base name that stays inside the folder it is joined to: no path separator, no NUL.
bool is_plain_file_name(std::string_view name);

}  // namespace pelmora
