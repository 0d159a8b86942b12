/*
 * Lets the page read and change the data-service settings, check and resolve links, probe the two
 * services and search for videos. The settings are the state these commands share:
 * update_mcp_config writes them, and the health checks and searches build a client from them for
 * each call. Failures of a lookup or search come back as the service's error text, while a failed
 * check is a plain false.
 */
#include "commands/mcp.hpp"

#include "core/dataservices/local_service.hpp"
#include "core/dataservices/mcp_client.hpp"
#include "core/dataservices/olvarn_service.hpp"
#include "core/dataservices/parse_video_link.hpp"
#include "core/links/zaliqo_link.hpp"
#include "ipc/records/link_records.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

// The client an operation works with: built from a copy of the current settings.
core::dataservices::McpClient current_client() {
  // Nothing is cached between commands, so changed settings reach the next command, while one
  // under way keeps the client it began with.
  return core::dataservices::McpClient::from_settings(core::dataservices::read_mcp_config());
}

Answer get_mcp_config(const Call&) { return ipc::to_json(core::dataservices::read_mcp_config()); }

Answer update_mcp_config(const Call& call) {
  // Every argument is read before anything changes.
  core::dataservices::McpSettingsUpdate update;
  // A missing argument leaves its field empty instead of failing the command; what an empty field
  // means is up to write_mcp_config.
  PELMORA_TRY(update.zq_mcp_url, call.args.optional<std::string>("zqMcpUrl"));
  PELMORA_TRY(update.olvarn_mcp_url, call.args.optional<std::string>("olvarnMcpUrl"));
  PELMORA_TRY(update.request_interval_ms, call.args.optional<std::uint64_t>("requestIntervalMs"));
  PELMORA_TRY(update.max_retries, call.args.optional<std::uint32_t>("maxRetries"));
  PELMORA_TRY(update.timeout_secs, call.args.optional<std::uint64_t>("timeoutSecs"));
  core::dataservices::write_mcp_config(update);
  return Json(nullptr);
}

Answer validate_zaliqo_link(const Call& call) {
  PELMORA_TRY(auto link, call.args.text("link"));
  // A bad link is the answer false, not an error; an error means the argument itself could not be
  // read.
  return Json(core::links::is_valid_zaliqo_link(link));
}

Answer parse_zaliqo_link(const Call& call) {
  PELMORA_TRY(auto link, call.args.text("link"));
  // The link is not checked with is_valid_zaliqo_link first, so a page that wants the cheap check
  // calls validate_zaliqo_link before this.
  auto video = core::dataservices::resolve_share_link(link);
  if (!video) return err(video.error().text());
  return ipc::to_json(*video);
}

// An unhealthy service is false, not an error, so the page must look at the value.
Answer check_zq_mcp_health(const Call&) { return Json(core::dataservices::local_service_healthy(current_client())); }

Answer check_olvarn_mcp_health(const Call&) {
  return Json(core::dataservices::olvarn_server_healthy(current_client()));
}

Answer search_zaliqo_videos(const Call& call) {
  PELMORA_TRY(auto keyword, call.args.text("keyword"));
  // Both numbers are required and are read before the client is built, so a bad argument ends the
  // command without a request.
  PELMORA_TRY(auto count, call.args.u32("count"));
  PELMORA_TRY(auto scroll_times, call.args.u32("scrollTimes"));
  auto found = core::dataservices::search_olvarn_videos(current_client(), keyword, count, scroll_times);
  if (!found) return err(found.error().text());
  return ipc::to_json(*found);
}

Answer get_user_videos(const Call& call) {
  PELMORA_TRY(auto user_id, call.args.text("userId"));
  auto videos = core::dataservices::olvarn_user_videos(current_client(), user_id);
  if (!videos) return err(videos.error().text());
  return ipc::to_json(*videos);
}

}  // namespace

// Settings and the link check are Sync; the commands that work through a data service are Network.
void register_mcp_commands(ipc::Dispatcher& d) {
  d.add("get_mcp_config", CommandKind::Sync, get_mcp_config);
  d.add("update_mcp_config", CommandKind::Sync, update_mcp_config);
  d.add("validate_zaliqo_link", CommandKind::Sync, validate_zaliqo_link);
  d.add("parse_zaliqo_link", CommandKind::Network, parse_zaliqo_link);
  d.add("check_zq_mcp_health", CommandKind::Network, check_zq_mcp_health);
  d.add("check_olvarn_mcp_health", CommandKind::Network, check_olvarn_mcp_health);
  d.add("search_zaliqo_videos", CommandKind::Network, search_zaliqo_videos);
  d.add("get_user_videos", CommandKind::Network, get_user_videos);
}

}  // namespace pelmora::commands
