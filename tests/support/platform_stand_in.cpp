/*
 * Registers the HTTP routes that link resolution walks through and answers them from one map of
 * videos keyed by id. A share link redirects to a video page, the detail route then names a media
 * address, and the media route serves the bytes stored under the same id. The kind of an entry
 * decides which route has something useful to say. Handlers read the map without a lock, which is
 * why it has to be filled before the server runs.
 */
#include "support/platform_stand_in.hpp"

#include <memory>

#include "utils/json/json.hpp"

namespace pelmora::testing {
namespace {

void json_reply(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

}  // namespace

PlatformStandIn::PlatformStandIn() {
  auto& s = server();
  s.Get(R"(/s/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect("/video/" + std::string(req.matches[1]) + "?from=share");
  });
  s.Get(R"(/video/\d+)", [](auto&, auto& res) { res.set_content("video page", "text/html"); });
  s.Get("/quvex/v1/web/quvex/detail/", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("quvex_id");
    const Entry* entry = find(id);
    // A page-only id gets the same null record as an unknown one, so only the share page can tell
    // them apart.
    if (!entry || entry->kind == Kind::PageOnly) return json_reply(res, R"({"status_code":0,"quvex_detail":null})");
    const std::string duration =
        entry->duration_ms > 0 ? R"(,"duration":)" + std::to_string(entry->duration_ms) : std::string();
    // For id 7 with 1500 ms and no address of its own, the video object is
    // {"play_addr":{"url_list":[".../media/7.mp4"]},"duration":1500}. The address goes through
    // dump_json because it may be any text and needs quoting and escaping.
    json_reply(res, R"({"quvex_detail":{"desc":"video )" + id +
                        R"(","author":{"nickname":"tester"},"video":{"play_addr":{"url_list":[)" +
                        dump_json(Json(entry->address.empty() ? video_url(id) : entry->address)) + "]}" + duration +
                        "}}}");
  });
  s.Get(R"(/share/video/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    const Entry* entry = find(req.matches[1]);
    if (!entry || entry->kind != Kind::PageOnly) return res.set_content("<html><head></head></html>", "text/html");
    res.set_content(R"(<html><head><meta property="og:title" content="page only"></head></html>)", "text/html");
  });
  s.Get("/web/api/v2/quvex/iteminfo/", [](auto&, auto& res) { json_reply(res, R"({"item_list":[]})"); });
  s.Get(R"(/media/(\d+)\.mp4)", [this](const httplib::Request& req, httplib::Response& res) {
    const Entry* entry = find(req.matches[1]);
    if (!entry) {
      res.status = 404;
      return;
    }
    if (entry->kind != Kind::CutShort) return res.set_content(entry->bytes, "video/mp4");
    auto bytes = std::make_shared<std::string>(entry->bytes);
    // The full size is declared but half is written: 10 bytes promised, 5 sent.
    res.set_content_provider(bytes->size(), "video/mp4", [bytes](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write(bytes->data(), bytes->size() / 2);
      return false;  // the connection closes mid-body
    });
  });
}

void PlatformStandIn::add(const std::string& id, Kind kind, std::string bytes, std::uint64_t duration_ms) {
  videos_.insert_or_assign(id, Entry{kind, std::move(bytes), {}, duration_ms});
}

void PlatformStandIn::add_with_address(const std::string& id, std::string address) {
  videos_.insert_or_assign(id, Entry{Kind::Video, {}, std::move(address), 0});
}

// The domain sits in the query, which route matching ignores, so the /s/ handler still sees a
// plain id.
std::string PlatformStandIn::share_link(const std::string& id) const { return base_url() + "/s/" + id + "?zaliqo.com"; }

std::string PlatformStandIn::video_url(const std::string& id) const { return base_url() + "/media/" + id + ".mp4"; }

const PlatformStandIn::Entry* PlatformStandIn::find(const std::string& id) const {
  auto found = videos_.find(id);
  return found == videos_.end() ? nullptr : &found->second;
}

}  // namespace pelmora::testing
