#pragma once
// Small fixed-size secrets of the current user (the data key, the services'
// shared secret), each in a file of mode 0600 in the app's configuration folder.
#include <filesystem>
#include <span>

#include "utils/result.hpp"

namespace pelmora {

// $XDG_CONFIG_HOME/ZaliqoPelmora (else ~/.config/ZaliqoPelmora): where key files live.
Result<std::filesystem::path> app_config_folder();

// Reads the whole key. The file is opened without following a link and without
// blocking (a FIFO or a device fails at once); it must be a regular file of the
// current user holding exactly `key.size()` bytes. A key file that others could
// read or write is tightened to 0600, with a WARN that the key may have been read.
Status<> read_key_file(const std::filesystem::path& file, std::span<unsigned char> key);

// Reads the key; when no entry is at the path, makes one first: random bytes
// written to a private temporary file, linked into place (of two racing processes
// both end with the one key that got there first), and the folder synced. The
// folder is created with mode 0700.
Status<> load_or_create_key_file(const std::filesystem::path& file, std::span<unsigned char> key);

// Replaces the key with new random bytes, in one step: a reader sees the old key or
// the new one, never a part. A link at the path is replaced, never followed.
Status<> renew_key_file(const std::filesystem::path& file, std::span<unsigned char> key);

// At start: a key folder found with looser bits than 0700 is tightened, and the
// temporary files that an interrupted key creation left in it are removed.
void tidy_key_folder(const std::filesystem::path& folder);

}  // namespace pelmora
