// Questions in a modal message dialog: the page's (the dialog plug-in) and the
// app's own. A driver of the app is told of each, and can answer it as the user
// would.
#include <memory>

#include "platform/gtk/app_driver.hpp"
#include "platform/gtk/app_state.hpp"
#include "platform/gtk/owned.hpp"

namespace pelmora::platform {
namespace {

// One question on screen. The response signal and the driver's answer share one raw pointer to it,
// and whichever comes first frees it through finish_question.
struct QuestionCall {
  DesktopApp::Impl* app;
  WidgetPtr dialog;
  QuestionAnswered decided;
};

// Must run once per call, since it frees it. The driver hears of the closing while the widget
// still exists, and `decided` is moved out first because the reset destroys the rest; it then runs
// with the dialog already gone.
void finish_question(QuestionCall* call, bool yes) {
  std::unique_ptr<QuestionCall> finished(call);
  dialog_closed(*finished->app, finished->dialog.get());
  auto decided = std::move(finished->decided);
  finished.reset();  // the dialog goes with it
  decided(yes);
}

// Closing the window without choosing a button gives another response code, so it counts as no.
void on_question_response(GtkDialog*, gint response, gpointer data) {
  finish_question(static_cast<QuestionCall*>(data), response == GTK_RESPONSE_YES);
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

}  // namespace

void dialog_opened(DesktopApp::Impl& app, GtkWidget* widget, Json description,
                   std::function<void(const Json&)> answer) {
  if (app.driver) app.driver->dialog_opened(widget, std::move(description), std::move(answer));
}

void dialog_closed(DesktopApp::Impl& app, GtkWidget* widget) {
  if (app.driver) app.driver->dialog_closed(widget);
}

void ask_question(DesktopApp::Impl& app, GtkWindow* parent, const Question& q, QuestionAnswered decided) {
  // The message goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(q.kind), GTK_BUTTONS_NONE, "%s", q.message.c_str());
  if (!q.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), q.title.c_str());
  Json labels = Json::array();
  // An empty no_label leaves a single button; `labels` keeps the order of the buttons.
  if (!q.no_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), q.no_label.c_str(), GTK_RESPONSE_NO);
    labels.push_back(q.no_label);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), q.yes_label.c_str(), GTK_RESPONSE_YES);
  labels.push_back(q.yes_label);

  auto* call = new QuestionCall{&app, WidgetPtr(dialog), std::move(decided)};
  Json description = {
      {"dialog", q.dialog}, {"kind", q.kind}, {"title", q.title}, {"message", q.message}, {"labels", labels}};
  // Only a JSON true means yes: false, null or the string "yes" all give no.
  dialog_opened(app, dialog, std::move(description),
                [call](const Json& answer) { finish_question(call, answer.is_boolean() && answer.get<bool>()); });
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), call);
  gtk_widget_show_all(dialog);
}

}  // namespace pelmora::platform
