// The state and actions of the sign-in screen: e-mail step, code step, the code filter and
// the messages, independent of any toolkit.
#pragma once

#include "base/AppName.hpp"
#include "base/Lifetime.hpp"
#include "base/Observable.hpp"
#include "base/Task.hpp"
#include "ui/SignInService.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The screen's fixed texts.
namespace signin_text {
    inline constexpr std::string_view kTitle = base::kAppName;
    inline constexpr std::string_view kEmailSubtitle = "Přihlaste se firemním e-mailem.";
    inline constexpr std::string_view kCodeSubtitlePrefix = "Kód jsme poslali na ";
    inline constexpr std::string_view kEmailPlaceholder = "E-mail";
    inline constexpr std::string_view kCodePlaceholder = "Šestimístný kód";
    inline constexpr std::string_view kSendCode = "Poslat kód";
    inline constexpr std::string_view kHaveCode = "Už mám kód";
    inline constexpr std::string_view kSignIn = "Přihlásit";
    inline constexpr std::string_view kOtherEmail = "Jiný e-mail";
    inline constexpr std::string_view kSendAgain = "Poslat znovu";
    inline constexpr std::string_view kTryAgain = "Zkusit znovu";
    inline constexpr std::string_view kUnknownAccount
        = "Tento e-mail v hubu nemá účet. Požádejte administrátora o pozvání.";
    inline constexpr std::string_view kSendFailed
        = "Kód se nepodařilo poslat. Zkontrolujte internet a zkuste to znovu.";
    inline constexpr std::string_view kWrongCode
        = "Kód nesedí nebo vypršel. Zkuste ho opsat znovu, případně si pošlete nový.";
    inline constexpr std::string_view kVerifyFailed
        = "Kód se nepodařilo ověřit. Zkontrolujte internet a zkuste to znovu.";
    inline constexpr std::string_view kTooManyAttempts = "Příliš mnoho pokusů. Chvíli počkejte a zkuste to znovu.";
    inline constexpr std::string_view kCertificateRefused
        = "Certifikát hubu není důvěryhodný, spojení proto bylo odmítnuto. Obraťte se na správce sítě.";
    inline constexpr std::string_view kProxyRefused
        = "Proxy server vyžaduje přihlášení. Zkuste to znovu a zadejte jméno a heslo k proxy serveru.";
} // namespace signin_text

// The Czech line for what the session layer has to say (on the sign-in screen, and the
// unsaved sign-in in the windows).
std::string_view noticeText(session::Notice notice);
// What the window says while the machine's clock is noticeably off the hub's.
inline constexpr std::string_view kClockOffText
    = "Hodiny počítače jdou jinak než hodiny hubu. Nastavte v systému správný čas, jinak nebudou fungovat ani "
      "jiné weby.";

// What a failed backend call means to the user.
enum class SignInFailure {
    // The backend limits how often codes go out or how often it is asked.
    rateLimited,
    // The backend has no account for the address and may not create one.
    unknownAccount,
    // The code is wrong or has expired (the backend does not tell which), or it was accepted
    // without a session.
    wrongCode,
    // No answer: the connection failed or ran out of time.
    network,
    // The system's certificate store did not vouch for the backend: trying again changes
    // nothing until an administrator mends the certificate or the trust.
    certificate,
    // The proxy between the client and the backend wants credentials the user did not give.
    proxy,
    // Anything else: a server fault, an unreadable answer, the configuration.
    other,
};

// Decided by the backend's status and error code, and for answers of older backends that
// carry no code, by their fixed message texts.
SignInFailure classifySignInFailure(const session::BackendError& error);

// What the screen does about a failed send or verification.
struct FailureReaction {
    // Send: go on to the code step as if it had succeeded (a code went out recently).
    bool toCodeStep = false;
    // The message line; none shows nothing.
    std::optional<std::string_view> message;
    // Verify: the typed code is emptied (it is not worth trying again).
    bool clearCode = false;
    bool operator==(const FailureReaction&) const = default;
};
enum class SignInAction { send, verify };
// The one place a failure becomes what the screen shows.
FailureReaction reactToFailure(SignInAction action, const session::BackendError& error);

// Spaces and tabs removed from both ends, then lower-cased. Not validated any further.
std::string normalizeEmail(std::string_view typed);

// The code filter: keeps the numeric characters of `text` (by the first code point of each
// user-perceived character), at most six of them.
std::string filterCode(std::string_view text);

class SignInModel {
public:
    enum class Step { email, code };
    enum class Field { email, code };

    static constexpr std::size_t kCodeLength = 6;

    // `lastEmail` is the remembered address ("" when none). The service must outlive the
    // model; the model may be destroyed while one of its actions waits for the service.
    SignInModel(SignInService& service, std::string lastEmail);
    SignInModel(const SignInModel&) = delete;
    SignInModel& operator=(const SignInModel&) = delete;

    // The screen's state. Views observe these and call the actions below; only the model
    // writes them. Whoever keeps the remembered address observes `email`.
    base::Observable<Step> step { Step::email };
    base::Observable<std::string> email;
    base::Observable<std::string> code;
    base::Observable<bool> busy { false };
    base::Observable<std::optional<std::string>> error;
    // Every write asks the view to put the keyboard focus into that field.
    base::Observable<Field> focusRequest { Field::email, base::Notify::Always };

    // The e-mail field was edited.
    void editEmail(std::string text);
    // The code field changed (typed, pasted, or set from `code`): runs the code filter, which
    // starts a verification once six characters are there.
    void editCode(std::string text);

    // Return in the e-mail field, "Poslat kód" and "Poslat znovu".
    void send();
    // "Přihlásit", and the code filter.
    void verify();
    // "Už mám kód".
    void skip();
    // "Jiný e-mail".
    void back();

    // Where the focus goes when the screen is shown.
    Field initialFocus() const;
    // Whether "Poslat kód" is enabled.
    bool canSend() const;
    // Whether "Už mám kód" is enabled.
    bool canSkip() const;
    // Whether "Přihlásit" is enabled.
    bool canVerify() const;
    // Whether "Poslat znovu" is enabled.
    bool canSendAgain() const;

    std::string subtitle() const;
    // The message line: the screen's own error, else the store's notice, else none.
    std::optional<std::string> message() const;
    // The store's notice, for observing alongside `error`.
    base::Observable<std::optional<session::Notice>>& notice() { return m_service.signInNotice(); }
    // True while a kept session waits for the hub: "Zkusit znovu" is offered.
    base::Observable<bool>& waitingForHub() { return m_service.waitingForHub(); }
    void retryConnection() { m_service.retryConnection(); }

private:
    base::Task<void> runSend();
    base::Task<void> runVerify();
    void moveToCodeStep(std::string address);

    SignInService& m_service;
    base::Lifetime m_lifetime;
};

} // namespace ui
