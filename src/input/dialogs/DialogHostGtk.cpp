// The GTK 3 dialogs: text queries, logins and file choosers that SDL cannot show, and the
// modeless dialogs of asynchronous requests, live while the main loop pumps GTK.
#include "input/dialogs/DialogHostGtk.h"

#if KF_HAVE_GTK
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/dialogs/Dialogs.h"
#include "script/Console.h"
#include "os/HostWindow.h"

namespace {

// After a dialog is destroyed, GTK still has events to handle before its window leaves the screen.
// The modal calls drain them here, as nothing else may run GTK once they have returned.
void Flush() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Builds a hidden, modal dialog. Callers add buttons and content and then show it; GtkOpen turns
// the modal flag off again.
GtkWidget* NewDialog(const char* caption) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

GtkWidget* Content(GtkWidget* dialog) { return gtk_dialog_get_content_area(GTK_DIALOG(dialog)); }

GtkWidget* AddEntry(GtkWidget* box, const char* text, bool masked) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  gtk_entry_set_visibility(GTK_ENTRY(entry), masked ? FALSE : TRUE);
  // Enter in the entry triggers the dialog's default response, so callers pair this with
  // gtk_dialog_set_default_response.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 4);
  return entry;
}

void AddLabel(GtkWidget* box, const char* text, bool centred) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 4);
}

// Response 1 is the OK button. Cancel gives 0, and closing or Escape gives a negative GTK
// response; both count as cancelled and leave *text as it was.
int GtkQuery(const char* caption, const char* prompt, std::string* text) {
  GtkWidget* dialog = NewDialog(caption);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", 1, "Cancel", 0, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
  AddLabel(Content(dialog), prompt, false);
  GtkWidget* entry = AddEntry(Content(dialog), text->c_str(), false);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(entry);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The entry owns this string, so it is copied before the dialog is destroyed.
  if (response == 1) *text = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  Flush();
  return response == 1 ? 1 : 0;
}

// Closing and Escape do nothing: only the buttons end these.
int RunButtonsOnly(GtkWidget* dialog) {
  // Takes away the close button. Escape can still end gtk_dialog_run with a negative response,
  // which the loop below answers by running the same dialog again.
  gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
  gtk_widget_show_all(dialog);
  int response;
  do response = gtk_dialog_run(GTK_DIALOG(dialog));
  while (response != 0 && response != 1);
  gtk_widget_destroy(dialog);
  Flush();
  return response;
}

int GtkQuestion(const char* caption, const char* prompt) {
  GtkWidget* dialog = NewDialog(caption);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Yes", 1, "No", 0, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
  AddLabel(Content(dialog), prompt, true);
  return RunButtonsOnly(dialog);
}

int GtkMessage(const char* caption, const char* text) {
  GtkWidget* dialog = NewDialog(caption);
  // With a single button of response 1, the result of RunButtonsOnly can be nothing but 1 here.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", 1, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
  AddLabel(Content(dialog), text, false);
  return RunButtonsOnly(dialog);
}

// ---------------------------------------------------------------- the modeless dialog of an asynchronous request: one at a time, answered from its
// response signal while the main loop pumps GTK

struct OpenDialog {
  // Null while no dialog is open. The widget pointers below belong to this dialog and die with it.
  GtkWidget* dialog = nullptr;
  DialogKind kind = eDialog_InputQuery;
  GtkWidget* first = nullptr;  // the query's entry, the login's name
  GtkWidget* second = nullptr;  // the login's password
};
// The one slot for a modeless dialog: GtkOpen fills it, OnResponse reads it and CloseOpen empties
// it.
OpenDialog g_open;

// The slot is emptied before the widget is destroyed, so a callback run by the destruction finds
// no open dialog. With nothing open it does nothing.
void CloseOpen() {
  GtkWidget* dialog = g_open.dialog;
  g_open = OpenDialog();
  if (dialog) gtk_widget_destroy(dialog);
}

// Questions and messages end only by their buttons.
gboolean KeepOpen(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void OnResponse(GtkDialog*, gint response, gpointer) {
  // A copy, because CloseOpen resets g_open while the kind is still needed afterwards.
  const OpenDialog open = g_open;
  const bool ok = response == 1;
  // Escape on a question or message arrives as a negative response and is ignored, leaving the
  // dialog open. For a query or login the same response goes on and counts as cancelled.
  if ((open.kind == eDialog_Question || open.kind == eDialog_Message) && response != 0 && response != 1) return;
  std::string text, password;
  // Both texts are read before CloseOpen destroys the entries that own them.
  if (open.first) text = gtk_entry_get_text(GTK_ENTRY(open.first));
  if (open.second) password = gtk_entry_get_text(GTK_ENTRY(open.second));
  CloseOpen();
  if (open.kind == eDialog_Message) text = "OK";
  // A GTK callback: nothing may unwind through it.
  try {
    // A message reports success whenever it gets here. The password is passed for a login alone;
    // the other kinds pass null.
    Dialog_AnswerAsync(open.kind == eDialog_Message || ok, text.c_str(), open.kind == eDialog_Login ? password.c_str() : nullptr);
  } catch (...) {
    DiagnosticConsole.Output("Dialog answer failed\n");
  }
}

// Builds the dialog of one request, stores it in g_open and returns without waiting; OnResponse
// delivers the answer later.
bool GtkOpen(DialogKind kind, const char* text1, const char* text2, const char* text3) {
  // There is room for one dialog, so one that is still open is taken down without an answer.
  CloseOpen();
  GtkWidget* dialog = nullptr;
  OpenDialog open;
  open.kind = kind;
  switch (kind) {
    case eDialog_InputQuery:
      dialog = NewDialog(text1);
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", 1, "Cancel", 0, nullptr);
      AddLabel(Content(dialog), text2, false);
      open.first = AddEntry(Content(dialog), text3 ? text3 : "", false);
      break;
    case eDialog_Question:
      dialog = NewDialog(text1);
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Yes", 1, "No", 0, nullptr);
      AddLabel(Content(dialog), text2, true);
      break;
    case eDialog_Message:
      dialog = NewDialog(text1);
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", 1, nullptr);
      AddLabel(Content(dialog), text2, false);
      break;
    case eDialog_Login:
      dialog = NewDialog("Login");
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", 1, "Cancel", 0, nullptr);
      AddLabel(Content(dialog), "Username", false);
      // For a login the first two texts are the pre-filled name and password, not caption and
      // prompt.
      open.first = AddEntry(Content(dialog), text1, false);
      AddLabel(Content(dialog), "Password", false);
      open.second = AddEntry(Content(dialog), text2, true);
      break;
    default:
      // Left before any widget exists, so there is nothing to destroy.
      return false;
  }
  // The game keeps running underneath.
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1);
  if (kind == eDialog_Question || kind == eDialog_Message) {
    gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
    // A handler that returns TRUE stops GTK's default reaction to a close request, which would end
    // the dialog.
    g_signal_connect(dialog, "delete-event", G_CALLBACK(KeepOpen), nullptr);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
  // The slot is filled before the dialog is shown, because OnResponse knows the dialog through
  // g_open alone.
  open.dialog = dialog;
  g_open = open;
  gtk_widget_show_all(dialog);
  if (open.first) gtk_widget_grab_focus(open.first);
  return true;
}

void GtkPump() {
  // Handles at most 64 events per call, so a steady stream of them cannot hold up the game's
  // frame. FALSE keeps the call from waiting when no event is left.
  for (int i = 0; i < 64 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// "Text|*.txt|All|*.*|": descriptions and patterns in turn; patterns split on ";".
void AddFilters(GtkFileChooser* chooser, const char* filter) {
  std::vector<std::string> parts;
  std::string piece;
  for (const char* p = filter; *p; ++p) {
    if (*p == '|') {
      parts.push_back(piece);
      piece.clear();
    } else {
      piece += *p;
    }
  }
  // Keeps a last piece that has no "|" after it, so "Text|*.txt" works like "Text|*.txt|".
  if (!piece.empty()) parts.push_back(piece);
  // Takes two parts at a time; a description without a pattern at the end is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, parts[i].c_str());
    size_t start = 0;
    const std::string& patterns = parts[i + 1];
    // For "*.png;*.jpg" the first pass takes "*.png" and moves start to 6, the second finds no ";"
    // and ends after "*.jpg". A trailing ";" makes start equal to the length, which substr allows,
    // and the empty piece is skipped.
    while (start <= patterns.size()) {
      const size_t end = patterns.find(';', start);
      const std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!one.empty()) gtk_file_filter_add_pattern(f, one.c_str());
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // The chooser takes over the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, f);
  }
}

int GtkFile(const DialogFileRequest& r, std::string* path) {
  const bool save = r.save;
  // The request's strings are dereferenced without a null check, so they must not be null; an
  // empty one stands for "not given".
  GtkWidget* dialog = gtk_file_chooser_dialog_new(*r.title ? r.title : (save ? "Save As" : "Open"), nullptr,
                                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  "Cancel", 0, save ? "Save" : "Open", 1, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  AddFilters(chooser, r.filter);
  if (*r.initialDir) gtk_file_chooser_set_current_folder(chooser, r.initialDir);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // When saving, the name is just typed into the field, since the file need not exist. When
    // opening, GTK is asked to select an existing file.
    if (*r.fileName) gtk_file_chooser_set_current_name(chooser, r.fileName);
  } else if (*r.fileName) {
    gtk_file_chooser_set_filename(chooser, r.fileName);
  }
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Must be fetched while the chooser exists. The result is a new string that g_free releases
  // below, or null when nothing was chosen.
  char* chosen = response == 1 ? gtk_file_chooser_get_filename(chooser) : nullptr;
  gtk_widget_destroy(dialog);
  Flush();
  if (!chosen) return 0;
  *path = chosen;
  g_free(chosen);
  // A saved name without an extension takes the filter's.
  const size_t slash = path->rfind('/');
  // The search for a dot starts at the last slash, so dots in folder names do not count. With the
  // extension "sav", "/home/a.b/game" has its last slash at 9, finds no dot from there and becomes
  // "/home/a.b/game.sav".
  if (save && *r.defaultExtension && path->find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
    *path += std::string(".") + r.defaultExtension;
  return 1;
}

// The entries follow the order of the members in DialogHost. CloseOpen serves as closeAsync
// because it takes the dialog down without answering.
constexpr DialogHost kGtk{GtkQuery, GtkQuestion, GtkMessage, GtkOpen, GtkFile, GtkPump, CloseOpen};

}  // namespace

const DialogHost* DialogHost_Gtk() {
  // Tried once per process and then remembered, so the display must be in place before the first
  // call.
  static const bool ready = Host_HasDisplay() && gtk_init_check(nullptr, nullptr);
  return ready ? &kGtk : nullptr;
}

#else

const DialogHost* DialogHost_Gtk() { return nullptr; }

#endif
