#pragma once
// Owners for what GLib, GTK and WebKit hand us to give back: each alias frees its
// value the one right way when it goes, on every path out. Hand a value on with
// release() where the callee takes it ("transfer full").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace pelmora::platform {

// Calls `Free` on a value that is there.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* value) const {
    if (value) Free(value);
  }
};

// Any GObject: a reference we hold.
template <typename T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, FreeWith<g_variant_unref>>;
using GUriPtr = std::unique_ptr<GUri, FreeWith<g_uri_unref>>;
using GIOChannelPtr = std::unique_ptr<GIOChannel, FreeWith<g_io_channel_unref>>;
// A string GLib made for us (g_free).
using GCharPtr = std::unique_ptr<char, FreeWith<g_free>>;
// A NULL-ended array of such strings (g_strfreev).
using GStrvPtr = std::unique_ptr<gchar*, FreeWith<g_strfreev>>;
// A list whose items belong to someone else: only the links go.
using GListPtr = std::unique_ptr<GList, FreeWith<g_list_free>>;

// A list of strings that are ours too, as the file chooser answers them.
struct FreeStringList {
  void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using GStringListPtr = std::unique_ptr<GSList, FreeStringList>;

using UserScriptPtr = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
// A window of ours (a dialog, a menu not yet handed on): destroyed, which also
// drops GTK's own reference to a toplevel.
using WidgetPtr = std::unique_ptr<GtkWidget, FreeWith<gtk_widget_destroy>>;

// For the GError** out-parameter of a call: `call(..., out(error))`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~ErrorOut() { owner_.reset(raw_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};
inline ErrorOut out(GErrorPtr& owner) { return ErrorOut(owner); }

// The error's text, or `fallback` when the call left none.
inline std::string error_text(const GErrorPtr& error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

}  // namespace pelmora::platform
