#pragma once
// The data root and its folders, resolved once per run, and the first-run files.
#include <filesystem>
#include <string>

#include "utils/result.hpp"
#include "utils/system/app_identity.hpp"

namespace pelmora {

inline constexpr const char* kDataRootName = "ZaliqoPelmora";

struct AppPaths {
  std::filesystem::path root;
  std::filesystem::path config;
  std::filesystem::path logs;
  std::filesystem::path models;
  std::filesystem::path data;
  std::filesystem::path temp;
  std::filesystem::path resources;
};

struct PathError {
  enum class Kind { SystemDir, CreateDir, NotAccessible, InvalidChars, Io };
  Kind kind;
  std::string detail;
  std::string text() const;
};

// Builds a new path set and creates its folders.
Result<AppPaths, PathError> resolve_app_paths();
// The process-wide path set, built on first use; a failure leaves it empty.
Result<const AppPaths*, PathError> app_paths();
Result<void, PathError> ensure_app_dirs(const AppPaths& paths);

bool is_first_run();
Result<void, PathError> mark_initialized();
// The first-run step: true when this start was a first run and its files are written.
// It runs before logging is set up, so the caller reports "首次运行初始化完成" afterwards.
Result<bool, PathError> init_first_run();
// The eight-line first-run record for the given creation time text.
std::string first_run_record(const std::string& created_at);

// Folder functions: never fail, create nothing; fall back outside the data root.
std::filesystem::path models_dir();
std::filesystem::path asr_models_dir();
std::filesystem::path temp_dir();
std::filesystem::path logs_dir();

// The roaming folder joined with the application identifier, or "." when there is none.
std::filesystem::path framework_app_data_dir();

}  // namespace pelmora
