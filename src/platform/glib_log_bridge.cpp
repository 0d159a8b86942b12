/*
 * Installs a GLib log writer that turns a structured record into one entry of the app's log, with
 * the level mapped and the domain put in front of the message.
 */
#include "platform/glib_log_bridge.hpp"

#include <glib.h>

#include <mutex>
#include <string>

#include "utils/log/logger.hpp"

namespace pelmora::platform {
namespace {

log::Level level_of(GLogLevelFlags flags) {
  // The flags are a bit set that can carry more than the level, so they are tested by mask, most
  // severe first.
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return log::Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return log::Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return log::Level::Info;
  return log::Level::Debug;
}

GLogWriterOutput write_to_log(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  log::Level level = level_of(flags);
  if (!log::enabled(level)) return G_LOG_WRITER_HANDLED;
  std::string domain;
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    const GLogField& field = fields[i];
    if (!field.value) continue;
    // A negative length marks a NUL-terminated string; otherwise the length decides, as the bytes
    // need not end in NUL.
    std::string value =
        field.length < 0 ? std::string(static_cast<const char*>(field.value))
                         : std::string(static_cast<const char*>(field.value), static_cast<std::size_t>(field.length));
    if (std::string_view(field.key) == "MESSAGE")
      message = std::move(value);
    else if (std::string_view(field.key) == "GLIB_DOMAIN")
      domain = std::move(value);
  }
  log::write(level, domain.empty() ? message : domain + ": " + message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_logging() {
  // GLib accepts a writer only once per process, so repeated calls must not reach it.
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(write_to_log, nullptr, nullptr); });
}

}  // namespace pelmora::platform
