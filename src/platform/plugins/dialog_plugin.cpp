// Dialogs for the page: file and folder choosers and questions. A cancelled
// chooser answers null, a refused question false; an open chooser with `multiple`
// always answers a list. A save chooser asks before it names an existing file.
// A test executable's driver is told of every dialog and can answer it as the
// user would.
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "platform/file_patterns.hpp"
#include "platform/gtk/app_driver.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/download_folder.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/plugins.hpp"

namespace pelmora::platform {
namespace {

const Json& member(const Json& object, const char* key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string text(const Json& object, const char* key, std::string fallback = {}) {
  const Json& value = member(object, key);
  return value.is_string() ? value.get<std::string>() : fallback;
}

bool flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_boolean() && value.get<bool>();
}

// GTK's own button texts, in the desktop's language.
std::string gtk_text(const char* msgid) { return g_dgettext("gtk30", msgid); }

GtkWindow* parent_of(DesktopApp::Impl& app, const std::string& label) {
  WebWindow* window = app.window_by_label(label);
  return window && window->window ? GTK_WINDOW(window->window) : nullptr;
}

// ---- questions ----

// ask: the page's yes and no labels; confirm: OK and cancel; message: OK only.
void question(DesktopApp::Impl& app, const std::string& command, calls::CommandCall call) {
  const Json& args = call.args;
  Question q{command, text(args, "kind", "info"), text(args, "title"), text(args, "message"), {}, {}};
  if (command == "ask") {
    q.no_label = text(args, "noButtonLabel", "No");
    q.yes_label = text(args, "yesButtonLabel", "Yes");
  } else if (command == "confirm") {
    q.no_label = text(args, "cancelButtonLabel", "Cancel");
    q.yes_label = text(args, "okButtonLabel", "Ok");
  } else {
    q.yes_label = text(args, "okButtonLabel", "Ok");
  }
  ask_question(app, parent_of(app, call.window_label), q,
               [respond = std::move(call.respond)](bool yes) { respond(Json(yes)); });
}

// ---- choosers ----

struct ChooserCall {
  DesktopApp::Impl* app;
  WidgetPtr dialog;
  bool save;
  bool multiple;
  calls::Respond respond;
  bool confirming = false;  // the overwrite question is open
};

void finish_chooser(ChooserCall* call, Json answer) {
  std::unique_ptr<ChooserCall> finished(call);  // the dialog goes with it
  dialog_closed(*finished->app, finished->dialog.get());
  finished->respond(std::move(answer));
}

void accept_paths(ChooserCall* call, std::vector<std::string> paths) {
  if (paths.empty()) return finish_chooser(call, nullptr);
  std::error_code ec;
  if (call->save && std::filesystem::exists(paths.front(), ec)) {
    // The chooser stays open under the question; "no" returns to it.
    call->confirming = true;
    const std::string name = std::filesystem::path(paths.front()).filename().string();
    const GCharPtr message(g_strdup_printf(
        gtk_text("A file named “%s” already exists.  Do you want to replace it?").c_str(), name.c_str()));
    Question q{"overwrite", "warning", {}, message.get(), gtk_text("_Cancel"), gtk_text("_Replace")};
    ask_question(*call->app, GTK_WINDOW(call->dialog.get()), q, [call, path = paths.front()](bool replace) {
      call->confirming = false;
      if (replace) finish_chooser(call, Json(path));
    });
    return;
  }
  finish_chooser(call, call->multiple ? Json(paths) : Json(paths.front()));
}

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<ChooserCall*>(data);
  if (call->confirming) return;
  if (response != GTK_RESPONSE_ACCEPT) return finish_chooser(call, nullptr);
  std::vector<std::string> paths;
  const GStringListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
  for (GSList* f = files.get(); f; f = f->next) paths.emplace_back(static_cast<char*>(f->data));
  accept_paths(call, std::move(paths));
}

// GTK's chooser hands Ctrl+L (and the keys that follow at once) to its location
// entry before that entry is realized, and then asserts in gtk_widget_event. A key
// event for a focus widget that is not realized yet goes nowhere instead; the
// entry has the focus, and the keys, from its realization on.
gboolean on_chooser_key(GtkWidget* dialog, GdkEventKey*, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  return focus && !gtk_widget_get_realized(focus) ? TRUE : FALSE;
}

// Adds the page's filters; answers them as a driver is told of them.
Json add_filters(GtkFileChooser* chooser, const Json& filters) {
  Json described = Json::array();
  if (!filters.is_array()) return described;
  for (const auto& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    const std::string name = text(entry, "name");
    gtk_file_filter_set_name(filter, name.c_str());
    Json patterns = Json::array();
    const Json& extensions = member(entry, "extensions");
    if (extensions.is_array())
      for (const auto& ext : extensions)
        if (ext.is_string()) {
          const std::string pattern = extension_pattern(ext.get<std::string>());
          gtk_file_filter_add_pattern(filter, pattern.c_str());
          patterns.push_back(pattern);
        }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    described.push_back(Json{{"name", name}, {"patterns", patterns}});
  }
  return described;
}

// `defaultPath`: a folder opens there; a path in a folder opens there and, when
// saving, names the file. A save dialog given only a name (or a folder that is
// gone, or nothing) opens in the download folder, else home: GTK would open the
// working folder, often the root. Answers the folder it opens in, if it chose one.
std::string apply_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
  std::error_code ec;
  const std::filesystem::path p(path);
  std::filesystem::path folder;
  if (!path.empty() && std::filesystem::is_directory(p, ec))
    folder = p;
  else if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
    folder = p.parent_path();
  else if (save)
    folder = download_folder();
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (save && !std::filesystem::is_directory(p, ec) && p.has_filename())
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  return folder.string();
}

void choose(DesktopApp::Impl& app, calls::CommandCall call, bool save) {
  const Json& options = member(call.args, "options");
  const bool directory = !save && flag(options, "directory");
  const bool multiple = !save && flag(options, "multiple");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text(options, "title");
  const std::string cancel = gtk_text("_Cancel");
  const std::string accept = gtk_text(save ? "_Save" : "_Open");
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), parent_of(app, call.window_label), action, cancel.c_str(),
                                  GTK_RESPONSE_CANCEL, accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);  // asked by accept_paths, visibly to a driver
  Json filters = add_filters(chooser, member(options, "filters"));
  const std::string folder = apply_default_path(chooser, text(options, "defaultPath"), save);

  auto* pending = new ChooserCall{&app, WidgetPtr(dialog), save, multiple, std::move(call.respond)};
  Json description = {{"dialog", save ? "save" : "open"},        {"title", title},       {"filters", filters},
                      {"labels", Json::array({cancel, accept})}, {"multiple", multiple}, {"directory", directory}};
  if (save) {
    const GCharPtr name(gtk_file_chooser_get_current_name(chooser));
    description["name"] = name ? name.get() : "";
    description["folder"] = folder;
  }
  dialog_opened(app, dialog, std::move(description), [pending](const Json& answer) {
    if (pending->confirming) return;
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array())
      for (const auto& p : answer)
        if (p.is_string()) paths.push_back(p.get<std::string>());
    accept_paths(pending, std::move(paths));
  });
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_chooser_key), nullptr);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(on_chooser_key), nullptr);
  gtk_widget_show_all(dialog);
}

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  void handle(DesktopApp& app, const std::string& command, calls::CommandCall call) override {
    if (command == "open" || command == "save") return choose(app.impl(), std::move(call), command == "save");
    if (command == "ask" || command == "confirm" || command == "message")
      return question(app.impl(), command, std::move(call));
    call.respond(err(calls::command_not_found_text(call.command)));
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace pelmora::platform
