/*
 * Checks the dispatcher's answers when no handler matches and when a handler throws. Small
 * handlers are registered on a fresh dispatcher and called by name, and the error text is compared
 * exactly.
 */
#include "ipc/dispatcher.hpp"

#include <gtest/gtest.h>

#include "support/log_tail.hpp"

namespace pelmora::ipc {
namespace {

Answer call(const Dispatcher& d, const std::string& name, const char* json) {
  return d.call({.command = name, .args = Json::parse(json)}, nullptr);
}

TEST(Dispatcher, UnknownNamesAreRejectedAsSent) {
  // Names must match exactly: case, a trailing space, a prefix or an empty name each lead to "not
  // found", with the name repeated unchanged.
  Dispatcher d;
  d.add("greet", CommandKind::Sync, [](const Call&) -> Answer { return Json("hi"); });
  for (const char* name : {"Greet", "greet ", "plugin:greet", ""}) {
    auto a = call(d, name, "{}");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Command " + std::string(name) + " not found");
  }
}

// The page gets the exception's text; the log also names the command.
TEST(Dispatcher, HandlerThatThrowsStillAnswersAndIsLogged) {
  testing::LogTail log;
  Dispatcher d;
  d.add("boom", CommandKind::Network, [](const Call&) -> Answer { throw std::runtime_error("went wrong"); });
  // An int is not a std::exception and has no message to pass on, so the answer falls back to
  // "unknown error".
  d.add("odd_throw", CommandKind::Sync, [](const Call&) -> Answer { throw 7; });
  struct Case {
    const char* command;
    const char* text;
  };
  for (const Case& c : {Case{"boom", "went wrong"}, Case{"odd_throw", "unknown error"}}) {
    SCOPED_TRACE(c.command);
    auto a = call(d, c.command, "{}");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.text);
    EXPECT_NE(log.text().find("Command " + std::string(c.command) + " threw an exception: " + c.text),
              std::string::npos)
        << log.text();
  }
}

}  // namespace
}  // namespace pelmora::ipc
