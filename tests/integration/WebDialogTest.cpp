/*
 * Checks that JavaScript alert, confirm and prompt, and file inputs, in a view from WebPoolFixture
 * reach the user as GTK and libadwaita dialogs, and that the user's answer gets back to the page.
 * SetUp serves one page. Its script runs each dialog call from a zero-delay timer and stores the
 * result in window.__answer and window.__answered. It also stores file input outcomes in
 * window.__files. ask starts a call and waits for the message dialog with the given heading,
 * respond answers that dialog, and answer waits for the page to record the returned value.
 */
#include "support/gtk/WebPoolFixture.hpp"

#include <adwaita.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class WebDialog : public WebPoolFixture {
protected:
    void SetUp() override
    {
        WebPoolFixture::SetUp();
        // When the base fixture has skipped the test, the page is never served.
        if (IsSkipped())
            return;
        server->serveHtml("/page", R"(<!doctype html><html><body>
<input type="file" id="one"><input type="file" id="many" multiple>
<script>
// Each dialog runs from a timer, so the test's own script call returns while the page waits.
function later(run) { setTimeout(function () { window.__answer = run(); window.__answered = true; }, 0); }
function chosen(input) {
  input.addEventListener('change', function () { window.__files = Array.from(input.files).map(function (f) { return f.name; }); });
  input.addEventListener('cancel', function () { window.__files = 'cancelled'; });
}
chosen(document.getElementById('one'));
chosen(document.getElementById('many'));
</script></body></html>)");
    }

    // Starts `call` in the page and waits for the dialog it opens.
    AdwMessageDialog* ask(WebKitWebView* view, const std::string& call, const std::string& heading)
    {
        // __answered is cleared first so answer() cannot pick up the previous call's flag. The
        // trailing ", true" makes the evaluation finish at once instead of waiting for the dialog.
        evaluate(view, "window.__answered = false; later(function () { return " + call + "; }), true");
        return waitForMessageDialog(heading);
    }

    std::string answer(WebKitWebView* view)
    {
        waitForScript(view, "window.__answered");
        // If the evaluation yields no value, "?" comes back, which no expectation matches.
        return evaluate(view, "window.__answer").value_or("?");
    }
};

// Answers `dialog` as a click on a response button does: the response, then the dialog goes
// (adw_message_dialog_response alone leaves it open).
void respond(AdwMessageDialog* dialog, const char* response)
{
    adw_message_dialog_response(dialog, response);
    gtk_window_destroy(GTK_WINDOW(dialog));
}

GtkFileChooser* waitForFileChooser()
{
    GtkFileChooser* found = nullptr;
    // Every toplevel is scanned on each pump, and only a visible chooser counts. If several are
    // visible, the last one in the list is kept.
    pumpUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            // g_list_model_get_item returns a new reference, so the GRef adopts it and drops it at
            // the end of each pass; found only borrows the pointer.
            auto window = base::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
            if (GTK_IS_FILE_CHOOSER(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get())))
                found = GTK_FILE_CHOOSER(window.get());
        }
        return found != nullptr;
    });
    // Null when pumpUntil gave up before a chooser appeared.
    return found;
}

} // namespace

TEST_F(WebDialog, AlertWaitsForOK)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    AdwMessageDialog* dialog = ask(view, "alert('Uloženo.')", "Uloženo.");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    // The dialog must belong to the first window the fixture shows.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), windows.front());
    EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "ok"), "OK");
    EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), "ok");
    respond(dialog, "ok");
    // alert returns nothing, which the page records as undefined.
    EXPECT_EQ(answer(view), "undefined");
}

TEST_F(WebDialog, PageMessagesAreShownBoundedAndClean)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    std::string longest;
    // The expected heading is 2,000 copies of a two-byte UTF-8 character, so 2,000 characters and
    // 4,000 bytes.
    for (int i = 0; i < 2000; ++i)
        longest += "Ž";
    struct Row {
        const char* call;
        std::string heading;
    };
    // Each row checks that the heading keeps line breaks, drops the U+202E or tab control
    // characters, and is cut to 2,000 characters. A confirm row checks this the same way as an
    // alert row.
    const Row rows[] = {
        { "alert('Uloženo.\\nZavřete okno.\\u202e')", "Uloženo.\nZavřete okno." },
        // Ten million characters would hold the window for minutes; 2,000 are shown.
        { "alert('\\u202e' + 'Ž'.repeat(10000000))", longest },
        { "confirm('\\t' + 'Ž'.repeat(10000000))", longest },
    };
    for (const Row& row : rows) {
        AdwMessageDialog* dialog = ask(view, row.call, row.heading);
        ASSERT_TRUE(dialog) << row.call;
        EXPECT_EQ(std::string(adw_message_dialog_get_heading(dialog)), row.heading) << row.call;
        respond(dialog, "ok");
        // The next row's ask must start only after the page has finished with this dialog.
        answer(view);
    }
}

TEST_F(WebDialog, ConfirmIsTrueOnlyForOK)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    struct Row {
        const char* response;
        const char* answer;
    };
    // Only the "ok" response makes confirm return true; "cancel" makes it return false.
    for (Row row : { Row { "ok", "true" }, Row { "cancel", "false" } }) {
        AdwMessageDialog* dialog = ask(view, "confirm('Smazat zakázku?')", "Smazat zakázku?");
        ASSERT_TRUE(dialog) << row.response;
        EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "ok"), "OK");
        EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "cancel"), "Zrušit");
        EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), "ok");
        respond(dialog, row.response);
        EXPECT_EQ(answer(view), row.answer) << row.response;
    }
}

TEST_F(WebDialog, ClosingTheConfirmAnswersFalse)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    AdwMessageDialog* dialog = ask(view, "confirm('Odejít?')", "Odejít?");
    ASSERT_TRUE(dialog);
    // Closing the window sends no response, yet the page still gets an answer.
    gtk_window_close(GTK_WINDOW(dialog));
    EXPECT_EQ(answer(view), "false");
}

TEST_F(WebDialog, PromptIsAnsweredAsCancelledWithoutADialog)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    // prompt is called directly, without the timer, because it returns null at once instead of
    // opening a dialog.
    EXPECT_EQ(evaluate(view, "prompt('Jméno?', 'Petr')"), "null");
    EXPECT_EQ(findMessageDialog(), nullptr);
}

TEST_F(WebDialog, UploadOffersOneFileOrSeveralAsThePageAllows)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    TempDir files;
    for (const char* name : { "a.txt", "b.txt" })
        std::ofstream(files.path() / name) << name;

    // The click comes from script, and ", true" keeps the evaluation from waiting on the chooser.
    evaluate(view, "document.getElementById('one').click(), true");
    GtkFileChooser* chooser = waitForFileChooser();
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN) << "files only, no folders";
    auto file = base::GRef<GFile>::adopt(g_file_new_for_path((files.path() / "a.txt").c_str()));
    // Setting the file starts the selection; the file is not selected yet when the call returns.
    gtk_file_chooser_set_file(chooser, file.get(), nullptr);
    // The chooser selects the file once it has read the folder, which on a busy machine
    // (an ASan build among others) can take longer than the usual bound.
    ASSERT_TRUE(pumpUntil(
        [&] {
            auto selected = base::GRef<GFile>::adopt(gtk_file_chooser_get_file(chooser));
            return selected && g_file_equal(selected.get(), file.get());
        },
        30000));
    // Accepting fires the input's change event, which fills window.__files with the chosen names.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(waitForScript(view, "window.__files"));
    EXPECT_EQ(evaluate(view, "window.__files"), "[\"a.txt\"]");
}

TEST_F(WebDialog, CancellingTheUploadLeavesTheFieldEmpty)
{
    WebKitWebView* view = show(section("ukoly", "/page"));
    // The "many" input has the multiple attribute, so the chooser must allow several files.
    evaluate(view, "document.getElementById('many').click(), true");
    GtkFileChooser* chooser = waitForFileChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    // Cancelling fires the input's cancel event, and the field's file list stays empty.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(waitForScript(view, "window.__files === 'cancelled'"));
    EXPECT_EQ(evaluate(view, "document.getElementById('many').files.length"), "0");
}
