// The page side of the bridge, run in JavaScriptCore without a window: the
// injected scripts with a stand-in for fetch, and the scripts that deliver events.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "platform/event_hub.hpp"
#include "platform/page_scripts.hpp"

namespace pelmora::platform {
namespace {

// fetch() records each request and answers from `answers` (by command), else 200 null.
constexpr const char* kPrelude = R"JS(
  var window = globalThis;
  var requests = [];
  var answers = {};
  var errors = [];
  var console = { error: (e) => errors.push(String(e)) };
  function fetch(url, init) {
    const command = decodeURIComponent(url.replace("pelmora-ipc://localhost/", "").replace(/\?.*$/, ""));
    requests.push({ url, method: init.method, body: init.body, command });
    const answer = answers[command] || { status: 200, text: "null" };
    return Promise.resolve({ ok: answer.status === 200, status: answer.status, text: () => Promise.resolve(answer.text) });
  }
)JS";

class Page {
 public:
  Page() : context_(jsc_context_new()) {
    run(kPrelude);
    run(bridge_script("main"));
  }
  ~Page() { g_object_unref(context_); }

  // Runs a script; promise jobs run before this returns.
  Json run(const std::string& script) {
    JSCValue* value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
    if (JSCException* e = jsc_context_get_exception(context_)) {
      std::string text = jsc_exception_get_message(e);
      jsc_context_clear_exception(context_);
      g_object_unref(value);
      throw std::runtime_error("script failed: " + text);
    }
    Json out;
    if (!jsc_value_is_undefined(value)) {
      char* text = jsc_value_to_json(value, 0);
      out = text ? Json::parse(text) : Json();
      g_free(text);
    }
    g_object_unref(value);
    return out;
  }

 private:
  JSCContext* context_;
};

TEST(BridgeScript, InvokeResolvesWithTheResultAndRejectsWithTheErrorText) {
  Page page;
  page.run(R"JS(
    answers["greet"] = { status: 200, text: JSON.stringify("你好，小明！欢迎使用Pelmora！") };
    answers["nope"] = { status: 400, text: JSON.stringify("Command nope not found") };
    var outcome = {};
    window.__PELMORA__.invoke("greet", { name: "小明", skip: undefined }).then((v) => outcome.greet = v);
    window.__PELMORA__.invoke("nope").then((v) => outcome.nope = "resolved", (e) => outcome.nope = e);
    window.__PELMORA__.invoke("plugin:window|minimize", new Uint8Array([1, 2]));
  )JS");
  EXPECT_EQ(page.run("outcome.greet"), "你好，小明！欢迎使用Pelmora！");
  EXPECT_EQ(page.run("outcome.nope"), "Command nope not found");

  Json requests = page.run("requests.map(r => [r.url, r.method, typeof r.body === 'string' ? r.body : 'bytes'])");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], Json::array({"pelmora-ipc://localhost/greet", "POST", R"({"name":"小明"})"}));
  // No arguments: an empty object.
  EXPECT_EQ(requests[1], Json::array({"pelmora-ipc://localhost/nope", "POST", "{}"}));
  EXPECT_EQ(requests[2],
            Json::array({"pelmora-ipc://localhost/plugin%3Awindow%7Cminimize?payload=bytes", "POST", "bytes"}));
  EXPECT_EQ(page.run("window.__PELMORA__.metadata.currentWindow.label"), "main");
}

TEST(BridgeScript, ListenSubscribesAndDeliveredEventsReachTheHandlerUntilUnlisten) {
  Page page;
  page.run(R"JS(
    answers["plugin:event|listen"] = { status: 200, text: "7" };
    var seen = [];
    var stop;
    window.__PELMORA__.listen("navigate", (e) => seen.push(e)).then((f) => stop = f);
  )JS");
  Json listen = page.run("JSON.parse(requests[0].body)");
  EXPECT_EQ(page.run("requests[0].command"), "plugin:event|listen");
  EXPECT_EQ(listen["event"], "navigate");
  EXPECT_EQ(listen["target"], Json({{"kind", "Any"}}));
  ASSERT_TRUE(listen["handler"].is_number_unsigned());
  const auto handler = listen["handler"].get<std::uint64_t>();

  // A payload with U+2028 and U+2029 and a closing script tag: the delivery script
  // carries them escaped and the handler gets them intact.
  const std::string tricky = "/tasks\u2028\u2029</script>\"\\";
  const std::string script = event_delivery_script("navigate", Json(tricky), {{handler, 7}});
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
  for (unsigned char c : script) EXPECT_LT(c, 0x80);
  page.run(script);
  Json seen = page.run("seen");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["event"], "navigate");
  EXPECT_EQ(seen[0]["id"], 7);
  EXPECT_EQ(seen[0]["payload"], tricky);

  // Ending the subscription drops the handler first, then tells the back end.
  page.run("stop()");
  EXPECT_EQ(page.run("requests[1].command"), "plugin:event|unlisten");
  EXPECT_EQ(page.run("JSON.parse(requests[1].body)"), Json({{"event", "navigate"}, {"eventId", 7}}));
  page.run(event_delivery_script("navigate", Json("/tasks"), {{handler, 7}}));
  EXPECT_EQ(page.run("seen.length"), 1);
}

TEST(BridgeScript, AFailedSubscriptionLeavesNoHandlerAndAThrowingHandlerStopsNoOther) {
  Page page;
  page.run(R"JS(
    answers["plugin:event|listen"] = { status: 400, text: JSON.stringify("not allowed") };
    var failure;
    window.__PELMORA__.listen("x", () => {}).catch((e) => failure = e);
  )JS");
  EXPECT_EQ(page.run("failure"), "not allowed");
  const auto handler = page.run("JSON.parse(requests[0].body).handler").get<std::uint64_t>();
  page.run(event_delivery_script("x", Json(1), {{handler, 1}}));  // nothing to call, no error

  page.run(R"JS(
    var calls = [];
    var bad = window.__PELMORA__.transformCallback(() => { throw new Error("boom"); });
    var good = window.__PELMORA__.transformCallback((e) => calls.push(e.payload));
  )JS");
  const auto bad = page.run("bad").get<std::uint64_t>();
  const auto good = page.run("good").get<std::uint64_t>();
  page.run(event_delivery_script("y", Json("p"), {{bad, 1}, {good, 2}}));
  EXPECT_EQ(page.run("calls"), Json::array({"p"}));
  EXPECT_EQ(page.run("errors.length"), 1);
}

// Presses on the title bar, in order, as the engine reports them: its count of
// presses at one place in the page (detail) and where on the screen they were.
TEST(DragRegionScript, OnlyASecondPressAtOneSpotOnTheScreenTogglesMaximisation) {
  Page page;
  page.run("var document = { presses: [], addEventListener(type, f) { if (type === 'mousedown') this.presses.push(f); } };");
  page.run(drag_region_script());
  page.run(R"JS(
    const element = (mark) => ({ getAttribute: (name) => (name === "data-pelmora-drag-region" ? mark : null) });
    var targets = { region: element(""), off: element("false"), plain: element(null) };
    var prevented = 0;
    function press(target, detail, x, y, button) {
      const before = requests.length;
      const e = { target: targets[target], button, detail, screenX: x, screenY: y, preventDefault: () => prevented++ };
      document.presses.forEach((f) => f(e));
      return requests.slice(before).map((r) => r.command.replace("plugin:window|", "")).join() || "nothing";
    }
  )JS");
  struct Press {
    const char* target;
    int detail, x, y, button;
    const char* asks;
  };
  const Press presses[] = {
      {"region", 1, 100, 10, 0, "start_dragging"},
      // The window moved with that press: the engine's second press is a first one.
      {"region", 2, 220, 90, 0, "start_dragging"},
      {"region", 3, 220, 90, 0, "internal_toggle_maximize"},
      {"region", 4, 220, 90, 0, "start_dragging"},
      {"region", 1, 220, 90, 0, "start_dragging"},
      {"region", 2, 223, 87, 0, "internal_toggle_maximize"},  // a hand's tremble is the same spot
      // Presses elsewhere between two on the region start the count over.
      {"region", 1, 50, 10, 0, "start_dragging"},
      {"off", 2, 50, 10, 0, "nothing"},
      {"region", 3, 50, 10, 0, "start_dragging"},
      {"plain", 1, 60, 10, 0, "nothing"},
      {"region", 2, 60, 10, 0, "start_dragging"},
      {"region", 3, 60, 10, 2, "nothing"},  // the right button
      {"region", 4, 60, 10, 0, "start_dragging"},
  };
  int on_region = 0;
  for (const Press& p : presses) {
    EXPECT_EQ(page.run("press('" + std::string(p.target) + "', " + std::to_string(p.detail) + ", " +
                       std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.button) + ")"),
              p.asks)
        << p.target << " detail " << p.detail << " at " << p.x << "," << p.y;
    if (std::string(p.asks) != "nothing") ++on_region;
  }
  // Only the presses it acts on lose their default (no text selection from the title bar).
  EXPECT_EQ(page.run("prevented"), on_region);
}

TEST(EventHub, HoldsEventsUntilTheFirstSubscriptionToTheirName) {
  EventHub hub;
  EXPECT_FALSE(hub.emit("navigate", Json("/a")));
  EXPECT_FALSE(hub.emit("navigate", Json("/b")));
  EXPECT_FALSE(hub.emit("other", Json(1)));
  EXPECT_EQ(hub.held_count("navigate"), 2u);

  auto first = hub.listen("navigate", 11);
  ASSERT_EQ(first.scripts.size(), 2u);
  EXPECT_NE(first.scripts[0].find(R"("/a",[[11,)"), std::string::npos) << first.scripts[0];
  EXPECT_NE(first.scripts[1].find(R"("/b",)"), std::string::npos);
  EXPECT_EQ(hub.held_count("navigate"), 0u);
  EXPECT_EQ(hub.held_count("other"), 1u);

  // Subscribed: delivered at once to every listener of the name.
  auto second = hub.listen("navigate", 12);
  EXPECT_TRUE(second.scripts.empty());
  EXPECT_NE(second.event_id, first.event_id);
  auto now = hub.emit("navigate", Json("/c"));
  ASSERT_TRUE(now);
  EXPECT_NE(now->find("[[11,"), std::string::npos);
  EXPECT_NE(now->find("[12,"), std::string::npos);

  // After the page stopped listening the name is known: nothing is held or sent.
  hub.unlisten(first.event_id);
  hub.unlisten(second.event_id);
  EXPECT_FALSE(hub.emit("navigate", Json("/d")));
  EXPECT_EQ(hub.held_count("navigate"), 0u);

  // A new document starts over: events wait again for its first subscription.
  hub.reset();
  EXPECT_FALSE(hub.emit("navigate", Json("/e")));
  EXPECT_EQ(hub.listen("navigate", 13).scripts.size(), 1u);
}

TEST(EventHub, HoldsABoundedNumberPerNameKeepingTheNewest) {
  EventHub hub;
  for (int i = 0; i < 100; ++i) (void)hub.emit("progress", Json(i));
  EXPECT_EQ(hub.held_count("progress"), EventHub::kHeldPerName);
  auto subscribed = hub.listen("progress", 1);
  ASSERT_EQ(subscribed.scripts.size(), EventHub::kHeldPerName);
  EXPECT_NE(subscribed.scripts.front().find("\"progress\",36,"), std::string::npos) << subscribed.scripts.front();
  EXPECT_NE(subscribed.scripts.back().find("\"progress\",99,"), std::string::npos);
}

}  // namespace
}  // namespace pelmora::platform
