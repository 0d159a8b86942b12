#pragma once
// Inside the desktop layer only: what a driver of the app is told. A test
// executable passes one to AppBuilder::driver and drives the real windows through
// it; the shipped app passes none, so every call below is skipped there.
// All calls come on the main thread.
#include <functional>

#include "platform/gtk/app_state.hpp"

namespace pelmora::platform {

class AppDriver {
 public:
  virtual ~AppDriver() = default;
  // The windows are open and the set-up hook has run; the event loop starts next.
  virtual void start(DesktopApp::Impl& app) = 0;
  // A window's page finished loading for the first time (possibly before start).
  virtual void page_loaded(WebWindow& window) = 0;
  // A page opened a dialog, shown in `widget`: `answer` answers it as its user
  // would, until dialog_closed reports the same widget.
  virtual void dialog_opened(GtkWidget* widget, Json description, std::function<void(const Json&)> answer) = 0;
  virtual void dialog_closed(GtkWidget* widget) = 0;
};

}  // namespace pelmora::platform
