#include "app/startup.hpp"

#include <cstdio>
#include <string>

#include "utils/paths.hpp"

namespace pelmora::app {
namespace {

void print_error(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void prepare_process() {
  if (auto paths = app_paths(); !paths) print_error("路径管理器初始化失败: " + paths.error().text());
  if (auto first = init_first_run(); !first) print_error("首次运行初始化失败: " + first.error().text());
}

}  // namespace pelmora::app
