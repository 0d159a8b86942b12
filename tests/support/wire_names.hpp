#pragma once
// The names the page and the back end agree on, as the page writes them in its
// wire file (web/app/src/bridge/wire.ts): the members of its `Commands` and
// `Events` interfaces. The reader knows that file's shape and nothing more; what
// it does not recognise is an error naming the line, so a check over these names
// never passes on an empty or half-read list.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace pelmora::testing {

// One member of an interface: its name without quotes, and its type as written
// with each run of white space made one blank.
struct WireMember {
  std::string name;
  std::string type;
};

// The members of the one `export interface <name> {` of `source`, in order.
Result<std::vector<WireMember>> interface_members(std::string_view source, std::string_view name);

struct WireNames {
  std::vector<WireMember> commands;  // the back end's: the host's "plugin:" calls set aside
  std::vector<WireMember> events;
};

// Both lists, each non-empty; command names are snake_case words.
Result<WireNames> wire_names(std::string_view source);

// The wire file of the source tree this build was made from.
std::filesystem::path wire_file();
// wire_names() of that file.
Result<WireNames> read_wire_names();

}  // namespace pelmora::testing
