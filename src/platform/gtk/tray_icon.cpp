#include "platform/gtk/tray_icon.hpp"

#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace pelmora::platform {
namespace {

struct MenuItemData {
  DesktopApp::Impl* app;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemData*>(data);
  item->app->menu_event(item->id);
}

// The indicator takes its image from a file: the icon is written once as PNG to
// the user's runtime folder. Empty when that fails; the tray then has no image.
std::string write_icon_file(const WindowIcon& icon, const std::string& name, std::string& folder) {
  folder = (std::filesystem::path(g_get_user_runtime_dir()) / ("pelmora-" + std::to_string(::getuid()))).string();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return {};
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                        icon.height, icon.width * 4, nullptr, nullptr));
  if (!pixbuf) return {};
  const std::string final_path = folder + "/" + name + ".png";
  const std::string temp_path = final_path + ".tmp" + std::to_string(::getpid());
  const gboolean saved = gdk_pixbuf_save(pixbuf.get(), temp_path.c_str(), "png", nullptr, nullptr);
  if (!saved || std::rename(temp_path.c_str(), final_path.c_str()) != 0) {
    std::remove(temp_path.c_str());
    return {};
  }
  return name;
}

void add_icon_search_path(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** listed = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &listed, &count);
  const GStrvPtr paths(listed);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = folder == paths.get()[i];
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// Where the indicator exports its item: below its fixed folder, named by its id
// with every character but ASCII letters and digits made '_'.
std::string indicator_item_path(const std::string& indicator_id) {
  std::string name = indicator_id;
  for (char& c : name)
    if (!g_ascii_isalnum(c)) c = '_';
  return "/org/ayatana/NotificationItem/" + name;
}

}  // namespace

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(DesktopApp::Impl& app, const TrayOptions& options) {
  // The indicator lives on the session bus; without one there is no tray.
  GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  if (!bus) return err(error_text(error, "no D-Bus session bus"));

  WidgetPtr menu(gtk_menu_new());
  for (const auto& entry : options.menu) {
    GtkWidget* item =
        entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.separator) {
      auto* data = new MenuItemData{&app, entry.id};  // lives as long as the menu: the whole run
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), data);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), item);
  }
  gtk_widget_show_all(menu.get());

  std::string icon_name;
  std::string icon_folder;
  if (options.icon) icon_name = write_icon_file(*options.icon, "pelmora-tray-" + options.id, icon_folder);

  const std::string indicator_id = "pelmora-" + options.id;
  AppIndicator* indicator =
      app_indicator_new(indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return err(std::string("cannot create the tray indicator"));
  if (!icon_name.empty()) {
    // Without a tray host the indicator falls back to a status icon and looks for its
    // theme path in the default icon theme's search path, reading past that list's
    // end unless it finds the path there: so it is put there first.
    add_icon_search_path(icon_folder);
    app_indicator_set_icon_theme_path(indicator, icon_folder.c_str());
    app_indicator_set_icon_full(indicator, icon_name.c_str(), options.tooltip.c_str());
  }
  app_indicator_set_title(indicator, options.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu.get()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  std::unique_ptr<TrayIcon> tray(new TrayIcon());
  tray->id_ = options.id;
  tray->indicator_.reset(G_OBJECT(indicator));
  tray->menu_ = menu.release();  // the indicator's now
  tray->registration_ = std::make_unique<TrayRegistration>(bus.get(), indicator_item_path(indicator_id));
  return tray;
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::set_tooltip(const std::string& text) {
  app_indicator_set_title(APP_INDICATOR(indicator_.get()), text.c_str());
}

}  // namespace pelmora::platform
