// The sign-in screen: binds the widgets to a SignInModel and draws its state.
#pragma once

#include "base/GRef.hpp"
#include "base/SignalConnection.hpp"
#include "base/SourceId.hpp"
#include "base/Subscription.hpp"
#include "ui/SignInModel.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <memory>
#include <vector>

namespace ui {

// Owns its model and its widget tree; the host puts `widget()` into the window and destroys
// this object when the screen is replaced. Each edit of the address is written to the
// "last-email" key of `settings` (optional), whose value also starts the e-mail field.
class LoginView {
public:
    LoginView(SignInService& service, GSettings* settings);
    ~LoginView();
    LoginView(const LoginView&) = delete;
    LoginView& operator=(const LoginView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    SignInModel& model() { return *m_model; }

private:
    GtkWidget* buildEmailStep();
    GtkWidget* buildCodeStep();
    void bind();
    // Puts the model's clean code back into the field when the two differ.
    void writeBackCode();
    void showStep();
    void showBusy();
    void showButtons();
    void showMessage();
    void syncEntry(GtkWidget* entry, const std::string& text);
    void focus(SignInModel::Field field);

    base::GRef<GtkWidget> m_root;
    base::GRef<GSettings> m_settings;
    std::unique_ptr<SignInModel> m_model;

    GtkWidget* m_subtitle = nullptr;
    GtkWidget* m_steps = nullptr;
    GtkWidget* m_emailEntry = nullptr;
    GtkWidget* m_sendButton = nullptr;
    GtkWidget* m_skipButton = nullptr;
    GtkWidget* m_codeEntry = nullptr;
    GtkWidget* m_verifyButton = nullptr;
    GtkWidget* m_sendAgainButton = nullptr;
    GtkWidget* m_message = nullptr;
    GtkWidget* m_retryButton = nullptr;
    base::SourceId m_codeWriteBack;
    bool m_writing = false;

    std::vector<base::Subscription> m_subscriptions;
    // Last, so the handlers go before anything they use.
    std::vector<base::SignalConnection> m_signals;
};

} // namespace ui
