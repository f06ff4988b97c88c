/*
 * Builds the sign-in screen and keeps it in step with a SignInModel in both directions. The
 * constructor lays out the logo, title and subtitle, then a width-clamped form whose stack holds
 * the e-mail step and the code step, followed by the message line and the retry button. bind()
 * then connects the widgets' signals to model calls and the model's values to the show* methods.
 * Typed text reaches the model through the entries' "changed" handlers, and the model's text comes
 * back through syncEntry, which raises m_writing so the view's own writes are not taken as edits.
 * The code field is rewritten with the model's cleaned code from an idle callback, never inside
 * its own change signal.
 */
#include "ui/LoginView.hpp"

#include "base/GUnique.hpp"
#include "base/SignalConnection.hpp"
#include "ui/AccessibleNames.hpp"

#include <adwaita.h>

namespace ui {
namespace {

    // Width cap of the form's clamp, pixel size of the logo, and minimum height of the two
    // prominent buttons.
    constexpr int kFormWidth = 360;
    constexpr int kLogoSize = 84;
    constexpr int kPrimaryButtonHeight = 32;

    // A null settings object, or a null string read from the key, gives an empty address; the
    // returned string is held by GUnique.
    std::string initialEmail(GSettings* settings)
    {
        if (!settings)
            return {};
        base::GUnique<gchar> stored(g_settings_get_string(settings, "last-email"));
        return stored ? std::string(stored.get()) : std::string();
    }

    // The entry shows no visible label, so its placeholder also serves as its accessible label.
    GtkWidget* plainField(const char* placeholder, const char* name)
    {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
        gtk_widget_set_name(entry, name);
        gtk_widget_add_css_class(entry, "login-field");
        gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder, -1);
        return entry;
    }

    // A prominent button whose bold label gives way to a spinner while busy.
    GtkWidget* primaryButton(const char* text, const char* name)
    {
        // Both faces stay in the stack and only the visible child changes. A GtkStack is
        // homogeneous by default, so the button keeps the same size when the spinner replaces the
        // label.
        GtkWidget* label = gtk_label_new(text);
        gtk_widget_add_css_class(label, "heading");
        GtkWidget* spinner = gtk_spinner_new();
        GtkWidget* face = gtk_stack_new();
        gtk_stack_add_named(GTK_STACK(face), label, "label");
        gtk_stack_add_named(GTK_STACK(face), spinner, "spinner");

        GtkWidget* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), face);
        gtk_widget_set_name(button, name);
        gtk_widget_add_css_class(button, "suggested-action");
        gtk_widget_set_hexpand(button, TRUE);
        gtk_widget_set_size_request(button, -1, kPrimaryButtonHeight);
        // The button's child is a stack rather than a label, so its accessible name is set
        // explicitly from the text; that name stays the same while the spinner shows.
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
        return button;
    }

    void showSpinner(GtkWidget* button, bool busy)
    {
        GtkWidget* face = gtk_button_get_child(GTK_BUTTON(button));
        GtkWidget* spinner = gtk_stack_get_child_by_name(GTK_STACK(face), "spinner");
        // The spinner animates only while busy and is stopped when the label comes back.
        gtk_spinner_set_spinning(GTK_SPINNER(spinner), busy);
        gtk_stack_set_visible_child_name(GTK_STACK(face), busy ? "spinner" : "label");
    }

    GtkWidget* smallButton(const char* text, const char* name)
    {
        GtkWidget* button = gtk_button_new_with_label(text);
        gtk_widget_set_name(button, name);
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_add_css_class(button, "login-small");
        return button;
    }

} // namespace

// The settings object is retained so the "last-email" writes in bind() stay valid for the view's
// whole life. The model starts with the stored address, or an empty one when settings is null.
LoginView::LoginView(SignInService& service, GSettings* settings)
    : m_settings(base::GRef<GSettings>::retain(settings))
    , m_model(std::make_unique<SignInModel>(service, initialEmail(settings)))
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
    gtk_widget_set_halign(column, GTK_ALIGN_FILL);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(column, TRUE);
    gtk_widget_set_vexpand(column, TRUE);
    for (auto setMargin : { gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
             gtk_widget_set_margin_end })
        setMargin(column, 24);
    gtk_widget_set_name(column, "login");
    // g_object_ref_sink takes the box's floating reference, so m_root owns the whole widget tree
    // until the view is destroyed, whether or not it is in a window.
    m_root = base::GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(column)));

    // An image at a fixed pixel size: a picture would grow to the rendering's own size (twice
    // this one, for screens at twice the density).
    GtkWidget* logo = gtk_image_new_from_resource("/cz/veltan/Hub/icons/logo.png");
    gtk_image_set_pixel_size(GTK_IMAGE(logo), kLogoSize);
    gtk_widget_set_halign(logo, GTK_ALIGN_CENTER);
    gtk_widget_set_overflow(logo, GTK_OVERFLOW_HIDDEN);
    gtk_widget_add_css_class(logo, "login-logo");
    gtk_box_append(GTK_BOX(column), logo);

    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_halign(heading, GTK_ALIGN_CENTER);
    GtkWidget* title = gtk_label_new(signin_text::kTitle.data());
    gtk_widget_add_css_class(title, "title-1");
    gtk_box_append(GTK_BOX(heading), title);
    m_subtitle = gtk_label_new(nullptr);
    gtk_widget_set_name(m_subtitle, "subtitle");
    gtk_widget_add_css_class(m_subtitle, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(m_subtitle), TRUE);
    gtk_label_set_justify(GTK_LABEL(m_subtitle), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(m_subtitle), 48);
    gtk_box_append(GTK_BOX(heading), m_subtitle);
    gtk_box_append(GTK_BOX(column), heading);

    // The form is at most 360 wide and narrower when the window is.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), kFormWidth);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), kFormWidth);
    GtkWidget* form = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    m_steps = gtk_stack_new();
    // Switching steps is instant. With vertical homogeneity off, the stack takes the height of the
    // visible step only, not the taller of the two.
    gtk_stack_set_transition_type(GTK_STACK(m_steps), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_set_vhomogeneous(GTK_STACK(m_steps), FALSE);
    // Both steps must be built before bind() at the end of the constructor, because bind()
    // connects to the widgets they store in members.
    gtk_stack_add_named(GTK_STACK(m_steps), buildEmailStep(), "email");
    gtk_stack_add_named(GTK_STACK(m_steps), buildCodeStep(), "code");
    gtk_box_append(GTK_BOX(form), m_steps);

    // The message line appears by itself after a send or a verification: it is spoken then.
    m_message = createNoticeLabel();
    gtk_widget_set_name(m_message, "message");
    gtk_widget_add_css_class(m_message, "error");
    gtk_widget_add_css_class(m_message, "login-small");
    gtk_label_set_justify(GTK_LABEL(m_message), GTK_JUSTIFY_CENTER);
    gtk_box_append(GTK_BOX(form), m_message);
    // Offered while a kept session waits for the hub, which is also tried again by itself.
    m_retryButton = smallButton(signin_text::kTryAgain.data(), "retry");
    gtk_widget_set_halign(m_retryButton, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(form), m_retryButton);
    adw_clamp_set_child(ADW_CLAMP(clamp), form);
    gtk_box_append(GTK_BOX(column), clamp);

    bind();
}

// Members are destroyed in reverse order: m_signals first, then m_subscriptions, and only later
// the model, the settings and m_root. No handler can therefore reach a destroyed part.
LoginView::~LoginView() = default;

GtkWidget* LoginView::buildEmailStep()
{
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    m_emailEntry = plainField(signin_text::kEmailPlaceholder.data(), "email");
    gtk_entry_set_input_purpose(GTK_ENTRY(m_emailEntry), GTK_INPUT_PURPOSE_EMAIL);
    gtk_entry_set_input_hints(
        GTK_ENTRY(m_emailEntry), GtkInputHints(GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_NO_EMOJI));
    // The field gets the model's starting address before bind() connects "changed", so this write
    // does not come back to the model as an edit.
    gtk_editable_set_text(GTK_EDITABLE(m_emailEntry), m_model->email.get().c_str());
    gtk_box_append(GTK_BOX(rows), m_emailEntry);

    m_sendButton = primaryButton(signin_text::kSendCode.data(), "send");
    gtk_box_append(GTK_BOX(rows), m_sendButton);

    m_skipButton = smallButton(signin_text::kHaveCode.data(), "skip");
    gtk_widget_set_halign(m_skipButton, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(rows), m_skipButton);
    return rows;
}

GtkWidget* LoginView::buildCodeStep()
{
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    m_codeEntry = plainField(signin_text::kCodePlaceholder.data(), "code");
    // The digits purpose only hints at the on-screen keyboard; stray characters are still removed
    // by the model's code filter.
    gtk_entry_set_input_purpose(GTK_ENTRY(m_codeEntry), GTK_INPUT_PURPOSE_DIGITS);
    gtk_entry_set_alignment(GTK_ENTRY(m_codeEntry), 0.5);
    gtk_widget_add_css_class(m_codeEntry, "title-2");
    gtk_widget_add_css_class(m_codeEntry, "numeric");
    gtk_box_append(GTK_BOX(rows), m_codeEntry);

    m_verifyButton = primaryButton(signin_text::kSignIn.data(), "verify");
    gtk_box_append(GTK_BOX(rows), m_verifyButton);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* back = smallButton(signin_text::kOtherEmail.data(), "back");
    gtk_box_append(GTK_BOX(row), back);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(row), space);
    m_sendAgainButton = smallButton(signin_text::kSendAgain.data(), "send-again");
    gtk_box_append(GTK_BOX(row), m_sendAgainButton);
    gtk_box_append(GTK_BOX(rows), row);

    // The back button is local, so its handler is connected here instead of in bind().
    m_signals.push_back(base::connectSignal(back, "clicked", [this] { m_model->back(); }));
    return rows;
}

void LoginView::bind()
{
    // Changes the view makes itself (the model's text written back) are not edits: a text
    // entry reports a replaced text as a deletion and an insertion, and feeding the empty
    // middle state back would make the model and the field chase each other.
    m_signals.push_back(base::connectSignal(m_emailEntry, "changed", [this] {
        if (!m_writing)
            m_model->editEmail(gtk_editable_get_text(GTK_EDITABLE(m_emailEntry)));
    }));
    // Enter in the address field does the same as the send button.
    m_signals.push_back(base::connectSignal(m_emailEntry, "activate", [this] { m_model->send(); }));
    m_signals.push_back(base::connectSignal(m_sendButton, "clicked", [this] { m_model->send(); }));
    m_signals.push_back(base::connectSignal(m_skipButton, "clicked", [this] { m_model->skip(); }));
    m_signals.push_back(base::connectSignal(m_retryButton, "clicked", [this] { m_model->retryConnection(); }));
    m_signals.push_back(base::connectSignal(m_codeEntry, "changed", [this] {
        if (m_writing)
            return;
        m_model->editCode(gtk_editable_get_text(GTK_EDITABLE(m_codeEntry)));
        // A rejected character leaves the model's code as it was, so no change arrives
        // from the model: the field is put back to the clean code all the same.
        writeBackCode();
    }));
    m_signals.push_back(base::connectSignal(m_verifyButton, "clicked", [this] { m_model->verify(); }));
    // Send again calls the same send() as the first sending.
    m_signals.push_back(base::connectSignal(m_sendAgainButton, "clicked", [this] { m_model->send(); }));
    // Focus when the screen is shown: the field of the current step.
    m_signals.push_back(base::connectSignal(m_root.get(), "map", [this] { focus(m_model->initialFocus()); }));

    auto& model = *m_model;
    m_subscriptions.push_back(model.step.observeNow([this](auto) {
        showStep();
        showButtons();
    }));
    m_subscriptions.push_back(model.email.observe([this](const std::string& email) {
        // Each change of the model's address is saved, including changes typed into the field.
        // syncEntry then does nothing, because the field already holds that text.
        if (m_settings)
            g_settings_set_string(m_settings.get(), "last-email", email.c_str());
        syncEntry(m_emailEntry, email);
        // showStep also rewrites the subtitle from the model.
        showStep();
        showButtons();
    }));
    m_subscriptions.push_back(model.code.observe([this](const std::string&) {
        writeBackCode();
        showButtons();
    }));
    m_subscriptions.push_back(model.busy.observeNow([this](bool) {
        showBusy();
        showButtons();
    }));
    m_subscriptions.push_back(model.error.observeNow([this](const auto&) { showMessage(); }));
    m_subscriptions.push_back(model.notice().observe([this](const auto&) { showMessage(); }));
    // The retry button is shown only while the model reports that it is waiting for the hub.
    m_subscriptions.push_back(
        model.waitingForHub().observeNow([this](bool waiting) { gtk_widget_set_visible(m_retryButton, waiting); }));
    m_subscriptions.push_back(model.focusRequest.observe([this](SignInModel::Field field) { focus(field); }));
}

void LoginView::writeBackCode()
{
    // The cleaned code goes back into the field from the main loop, not from inside the
    // field's own change notification. The filter needs no second run on it: the text is
    // already clean, and a verification it started is under way.
    if (m_model->code.get() == gtk_editable_get_text(GTK_EDITABLE(m_codeEntry)) || m_codeWriteBack)
        return;
    // Before the field is drawn again, so the unclean text never shows.
    base::runWhenIdle(
        m_codeWriteBack, [this] { syncEntry(m_codeEntry, m_model->code.get()); }, G_PRIORITY_HIGH_IDLE);
}

void LoginView::showStep()
{
    // Any step other than the e-mail step shows the code page.
    const bool email = m_model->step.get() == SignInModel::Step::email;
    gtk_stack_set_visible_child_name(GTK_STACK(m_steps), email ? "email" : "code");
    gtk_label_set_text(GTK_LABEL(m_subtitle), m_model->subtitle().c_str());
}

void LoginView::showBusy()
{
    // Both buttons follow the one busy flag, so the button on the hidden step is also correct when
    // the step changes.
    showSpinner(m_sendButton, m_model->busy.get());
    showSpinner(m_verifyButton, m_model->busy.get());
}

void LoginView::showButtons()
{
    // Each button's sensitivity comes only from the model's can* checks, which are re-read on
    // changes to the step, the address, the code and the busy flag.
    gtk_widget_set_sensitive(m_sendButton, m_model->canSend());
    gtk_widget_set_sensitive(m_skipButton, m_model->canSkip());
    gtk_widget_set_sensitive(m_verifyButton, m_model->canVerify());
    gtk_widget_set_sensitive(m_sendAgainButton, m_model->canSendAgain());
}

void LoginView::showMessage() { showNotice(m_message, m_model->message()); }

void LoginView::syncEntry(GtkWidget* entry, const std::string& text)
{
    // Equal text writes nothing, which avoids both a "changed" signal and moving the cursor.
    if (text == gtk_editable_get_text(GTK_EDITABLE(entry)))
        return;
    // The flag is raised only around the synchronous set_text, which is when the "changed"
    // handlers run.
    m_writing = true;
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    // Position -1 puts the cursor after the last character.
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    m_writing = false;
}

void LoginView::focus(SignInModel::Field field)
{
    // The step is shown first because a widget on the hidden page of the stack cannot take the
    // focus.
    showStep();
    gtk_widget_grab_focus(field == SignInModel::Field::email ? m_emailEntry : m_codeEntry);
}

} // namespace ui
