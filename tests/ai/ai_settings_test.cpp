/*
 * Changes the AI settings through the commands and through the functions that apply a whole
 * record, then checks which old values survive. The settings belong to the process and the fixture
 * does not reset them, so a test sees what earlier tests in the same process left behind. The
 * connection tests first store a loopback server's address with update() and then run
 * check_lm_studio, which works from the stored address. HeldModelServer withholds its answer to
 * show what that check waits for and how long.
 */
#include "ai/ai_settings.hpp"

#include <gtest/gtest.h>

#include <future>

#include "ai/provider_settings.hpp"
#include "support/call_command.hpp"
#include "support/loopback_server.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::ai {
namespace {

using pelmora::testing::call_command;
using pelmora::testing::LoopbackServer;

class AiSettingsCommands : public ::testing::Test {
 protected:
  // A failed command is recorded as a test failure and gives an empty string, so the caller goes
  // on to its own comparison instead of reading a missing value.
  std::string ok_text(const std::string& name, const std::string& json = "{}") {
    auto answer = call_command(name, json);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
    return answer.ok() ? answer->dump() : "";
  }
  // The settings text is pasted in unquoted, so a caller can pass the object form or the array
  // form.
  void update(const std::string& settings) {
    EXPECT_EQ(ok_text("update_ai_settings", R"({"settings":)" + settings + "}"), "null");
  }
};

// Expects the defaults, so this needs a process in which no settings have been stored yet.
TEST_F(AiSettingsCommands, StartWithTheLocalServerAndNoKeys) {
  EXPECT_EQ(ok_text("get_ai_settings"),
            R"({"provider":"lmstudio","kesmia_api_key":null,"openai_api_key":null,"deepseek_api_key":null,)"
            R"("lm_studio_url":"http://localhost:1234"})");
}

TEST_F(AiSettingsCommands, UpdatesReplaceOnlyPresentNonEmptyValues) {
  update(R"({"provider":"openai","kesmia_api_key":"k1","openai_api_key":"o1","lm_studio_url":"http://127.0.0.1:9"})");
  // Null keeps k1, the empty string keeps o1 and the old address, and d1 is new. A key can
  // therefore be replaced through this command but not cleared.
  update(
      R"({"provider":"deepseek","kesmia_api_key":null,"openai_api_key":"","deepseek_api_key":"d1","lm_studio_url":""})");
  EXPECT_EQ(ok_text("get_ai_settings"),
            R"({"provider":"deepseek","kesmia_api_key":"k1","openai_api_key":"o1","deepseek_api_key":"d1",)"
            R"("lm_studio_url":"http://127.0.0.1:9"})");
  // Array form, and provider ids outside the list (case matters) select the local server.
  update(R"(["OpenAI", null, null, null, "not a url"])");
  // The copy shows that the address is stored without being checked as a URL, and that o1 outlived
  // a third update.
  auto copy = ai_settings_copy();
  EXPECT_EQ(copy.provider, AiProvider::LmStudio);
  EXPECT_EQ(copy.lm_studio_url, "not a url");
  EXPECT_EQ(copy.openai_api_key.value_or("?"), "o1");
}

// The refused object names a valid provider. If fields were applied before the whole record had
// been read, the last check would find OpenAi.
TEST_F(AiSettingsCommands, SettingsWithoutAddressAreRefusedAndChangeNothing) {
  auto answer = call_command("update_ai_settings", R"({"settings":{"provider":"openai"}})");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "invalid args `settings` for command `update_ai_settings`: missing field `lm_studio_url`");
  auto short_array = call_command("update_ai_settings", R"({"settings":["openai"]})");
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error(),
            "invalid args `settings` for command `update_ai_settings`: invalid length 1, expected struct AiSettings "
            "with 5 elements");
  EXPECT_EQ(ai_settings_copy().provider, AiProvider::LmStudio);
}

// The counterpart of the update command: here a null or empty key removes the stored one, while an
// empty address still leaves the old one in place.
TEST(AiSettingsRules, SavedSettingsDropClearedKeysButKeepTheAddressWhenEmpty) {
  // Fills every field first, so that a key missing afterwards must have been cleared.
  apply_ai_settings(AiSettings{"kesmia", "k1", "o1", "d1", "http://127.0.0.1:7"});
  apply_saved_ai_settings(AiSettings{"openai", std::nullopt, "o2", "", ""});
  auto copy = ai_settings_copy();
  EXPECT_EQ(copy.provider, AiProvider::OpenAi);
  EXPECT_FALSE(copy.kesmia_api_key.has_value());
  EXPECT_EQ(copy.openai_api_key.value_or("?"), "o2");
  EXPECT_FALSE(copy.deepseek_api_key.has_value());
  EXPECT_EQ(copy.lm_studio_url, "http://127.0.0.1:7");
}

TEST_F(AiSettingsCommands, LocalServerCheckFollowsTheModelListStatus) {
  LoopbackServer up;
  up.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":[]})", "application/json");
  });
  up.start();
  LoopbackServer missing;  // answers 404 to everything
  missing.start();

  // The path is appended to the address as it stands, so a trailing slash asks for a path this
  // server has no handler for and gets 404. A closed port and a scheme other than HTTP also answer
  // false, not an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {up.base_url(), "true"},       {up.base_url() + "/", "false"},  // "//v1/models" is not the model list
      {missing.base_url(), "false"}, {"http://127.0.0.1:" + std::to_string(pelmora::testing::closed_port()), "false"},
      {"file:///etc", "false"},
  };
  for (const auto& [address, expected] : cases) {
    // Building the array through Json quotes and escapes the address.
    update(Json::array({"lmstudio", nullptr, nullptr, nullptr, address}).dump());
    EXPECT_EQ(ok_text("check_lm_studio"), expected) << address;
  }
}

// A model server that holds /v1/models until the test ends; the check gets 100 ms,
// or more under ThreadSanitizer, which slows the first request past that.
#ifdef __SANITIZE_THREAD__
constexpr std::chrono::milliseconds kHeldCheckLimit{2000};
#else
constexpr std::chrono::milliseconds kHeldCheckLimit{100};
#endif

// The members are destroyed in reverse order, so the server goes before the future and the promise
// its handlers wait on.
class HeldModelServer : public AiSettingsCommands {
 protected:
  void SetUp() override {
    ProviderSettings providers;
    providers.lm_studio_check_timeout = kHeldCheckLimit;
    install_settings(providers);
  }
  // Runs before the members are destroyed. Without it a handler still waiting would hold its
  // server thread while the server shuts down.
  void TearDown() override { release_.set_value(); }
  // Sends the status line and the first bytes of the list at once when `status_first`.
  void serve(bool status_first) {
    // Each handler keeps its own copy of the shared future, so it does not depend on the fixture's
    // member and several requests can wait on the same release.
    auto released = released_;
    server_.server().Get("/v1/models", [released, status_first](const httplib::Request&, httplib::Response& res) {
      if (!status_first) {
        released.wait();
        res.set_content("{}", "application/json");
        return;
      }
      // The status and headers go out once the handler returns, while the provider runs afterwards
      // for the body. That is what separates an early status from a late list.
      res.set_chunked_content_provider("application/json", [released](size_t, httplib::DataSink& sink) {
        sink.write("{\"data\":[", 9);
        released.wait();
        sink.done();
        return true;
      });
    });
    server_.start();
    update(Json::array({"lmstudio", nullptr, nullptr, nullptr, server_.base_url()}).dump());
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  LoopbackServer server_;
};

TEST_F(HeldModelServer, NoStatusWithinTheTimeLimitCountsAsDown) {
  serve(false);
  EXPECT_EQ(ok_text("check_lm_studio"), "false");
}

// The list stays unfinished until TearDown, so a check that read the whole body would run into its
// limit and answer false.
TEST_F(HeldModelServer, TheStatusAloneDecidesWithoutWaitingForTheList) {
  serve(true);
  EXPECT_EQ(ok_text("check_lm_studio"), "true");
}

}  // namespace
}  // namespace pelmora::ai
