// The page's contract with the back end, read from the page's own wire file: every
// command it names is in the command table and every event it listens to is one
// the back end sends. What the back end offers beyond that is listed here, each
// with the reason no page uses it, so a command or event that neither side knows
// about fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/register_all.hpp"
#include "ipc/event_names.hpp"
#include "support/wire_names.hpp"

namespace pelmora::commands {
namespace {

// One reason shared by a group of names. The tests read only `names`; `why` is there for the
// reader of the lists and is not printed or checked.
struct Unused {
  const char* why;
  std::vector<std::string> names;
};

// Registered commands that no page calls.
const std::vector<Unused> kCommandsNoPageCalls = {
    {"a greeting for trying the bridge by hand", {"greet"}},
    {"window and tray control for callers other than the pages: the tray's menu and the title bar act themselves",
     {"show_window", "hide_to_tray", "send_notification", "update_tray_tooltip"}},
    {"settings one key at a time: the settings page reads and saves the whole record",
     {"get_setting", "set_setting", "reset_settings"}},
    {"the settings page asks the host's folder dialog itself", {"select_directory"}},
    {"the log panel shows the day's entries only", {"get_log_files", "clear_app_logs"}},
    {"tasks queued by hand for callers other than the pages; nothing runs them",
     {"add_transcription_task", "add_link_parsing_task", "add_download_task", "add_analysis_task"}},
    {"one task at a time: the task page reads the pending list, the history and the current task",
     {"get_task_status", "get_task_info", "list_all_tasks"}},
    {"the link page parses its links as one batch", {"validate_zaliqo_link", "parse_zaliqo_link"}},
    {"the outside data server's searches, which no page offers", {"search_zaliqo_videos", "get_user_videos"}},
    {"steps of the local-video pipeline, callable on their own: the page lists its videos in one call and "
     "transcribes them as a batch",
     {"is_supported_format", "get_video_info", "extract_audio", "generate_thumbnail", "cleanup_temp_files"}},
    {"the pages transcribe videos, not audio files", {"transcribe_audio"}},
    {"the settings page reads the model's whole status", {"check_model_exists"}},
    {"GPU detection and set-up, which no page offers",
     {"detect_gpu", "detect_gpu_info", "get_recommended_gpu_config", "validate_gpu_config", "save_gpu_device_id"}},
    {"the settings page reads and saves the AI fields with the whole settings record",
     {"get_ai_settings", "update_ai_settings"}},
};

// Events the back end sends that no page listens to.
const std::vector<Unused> kEventsNoPageHears = {
    {"the batch's answer carries the same result", {ipc::kParseCompleteEvent}},
    {"sent by send_notification, which no page calls", {ipc::kNotificationEvent}},
};

// Flattens the groups into one set for lookup. A name met a second time, in the same group or
// another, is reported but does not stop the walk: groups {a, b} and {b} give the set {a, b} and
// one failure for b.
std::set<std::string> all_names(const std::vector<Unused>& lists) {
  std::set<std::string> names;
  for (const auto& list : lists) {
    // insert() returns false in `second` when the name was already in the set, which is how a
    // repeat shows.
    for (const auto& name : list.names) EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
  }
  return names;
}

// Keeps only the names, dropping each member's type. Unlike all_names, a name the wire file holds
// twice merges silently here.
std::set<std::string> member_names(const std::vector<testing::WireMember>& members) {
  std::set<std::string> names;
  for (const auto& member : members) names.insert(member.name);
  return names;
}

// GoogleTest builds a new fixture for each test, so the wire file is read again every time and no
// test sees a `wire_` another one changed.
class PageContract : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body. An unreadable wire file
  // therefore fails each test here, instead of letting the loops pass over empty lists.
  void SetUp() override {
    auto read = testing::read_wire_names();
    ASSERT_TRUE(read.ok()) << read.error();
    // Taken only after the ASSERT above, since there is a value to move out only when the read
    // succeeded.
    wire_ = std::move(read).value();
  }
  testing::WireNames wire_;
};

// Goes from the page to the table only: a registered command that no page calls passes here and is
// caught by the next test.
TEST_F(PageContract, EveryCommandThePageCallsIsInTheCommandTable) {
  for (const auto& command : wire_.commands)
    EXPECT_TRUE(command_table().contains(command.name))
        << "the page calls " << command.name << ", which is not in the command table";
}

// Goes from the table to the page. A new command fails until it is either called or listed, and
// the second loop keeps the list from outliving its reasons.
TEST_F(PageContract, EveryRegisteredCommandIsCalledByThePageOrListedWithItsReason) {
  const auto called = member_names(wire_.commands);
  const auto listed = all_names(kCommandsNoPageCalls);
  for (const auto& name : command_table().names()) {
    EXPECT_TRUE(called.contains(name) || listed.contains(name))
        << name << " is registered, but no page calls it: call it from the page, or list it in kCommandsNoPageCalls "
        << "with the reason";
  }
  // The list must stay exact in both directions: a command taken out of the table fails the first
  // check, and one that a page starts to call fails the second, so its entry has to be removed in
  // the same change.
  for (const auto& name : listed) {
    EXPECT_TRUE(command_table().contains(name)) << name << " is listed as not called, but is no command";
    EXPECT_FALSE(called.contains(name)) << name << " is listed as not called, but the page calls it";
  }
}

TEST_F(PageContract, EveryEventThePageHearsIsOneTheBackEndSends) {
  const std::set<std::string> sent(ipc::kPageEvents.begin(), ipc::kPageEvents.end());
  // The set drops repeats, so five entries with one repeated would give 4 against 5. It is an
  // ASSERT because the lookups below would hide the repeat.
  ASSERT_EQ(sent.size(), ipc::kPageEvents.size()) << "an event name is in kPageEvents twice";
  for (const auto& event : wire_.events)
    EXPECT_TRUE(sent.contains(event.name)) << "the page listens to \"" << event.name << "\", which nothing sends";
}

TEST_F(PageContract, EveryEventTheBackEndSendsIsHeardByThePageOrListedWithItsReason) {
  const auto heard = member_names(wire_.events);
  const auto listed = all_names(kEventsNoPageHears);
  // Walks the sent events themselves, so each one is judged by the two checks below; together they
  // demand that it is either heard or listed, but not both.
  for (std::string_view sent : ipc::kPageEvents) {
    // The sets hold std::string and use the default ordering, which cannot look up a
    // std::string_view directly, hence the copy.
    const std::string name(sent);
    EXPECT_TRUE(heard.contains(name) || listed.contains(name))
        << "the back end sends \"" << name << "\", but no page listens to it: listen to it, or list it in "
        << "kEventsNoPageHears with the reason";
    // Catches a stale reason: once a page listens to a listed event, the entry in
    // kEventsNoPageHears has to go.
    EXPECT_FALSE(heard.contains(name) && listed.contains(name))
        << "\"" << name << "\" is listed as not heard, but the page listens to it";
  }
}

}  // namespace
}  // namespace pelmora::commands
