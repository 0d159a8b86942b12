#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator). Such an item
// has no click event and no tooltip: its menu serves for the click and the
// tooltip text becomes the item's title.
#include <memory>
#include <string>

#include "platform/gtk/app_state.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/tray_registration.hpp"

namespace pelmora::platform {

class TrayIcon {
 public:
  static Result<std::unique_ptr<TrayIcon>> create(DesktopApp::Impl& app, const TrayOptions& options);
  ~TrayIcon();
  const std::string& id() const { return id_; }
  void set_tooltip(const std::string& text);

 private:
  TrayIcon() = default;
  std::string id_;
  GObjectPtr<GObject> indicator_;  // an AppIndicator
  GtkWidget* menu_ = nullptr;
  std::unique_ptr<TrayRegistration> registration_;
};

}  // namespace pelmora::platform
