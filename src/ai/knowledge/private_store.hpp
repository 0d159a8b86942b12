#pragma once
// The knowledge base holds the user's documents: its file, journal and WAL are the
// user's alone (0600) and so is the folder the app keeps it in (0700), as for data.db.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora::ai {

// Before the store opens. The app's own folder is made 0700 (tightened when looser);
// a folder the user named is made 0700 only when it is new, and an existing one is
// left as it is. A missing file is made empty with mode 0600, so it never exists
// with wider bits. Error: the folder's text, for "创建目录失败: ".
Status<> prepare_private_store(const std::filesystem::path& file, bool own_folder);

// After the store opened: the file and its -journal, -wal and -shm lose their group and
// other bits, with one WARN line when any had them. An entry that is no file of ours is
// left for SQLite to judge.
void tighten_store_files(const std::filesystem::path& file);

}  // namespace pelmora::ai
