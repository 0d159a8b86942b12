#pragma once
namespace pelmora::platform {

// Sends the messages of GLib, GTK and WebKit through our log (same threshold,
// same file) instead of their default writer. Once per process.
void route_glib_logging();

}  // namespace pelmora::platform
