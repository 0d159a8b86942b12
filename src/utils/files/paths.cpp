/*
 * Locates the data root, makes its folders and keeps the result for the life of the process. The
 * first app_paths() call to succeed builds one AppPaths and publishes a pointer to it; later calls
 * return that pointer without locking. The first-run check and lookups such as models_dir() go
 * through app_paths(), so whichever runs first may create the folders. A first run is recognised
 * by a missing marker file in the config folder, which is written last.
 */
#include "utils/files/paths.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>

#include "utils/files/entry_exists.hpp"
#include "utils/files/file_write.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/files/private_files.hpp"
#include "utils/json/json.hpp"
#include "utils/system/clock.hpp"
#include "utils/text/time.hpp"

namespace fs = std::filesystem;

namespace pelmora {
namespace {

// Looks beside the executable first, then one level up. An empty path means neither place has an
// entry, and resolve_app_paths() then falls back to the working directory.
fs::path find_resources_dir() {
  if (auto exe = executable_path(); exe && exe->has_parent_path()) {
    fs::path dir = exe->parent_path();
    fs::path beside = dir / "resources";
    if (any_entry_at(beside)) return beside;
    fs::path above = dir / ".." / "resources";
    if (any_entry_at(above)) {
      std::error_code ec;
      fs::path canonical = fs::canonical(above, ec);
      return ec ? above : canonical;
    }
  }
  return fs::path{};
}

// `ready` points into `paths`, so `paths` must not be reset or assigned again once the pointer is
// published: callers read through it without the lock.
struct PathManager {
  std::mutex build_mutex;
  std::optional<AppPaths> paths;
  std::atomic<const AppPaths*> ready{nullptr};
};

PathManager& path_manager() {
  static PathManager manager;
  return manager;
}

}  // namespace

std::string PathError::text() const {
  switch (kind) {
    case Kind::SystemDir: return "无法获取系统目录: " + detail;
    case Kind::CreateDir: return "无法创建目录: " + detail;
    case Kind::NotAccessible: return "路径不可访问: " + detail;
    case Kind::InvalidChars: return "路径包含无效字符: " + detail;
    case Kind::Io: return "IO 错误: " + detail;
  }
  return detail;
}

Result<AppPaths, PathError> resolve_app_paths() {
  auto roaming = roaming_app_data_dir();
  if (!roaming) return err(PathError{PathError::Kind::SystemDir, "AppData"});
  AppPaths p;
  p.root = *roaming / kDataRootName;
  p.config = p.root / "config";
  p.logs = p.root / "logs";
  p.models = p.root / "models";
  p.data = p.root / "data";
  p.temp = p.root / "temp";
  p.resources = find_resources_dir();
  if (p.resources.empty()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return err(PathError{PathError::Kind::SystemDir, "当前目录: " + ec.message()});
    // Neither checked for existence nor created, unlike the folders handed to ensure_app_dirs().
    p.resources = cwd / "resources";
  }
  if (auto made = ensure_app_dirs(p); !made) return err(std::move(made).error());
  return p;
}

// The root stands first in the list: made as the missing parent of a subfolder, it would have the
// default mode until its own turn came.
Result<void, PathError> ensure_app_dirs(const AppPaths& p) {
  // The data root and its folders are the user's alone (mode 0700). A folder found
  // with looser bits is tightened; any other entry is left as it was found.
  for (const fs::path* dir : {&p.root, &p.config, &p.logs, &p.models, &p.data, &p.temp}) {
    // Asked beforehand, because afterwards a folder just made looks like an old one. A failure on
    // an entry that was already there, such as a folder of another user, does not stop the start.
    const bool existed = any_entry_at(*dir);
    auto made = ensure_private_folder(*dir);
    if (!made && !existed) return err(PathError{PathError::Kind::CreateDir, made.error()});
  }
  return {};
}

Result<const AppPaths*, PathError> app_paths() {
  auto& manager = path_manager();
  // The acquire pairs with the release store below: a thread that sees the pointer also sees the
  // finished paths.
  if (const AppPaths* ready = manager.ready.load(std::memory_order_acquire)) return ready;
  std::lock_guard lock(manager.build_mutex);
  // Another thread may have finished building while this one waited for the lock.
  if (const AppPaths* ready = manager.ready.load(std::memory_order_acquire)) return ready;
  auto built = resolve_app_paths();
  // Nothing is published on failure, so the next call tries again.
  if (!built) return err(std::move(built).error());
  manager.paths = std::move(*built);
  manager.ready.store(&*manager.paths, std::memory_order_release);
  return &*manager.paths;
}

bool is_first_run() {
  auto paths = app_paths();
  // Unresolved paths count as a first run; init_first_run() then asks app_paths() again and can
  // report the error.
  if (!paths) return true;
  return !any_entry_at((*paths)->config / ".initialized");
}

Result<void, PathError> mark_initialized() {
  auto paths = app_paths();
  if (!paths) return err(std::move(paths).error());
  if (auto written = replace_file((*paths)->config / ".initialized", rfc3339_utc(now())); !written)
    return err(PathError{PathError::Kind::CreateDir, "无法创建初始化标记: " + written.error()});
  return {};
}

std::string first_run_record(const std::string& created_at) {
  Json record = Json::object();
  record["created_at"] = created_at;
  // Indented by two, the nested object takes four lines; with the two other fields and the outer
  // braces that makes eight.
  record["settings"] = Json{{"language", "zh-CN"}, {"theme", "system"}};
  record["version"] = "1.0.0";
  return record.dump(2);
}

Result<bool, PathError> init_first_run() {
  if (!is_first_run()) return false;
  auto paths = app_paths();
  if (!paths) return err(std::move(paths).error());
  if (auto made = ensure_app_dirs(**paths); !made) return err(std::move(made).error());
  fs::path record_path = (*paths)->config / "app.json";
  // A record left by an earlier, incomplete first run is kept with its creation time.
  if (!any_entry_at(record_path)) {
    if (auto written = replace_file(record_path, first_run_record(rfc3339_utc(now()))); !written)
      return err(PathError{PathError::Kind::CreateDir, "写入配置文件失败: " + written.error()});
  }
  // Must stay last: if a step above fails, the marker is missing and the next start repeats the
  // work.
  if (auto marked = mark_initialized(); !marked) return err(std::move(marked).error());
  return true;
}

fs::path framework_app_data_dir() {
  auto roaming = roaming_app_data_dir();
  return roaming ? *roaming / kAppIdentifier : fs::path(".");
}

fs::path models_dir() {
  if (auto p = app_paths()) return (*p)->models;
  return framework_app_data_dir() / "models";
}

fs::path asr_models_dir() {
  if (auto p = app_paths()) return (*p)->models / "asr";
  return framework_app_data_dir() / "models" / "asr";
}

fs::path temp_dir() {
  if (auto p = app_paths()) return (*p)->temp;
  return framework_app_data_dir() / "temp";
}

fs::path logs_dir() {
  if (auto p = app_paths()) return (*p)->logs;
  auto roaming = roaming_app_data_dir();
  // Gives the same folder as a resolved path set whenever the roaming folder is known, unlike the
  // other fallbacks, which use the application identifier.
  return (roaming ? *roaming : fs::path(".")) / kDataRootName / "logs";
}

}  // namespace pelmora
