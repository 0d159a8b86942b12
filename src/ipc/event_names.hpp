#pragma once
// The names of the events the back end sends to the page, in one place: every
// emitter names its event from here, and the page's contract test compares
// kPageEvents with the events the page listens to.
#include <array>
#include <string_view>

#include "platform/host_events.hpp"

namespace pelmora::ipc {

// A long job's queue task moved, ended or failed.
inline constexpr const char* kTaskProgressEvent = "task-progress";
inline constexpr const char* kTaskCompletedEvent = "task-completed";
inline constexpr const char* kTaskFailedEvent = "task-failed";
// Batch link parsing: each finished link, then the whole answer once more.
inline constexpr const char* kParseProgressEvent = "mcp:parse-progress";
inline constexpr const char* kParseCompleteEvent = "mcp:parse-complete";
// A local video's way to its text.
inline constexpr const char* kVideoProcessProgressEvent = "video-process-progress";
inline constexpr const char* kVideoDownloadProgressEvent = "video-download-progress";
// The files of the speech model and of the embedding model.
inline constexpr const char* kModelDownloadProgressEvent = "model-download-progress";
inline constexpr const char* kEmbeddingModelProgressEvent = "embedding-model-progress";
// The tray's menu asks for a page by its path.
inline constexpr const char* kNavigateEvent = "navigate";
inline constexpr const char* kNotificationEvent = "notification";
// A local service did not start at start-up: something else holds its port.
inline constexpr const char* kServicePortTakenEvent = "pelmora:service-port-taken";

// Every event the back end sends to a page: the commands' and the host's own.
inline constexpr std::array<std::string_view, 14> kPageEvents = {
    kTaskProgressEvent,
    kTaskCompletedEvent,
    kTaskFailedEvent,
    kParseProgressEvent,
    kParseCompleteEvent,
    kVideoProcessProgressEvent,
    kVideoDownloadProgressEvent,
    kModelDownloadProgressEvent,
    kEmbeddingModelProgressEvent,
    kNavigateEvent,
    kNotificationEvent,
    kServicePortTakenEvent,
    platform::kWindowResizedEvent,
    platform::kDownloadFinishedEvent,
};

}  // namespace pelmora::ipc
