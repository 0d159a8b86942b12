#include "ipc/dispatcher.hpp"

#include <gtest/gtest.h>

namespace pelmora::ipc {
namespace {

Answer call(const Dispatcher& d, const std::string& name, const char* json) {
  return d.call({.command = name, .args = Json::parse(json)}, nullptr);
}

TEST(Dispatcher, UnknownNamesAreRejectedAsSent) {
  Dispatcher d;
  d.add("greet", CommandKind::Sync, [](const Call&) -> Answer { return Json("hi"); });
  for (const char* name : {"Greet", "greet ", "plugin:greet", ""}) {
    auto a = call(d, name, "{}");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Command " + std::string(name) + " not found");
  }
}

TEST(Dispatcher, AsyncHandlerThatThrowsStillAnswers) {
  Dispatcher d;
  d.add("boom", CommandKind::Network, [](const Call&) -> Answer { throw std::runtime_error("went wrong"); });
  auto a = call(d, "boom", "{}");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "went wrong");
}

}  // namespace
}  // namespace pelmora::ipc
