/*
 * Tests parse_links_batch with a resolver, a progress callback and a clock supplied by the test,
 * so no link is looked up over the network and no time is spent waiting. The callbacks write down
 * what happened, and those records show the order of the work and where a cancel takes effect. The
 * cleaning of raw links is tested separately.
 */
#include "core/dataservices/batch_link_parser.hpp"

#include <gtest/gtest.h>

#include "data/task_queue.hpp"
#include "support/data_service_env.hpp"
#include "support/recording_event_sink.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::core::dataservices {
namespace {

OlvarnVideoData record(const std::string& title) {
  OlvarnVideoData v;
  v.video_url = "https://cdn.test/" + title + ".mp4";
  v.title = title;
  return v;
}

// The parser itself records no task and sends no page event: it reports each
// link to its caller, before the pause that follows the link.
TEST(BatchLinkParser, ReportsEachLinkThroughTheCallbackAndTouchesNothingElse) {
  // Shared by the clock, the resolver and the callback, so their relative order can be checked as
  // well as their number.
  std::vector<std::string> timeline;
  install_settings(testing::loopback_data_services());
  Clock clock;
  clock.sleep = [&](std::chrono::milliseconds ms) { timeline.push_back("wait " + std::to_string(ms.count())); };
  install_clock(clock);
  auto sink = std::make_shared<testing::RecordingEventSink>();
  ipc::set_event_sink(sink);

  McpSettings settings;
  settings.request_interval_ms = 7;
  settings.max_retries = 1;
  auto resolve = [&](const McpClient&, std::string_view link) -> Result<OlvarnVideoData, McpError> {
    timeline.push_back("resolve " + std::string(link));
    // One link fails in the middle, to show that the batch goes on to "c" and that the failure is
    // counted.
    if (link == "b") return err(McpError::invalid_link("b"));
    return record(std::string(link));
  };
  auto progress = [&](const BatchParseStep& step) {
    timeline.push_back("step " + std::to_string(step.current) + "/" + std::to_string(step.so_far.total) + " " +
                       step.link + " ok " + std::to_string(step.so_far.success) + " failed " +
                       std::to_string(step.so_far.failed));
  };
  CancelFlag cancel;
  auto result = parse_links_batch({"a", "b", "c"}, McpClient::from_settings(settings), progress, cancel, resolve);

  // The pause follows a failed link just as it follows a good one, but not the last: three links
  // give two waits. The counts in a step already include the link it reports.
  EXPECT_EQ(timeline,
            (std::vector<std::string>{"resolve a", "step 1/3 a ok 1 failed 0", "wait 7", "resolve b",
                                      "step 2/3 b ok 1 failed 1", "wait 7", "resolve c", "step 3/3 c ok 2 failed 1"}));
  ASSERT_EQ(result.results.size(), 3u);
  EXPECT_EQ(result.results[1].error, "链接无效: b");
  EXPECT_TRUE(sink->events().empty());
  EXPECT_EQ(data::task_queue().queue_stats().total, 0u);
  ipc::set_event_sink(nullptr);
}

// The callback cancels after "a", so "b" is not resolved. The total still says 3 while one result
// is present, so callers cannot take the total as the size of the results.
TEST(BatchLinkParser, ACancelStopsBeforeTheNextLink) {
  install_settings(testing::loopback_data_services());
  Clock clock;
  clock.sleep = [](std::chrono::milliseconds) {};
  install_clock(clock);
  CancelFlag cancel;
  std::vector<std::string> resolved;
  auto resolve = [&](const McpClient&, std::string_view link) -> Result<OlvarnVideoData, McpError> {
    resolved.emplace_back(link);
    return record(std::string(link));
  };
  auto result = parse_links_batch(
      {"a", "b", "c"}, McpClient(), [&](const BatchParseStep&) { cancel.cancel(); }, cancel, resolve);
  EXPECT_EQ(resolved, std::vector<std::string>{"a"});
  EXPECT_EQ(result.total, 3u);
  EXPECT_EQ(result.results.size(), 1u);
}

TEST(BatchLinkParser, CleaningTrimsUnicodeSpaceAndDropsEmptyLinks) {
  // The inputs include a no-break space (U+00A0) and ideographic spaces (U+3000) in UTF-8. The
  // literal is split before "b" because a hex escape would otherwise swallow that letter as
  // another digit. Repeated links are kept: "a" appears twice in the result.
  EXPECT_EQ(cleaned_links({" a\n", "\xc2\xa0",
                           "\xe3\x80\x80"
                           "b\xe3\x80\x80",
                           "", "a"}),
            (std::vector<std::string>{"a", "b", "a"}));
}

}  // namespace
}  // namespace pelmora::core::dataservices
