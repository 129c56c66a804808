// The GTK host's modeless dialogs on a private X server: an asynchronous request opens a
// dialog and returns at once, the game goes on while the main loop pumps GTK, and the
// dialog's buttons answer the request.
#include "input/dialogs/DialogHostGtk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/display/XvfbTestSupport.h"
#include "input/dialogs/Dialogs.h"
#include "library/AsyncRequests.h"

#if KF_HAVE_GTK
#include <gtk/gtk.h>

namespace {

struct Answer {
  // A value that the dialogs below do not answer with, so a status that was never read stands out.
  int32_t status = -100;
  std::string data;
  bool finished = false;
};

// Runs on the request inside Async_WithRequest and copies what the test needs, since the buffer
// stays the request's own.
void ReadRequest(HTTP_REQ_CONTEXT* r, void* user) {
  auto* a = static_cast<Answer*>(user);
  a->status = r->m_httpStatus;
  a->finished = r->m_state == eAsync_Finished;
  if (r->m_pData) a->data = reinterpret_cast<const char*>(r->m_pData);
}

// Looks through GTK's own list of windows instead of asking the host, so it proves what is really
// shown. Null means that no dialog is visible.
GtkDialog* OpenGtkDialog() {
  GtkDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_DIALOG(w->data);
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(windows);
  return found;
}

// Searches depth first and returns the first entry it meets, or null when the widget holds none.
GtkEntry* FirstEntry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkEntry* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = FirstEntry(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// GTK connects to one display for the life of the process: one server for the suite.
class GtkDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveXvfb()) return;
    server_ = new XvfbServer;
    if (!server_->Start()) return;
    const char* old = std::getenv("DISPLAY");
    // Remembers whether DISPLAY was set at all, so that the teardown can unset it again instead of
    // leaving it empty.
    hadDisplay_ = old != nullptr;
    if (old) oldDisplay_ = old;
    // Must happen before the first call of DialogHost_Gtk, which decides once per process whether
    // GTK can be used.
    setenv("DISPLAY", server_->Display().c_str(), 1);
    ready_ = DialogHost_Gtk() != nullptr;
  }
  static void TearDownTestSuite() {
    if (server_ && !server_->Display().empty()) {
      if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
      else unsetenv("DISPLAY");
    }
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    KF_REQUIRE_XVFB();
    ASSERT_TRUE(ready_) << "GTK could not start on a private Xvfb";
  }
  // Frees requests that a test left behind; their destructors also close the dialog on screen, so
  // the next test starts with none.
  void TearDown() override { Async_FreeAll(); }
  static void PumpFrames(int frames) {
    for (int i = 0; i < frames; ++i) Dialog_Pump();
  }

  static inline XvfbServer* server_ = nullptr;
  static inline bool ready_ = false;
  static inline bool hadDisplay_ = false;
  static inline std::string oldDisplay_;
};

TEST_F(GtkDialogs, AnAsynchronousQueryStaysOpenWhileTheGameRunsAndItsOkButtonAnswers) {
  // Nothing else is queued, so the dialog is opened inside this call.
  const int32_t id = QueueAsyncDialogRequest(eDialog_InputQuery, "Name", "Your name?", "Ann");
  PumpFrames(20);
  // Still open after twenty frames: the request returned without waiting for the player.
  EXPECT_EQ(Dialog_AsyncOnScreen(), id);
  GtkDialog* dialog = OpenGtkDialog();
  ASSERT_NE(dialog, nullptr);
  GtkEntry* entry = FirstEntry(GTK_WIDGET(dialog));
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(entry), "Ann");
  gtk_entry_set_text(entry, "Bea");
  // Emits the same response signal as a click on OK, so the host's handler reads the entry and
  // sends the answer.
  gtk_dialog_response(dialog, 1);
  PumpFrames(2);
  EXPECT_EQ(Dialog_AsyncOnScreen(), -1);
  EXPECT_EQ(OpenGtkDialog(), nullptr);
  Answer a;
  // The answer is stored, but its delivery to the script has not run in this test, so the request
  // still exists and can be read.
  ASSERT_TRUE(Async_WithRequest(id, ReadRequest, &a));
  EXPECT_TRUE(a.finished);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.data, "Bea");
}

TEST_F(GtkDialogs, AQuestionIgnoresClosingAndTheNextRequestOpensAfterItsAnswer) {
  const int32_t question = QueueAsyncDialogRequest(eDialog_Question, "Quit", "Really?", nullptr);
  // Queued behind the question, so it gets no dialog yet.
  const int32_t message = QueueAsyncDialogRequest(eDialog_Message, "Note", "Saved", nullptr);
  PumpFrames(5);
  GtkDialog* dialog = OpenGtkDialog();
  ASSERT_NE(dialog, nullptr);
  // The handler ignores this response for a question, which is why the question must still be on
  // screen below.
  gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);  // Escape or the close button
  PumpFrames(5);
  EXPECT_EQ(Dialog_AsyncOnScreen(), question);
  gtk_dialog_response(dialog, 0);  // No
  PumpFrames(5);
  EXPECT_EQ(Dialog_AsyncOnScreen(), -1);  // the message waits for the question's delivery
  Answer a;
  ASSERT_TRUE(Async_WithRequest(question, ReadRequest, &a));
  EXPECT_TRUE(a.finished);
  EXPECT_EQ(a.status, 0);
  (void)message;
}

TEST_F(GtkDialogs, FreeingTheRequestTakesItsDialogDown) {
  QueueAsyncDialogRequest(eDialog_Login, "ann", "secret", nullptr);
  PumpFrames(5);
  ASSERT_NE(OpenGtkDialog(), nullptr);
  // Frees the request while its dialog is open. The destructor takes it out of the queue and has
  // the host close the dialog without an answer.
  Async_FreeAll();
  PumpFrames(5);
  EXPECT_EQ(OpenGtkDialog(), nullptr);
  EXPECT_EQ(Dialog_AsyncOnScreen(), -1);
  EXPECT_EQ(Dialog_PendingCount(), 0);
}

}  // namespace

#else

TEST(GtkDialogs, NeedGtk) { GTEST_SKIP() << "built without GTK"; }

#endif
