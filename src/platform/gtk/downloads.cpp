// Downloads the page starts (the log export's object URL) land in the user's
// download folder, else the home folder, never over an existing file; when one
// ends, the page that started it gets "pelmora:download-finished".
#include <filesystem>

#include "platform/download_names.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/download_folder.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/host_events.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::platform {
namespace {

struct Transfer {
  DesktopApp::Impl* app;
  WebKitWebView* view;
  std::string url;
  std::filesystem::path path;  // reserved; empty until then
  std::optional<std::string> error;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  auto reserved = reserve_download_path(download_folder(), suggested ? suggested : "");
  if (!reserved) {
    transfer->error = reserved.error();
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer->path = *reserved;
  GCharPtr uri(g_filename_to_uri(transfer->path.c_str(), nullptr, nullptr));
  // The empty file is ours: the engine may replace it with the download.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  if (!transfer->error) transfer->error = error ? error->message : "download failed";
}

void on_finished(WebKitDownload* download, gpointer data) {
  std::unique_ptr<Transfer> transfer(static_cast<Transfer*>(data));
  g_signal_handlers_disconnect_by_data(download, transfer.get());
  const bool ok = !transfer->error;
  if (!ok && !transfer->path.empty()) {
    // Nothing half-written stays: only our own empty reservation or the part the engine wrote.
    std::error_code ec;
    std::filesystem::remove(transfer->path, ec);
  }
  if (ok)
    log::info("download saved to {}", transfer->path.string());
  else
    log::warn("download of {} failed: {}", transfer->url, *transfer->error);
  WebWindow* window = transfer->app->window_by_view(transfer->view);
  if (!window) return;
  Json payload = {{"url", transfer->url},
                  {"ok", ok},
                  {"path", ok ? Json(transfer->path.string()) : Json()},
                  {"file_name", ok ? Json(transfer->path.filename().string()) : Json()},
                  {"error", ok ? Json() : Json(*transfer->error)}};
  transfer->app->emit_to(*window, kDownloadFinishedEvent, payload);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* app = static_cast<DesktopApp::Impl*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto* transfer = new Transfer{app, webkit_download_get_web_view(download), url ? url : "", {}, std::nullopt};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), transfer);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), transfer);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), transfer);
}

}  // namespace

void handle_downloads(DesktopApp::Impl& app) {
  g_signal_connect(app.context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace pelmora::platform
