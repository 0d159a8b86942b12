// Native dialogs for the page: file and folder choosers (GtkFileChooserNative)
// and yes/no questions. A cancelled chooser answers null, a refused question false.
#include <gtk/gtk.h>

#include "platform/gtk/app_state.hpp"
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

GtkWindow* parent_of(DesktopApp& app, const std::string& label) {
  WebWindow* window = app.impl().window_by_label(label);
  return window && window->window ? GTK_WINDOW(window->window) : nullptr;
}

struct ChooserCall {
  GtkFileChooserNative* chooser;
  bool multiple;
  Reply reply;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<ChooserCall*>(data);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    if (call->multiple)
      answer = paths;
    else if (!paths.empty())
      answer = paths.front();
  }
  call->reply({true, answer});
  g_object_unref(call->chooser);
  delete call;
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const auto& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text(entry, "name").c_str());
    const Json& extensions = member(entry, "extensions");
    if (extensions.is_array())
      for (const auto& ext : extensions)
        if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
}

void choose(DesktopApp& app, IpcRequest request, bool save) {
  const Json& options = member(request.args, "options");
  const bool directory = !save && flag(options, "directory");
  const bool multiple = !save && flag(options, "multiple");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(text(options, "title").c_str(),
                                                              parent_of(app, request.window_label), action,
                                                              nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(as_chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
  add_filters(as_chooser, member(options, "filters"));
  if (std::string path = text(options, "defaultPath"); !path.empty()) {
    if (save && path.find('/') == std::string::npos)
      gtk_file_chooser_set_current_name(as_chooser, path.c_str());
    else if (save)
      gtk_file_chooser_set_filename(as_chooser, path.c_str());
    else
      gtk_file_chooser_set_current_folder(as_chooser, path.c_str());
  }
  auto* call = new ChooserCall{chooser, multiple, std::move(request.reply)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct QuestionCall {
  Reply reply;
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<QuestionCall*>(data);
  call->reply({true, Json(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK)});
  gtk_widget_destroy(GTK_WIDGET(dialog));
  delete call;
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// ask: yes/no; confirm: ok/cancel; message: ok only.
void question(DesktopApp& app, const std::string& command, IpcRequest request) {
  const Json& args = request.args;
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, request.window_label), GTK_DIALOG_MODAL,
                                             message_type(text(args, "kind")), GTK_BUTTONS_NONE, "%s",
                                             text(args, "message").c_str());
  if (std::string title = text(args, "title"); !title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (command == "ask") {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(args, "noButtonLabel", "No").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(args, "yesButtonLabel", "Yes").c_str(), GTK_RESPONSE_YES);
  } else if (command == "confirm") {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(args, "cancelButtonLabel", "Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(args, "okButtonLabel", "OK").c_str(), GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(args, "okButtonLabel", "OK").c_str(), GTK_RESPONSE_OK);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), new QuestionCall{std::move(request.reply)});
  gtk_widget_show_all(dialog);
}

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  void handle(DesktopApp& app, const std::string& command, IpcRequest request) override {
    if (command == "open" || command == "save") return choose(app, std::move(request), command == "save");
    if (command == "ask" || command == "confirm" || command == "message")
      return question(app, command, std::move(request));
    request.reply({false, Json("Command plugin:dialog|" + command + " not found")});
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace pelmora::platform
