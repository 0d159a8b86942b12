/*
 * Feeds hand-built requests to read_ipc_request and checks which are refused and what message the
 * accepted ones become, then checks the status and JSON body that encode_ipc_reply makes of a
 * value or an error. The call helper defaults to an acceptable request, so a case spells out just
 * the part it is about.
 */
#include "platform/ipc_protocol.hpp"

#include <gtest/gtest.h>

#include "platform/app_origin.hpp"

namespace pelmora::platform {
namespace {

IpcHttpRequest call(std::string uri, std::optional<std::string> origin = std::string(kAppOrigin),
                    std::string body = "{}", std::string page = "pelmora://localhost/index.html",
                    std::string method = "POST", std::string window = "main") {
  // Initialised by position, in a different order from the parameters. Four of the fields are
  // plain strings, so swapping two would still compile and quietly test something else.
  return IpcHttpRequest{std::move(uri),  std::move(method), std::move(origin),
                        std::move(page), std::move(window), std::move(body)};
}

TEST(IpcProtocol, RefusesCallsThatDoNotComeFromTheAppsOwnPage) {
  struct Case {
    const char* what;
    IpcHttpRequest request;
  };
  const std::string app(kAppOrigin);
  // Each row spoils one part of an otherwise acceptable request, so a refusal points at that part.
  // std::nullopt means no Origin header at all, while "null" is a header holding that text. The
  // app origin is passed explicitly where a later argument has to be reached.
  const Case cases[] = {
      {"no origin header", call("pelmora-ipc://localhost/greet", std::nullopt)},
      {"another origin", call("pelmora-ipc://localhost/greet", "https://evil.example")},
      {"opaque origin", call("pelmora-ipc://localhost/greet", "null")},
      {"look-alike origin", call("pelmora-ipc://localhost/greet", "pelmora://localhost.evil")},
      {"window navigated away", call("pelmora-ipc://localhost/greet", app, "{}", "https://evil.example/page")},
      {"window on a look-alike host", call("pelmora-ipc://localhost/greet", app, "{}", "pelmora://localhostx/")},
      {"not a POST", call("pelmora-ipc://localhost/greet", app, "{}", "pelmora://localhost/", "GET")},
      {"no command", call("pelmora-ipc://localhost/")},
      {"arguments not JSON", call("pelmora-ipc://localhost/greet", app, "{name:")},
      {"no window of ours", call("pelmora-ipc://localhost/greet", app, "{}", "pelmora://localhost/", "POST", "")},
  };
  for (const auto& c : cases) {
    auto message = read_ipc_request(c.request);
    ASSERT_FALSE(message.ok()) << c.what;
    // rfind with position 0 can match only at the start, so this is a prefix test: the reason
    // after it may vary.
    EXPECT_EQ(message.error().rfind("IPC call refused", 0), 0u) << c.what << ": " << message.error();
  }
}

TEST(IpcProtocol, ReadsTheCommandAndItsArguments) {
  const std::string app(kAppOrigin);
  auto message = read_ipc_request(call("pelmora-ipc://localhost/greet", app, R"({"name":"小明","x":1})"));
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message->command, "greet");
  EXPECT_EQ(message->args["name"], "小明");
  EXPECT_EQ(message->window_label, "main");
  EXPECT_FALSE(message->bytes);

  // Plug-in names arrive percent-encoded; the name is otherwise taken as sent.
  auto plugin = read_ipc_request(
      call("pelmora-ipc://localhost/plugin%3Aevent%7Clisten", app, "{}", "pelmora://localhost/any/route?x=1#y"));
  ASSERT_TRUE(plugin.ok()) << plugin.error();
  EXPECT_EQ(plugin->command, "plugin:event|listen");
  // The decoded trailing space and the capital G both survive, so names are neither trimmed nor
  // case-folded.
  auto spaced = read_ipc_request(call("pelmora-ipc://localhost/Greet%20"));
  ASSERT_TRUE(spaced.ok());
  EXPECT_EQ(spaced->command, "Greet ");

  // An empty body is an empty argument object; a byte payload is kept as bytes.
  auto empty = read_ipc_request(call("pelmora-ipc://localhost/greet", app, ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->args, Json::object());
  // The explicit length 3 keeps the zero byte, where a plain C string would stop after one
  // character. The bytes are not valid JSON either, so acceptance shows they were not parsed as
  // arguments.
  auto bytes = read_ipc_request(call("pelmora-ipc://localhost/greet?payload=bytes", app, std::string("\x01\x00{", 3)));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(bytes->bytes, std::string("\x01\x00{", 3));
  EXPECT_EQ(bytes->args, Json::object());
  EXPECT_EQ(bytes->command, "greet");
}

TEST(IpcProtocol, RepliesResolveWith200AndRejectWith400) {
  auto ok = encode_ipc_reply(Json("你好"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "\"你好\"");
  auto rejected = encode_ipc_reply(err(calls::command_not_found_text("x")));
  EXPECT_EQ(rejected.status, 400);
  EXPECT_EQ(rejected.body, "\"Command x not found\"");
  // A default Json is null and is sent as the text null, not as an empty body.
  EXPECT_EQ(encode_ipc_reply(Json()).body, "null");
}

}  // namespace
}  // namespace pelmora::platform
