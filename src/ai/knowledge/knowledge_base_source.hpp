#pragma once
// What an open knowledge base was built from: its database file and the
// embedding model's files. Opening the same source again would build the same
// knowledge base, but for what other connections have written to the file since.
#include <filesystem>
#include <optional>

#include "utils/files/file_stamp.hpp"

namespace pelmora::ai {

struct KnowledgeBaseSource {
  FileStamp database;
  std::optional<std::filesystem::path> model_folder;  // none: the simple embedder was asked for
  std::optional<FileStamp> model;
  std::optional<FileStamp> vocabulary;

  // The same database file (whatever was written to it) and the same model files, unchanged.
  bool same_as(const KnowledgeBaseSource& other) const;
};

// The source as the file system shows it now; none when the database file cannot be looked at.
std::optional<KnowledgeBaseSource> knowledge_base_source(const std::filesystem::path& database,
                                                         const std::optional<std::filesystem::path>& model_folder);

}  // namespace pelmora::ai
