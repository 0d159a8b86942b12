/*
 * Checks that prepare_process() sets up logging so that its own lines and GLib's messages end up
 * in one log file under the data root. The temporary home and the manual clock come first, because
 * they decide the file's folder, its dated name and the time stamps.
 */
#include "app/startup.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/manual_clock.hpp"
#include "support/temp_home.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::app {
namespace {

using pelmora::testing::ManualClock;
using pelmora::testing::read_file;
using pelmora::testing::TempHome;
using pelmora::testing::utc_time;

void drain() { ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60))); }

TEST(Startup, FirstRunLineReachesTheLogAfterTheSetUpLine) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 8));
  prepare_process();
  drain();
  EXPECT_EQ(read_file(home.root() / "logs" / "app.log.2026-12-15"),
            "2026-12-15T08:00:00.000000Z  INFO 日志系统初始化完成\n"
            "2026-12-15T08:00:00.000000Z  INFO 首次运行初始化完成\n");
}

TEST(Startup, GlibMessagesGoToTheSameFile) {
  TempHome home;
  ManualClock clock(utc_time(2026, 12, 15, 8));
  prepare_process();
  g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "from the toolkit");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "%s", "below the threshold");
  drain();
  // Because drain() has already waited for the writer, the missing debug line was really filtered
  // out and is not merely still pending.
  std::string text = read_file(home.root() / "logs" / "app.log.2026-12-15");
  EXPECT_NE(text.find("2026-12-15T08:00:00.000000Z  WARN Gtk: from the toolkit\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("below the threshold"), std::string::npos);
}

}  // namespace
}  // namespace pelmora::app
