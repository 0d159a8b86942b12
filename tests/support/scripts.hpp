#pragma once
// Small executable scripts that stand in for outside programs in tests.
#include <filesystem>
#include <string>

namespace pelmora::testing {

// Writes `body` under a "#!/bin/sh" line and makes the file executable.
void write_shell_script(const std::filesystem::path& path, const std::string& body);

}  // namespace pelmora::testing
