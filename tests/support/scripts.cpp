#include "support/scripts.hpp"

#include "support/temp_home.hpp"

namespace pelmora::testing {

void write_shell_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

}  // namespace pelmora::testing
