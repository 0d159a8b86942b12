/*
 * Supplies the lookup and the rejection texts behind the typed reads of ArgReader. A read first
 * calls `locate`, which refuses a bytes payload or looks the key up; only then is a missing key
 * judged or the value decoded.
 */
#include "ipc/args.hpp"

#include <fmt/format.h>

#include "utils/json/json_parse.hpp"

namespace pelmora::ipc {

// Key `id` of command `start` gives "invalid args `id` for command `start`: "; the caller appends
// the reason.
std::string invalid_args_prefix(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: ", key, command);
}

// An empty return means only that the lookup was possible: the key may still be absent, which
// shows as a null `member`.
std::optional<std::string> ArgReader::locate(std::string_view key, const Json*& member) const {
  member = nullptr;
  if (call_.bytes) {
    return invalid_args_prefix(key, command_) +
           fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key);
  }
  // A key given twice counts with its later value, as a map of the arguments would.
  member = last_member(call_.args, key);
  return std::nullopt;
}

Result<std::string> ArgReader::path(std::string_view key) const {
  PELMORA_TRY(PathText path, required<PathText>(key));
  return std::move(path.text);
}

Result<std::vector<std::string>> ArgReader::paths(std::string_view key) const {
  PELMORA_TRY(std::vector<PathText> paths, required<std::vector<PathText>>(key));
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (PathText& path : paths) out.push_back(std::move(path.text));
  return out;
}

std::string ArgReader::missing_key(std::string_view key) const {
  return invalid_args_prefix(key, command_) + fmt::format("command {} missing required key {}", command_, key);
}

}  // namespace pelmora::ipc
