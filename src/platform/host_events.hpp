#pragma once
// Events the host itself sends to a window's page.
namespace pelmora::platform {

// The window's inner size changed or it was maximised or restored: {width, height}
// in physical pixels, sent to that window.
inline constexpr const char* kWindowResizedEvent = "pelmora:window-resized";

// A download the page started has ended: {url, file_name, path, ok, error}, sent to
// that window. `url` is the address the page downloaded (its object URL);
// `path` and `file_name` name the file written, null when none was; `error` is
// null on success, else why it failed.
inline constexpr const char* kDownloadFinishedEvent = "pelmora:download-finished";

}  // namespace pelmora::platform
