#include "ipc/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

namespace pelmora::ipc {
namespace {

Answer call(const Dispatcher& d, const std::string& name, Payload payload) {
  std::promise<Answer> done;
  auto f = done.get_future();
  Invocation inv{name, std::move(payload), [&done](Answer a) { done.set_value(std::move(a)); }, nullptr};
  d.invoke_or_reject(std::move(inv));
  return f.get();
}

Payload object(const char* json) { return Payload{Json::parse(json), false, {}}; }

TEST(Dispatcher, UnknownNamesAreRejectedAsSent) {
  Dispatcher d;
  d.add("greet", CommandKind::Sync, [](const Call&) -> Answer { return Json("hi"); });
  for (const char* name : {"Greet", "greet ", "plugin:greet", ""}) {
    auto a = call(d, name, object("{}"));
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Command " + std::string(name) + " not found");
  }
}

TEST(Dispatcher, AsyncHandlerThatThrowsStillAnswers) {
  Dispatcher d;
  d.add("boom", CommandKind::Network, [](const Call&) -> Answer { throw std::runtime_error("went wrong"); });
  auto a = call(d, "boom", object("{}"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "went wrong");
}

}  // namespace
}  // namespace pelmora::ipc
