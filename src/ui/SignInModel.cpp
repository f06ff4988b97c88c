/*
 * Maps backend failures and session notices to the sign-in screen's texts and reactions, filters
 * typed codes, and drives the two-step sign-in. The free functions are pure. SignInModel writes
 * its observables from the actions: send() and verify() hand coroutines to base::spawn, which set
 * busy, await the service, and then apply reactToFailure's outcome. Each coroutine takes a
 * lifetime token before awaiting and returns untouched if the model was destroyed meanwhile. A
 * six-character code typed into editCode starts verification by itself.
 */
#include "ui/SignInModel.hpp"

#include "base/UnicodeText.hpp"

namespace ui {
namespace {

    bool hasAtSign(std::string_view text) { return text.find('@') != std::string_view::npos; }

    bool contains(std::string_view text, std::string_view phrase)
    {
        return text.find(phrase) != std::string_view::npos;
    }

    bool isOneOf(std::string_view code, std::initializer_list<std::string_view> codes)
    {
        for (auto known : codes) {
            if (code == known)
                return true;
        }
        return false;
    }

} // namespace

std::string_view noticeText(session::Notice notice)
{
    // A value outside the listed enumerators falls through the switch and gets an empty text.
    switch (notice) {
    case session::Notice::connection:
        return "Nepodařilo se spojit s hubem. Zkontrolujte internet.";
    case session::Notice::inactiveAccount:
        return "Váš účet v hubu není aktivní. Obraťte se na administrátora.";
    case session::Notice::sessionEnded:
        return "Přihlášení skončilo. Přihlaste se prosím znovu.";
    case session::Notice::unsavedSignIn:
        return "Přihlášení se nepodaří zapamatovat: systémová klíčenka je zamčená nebo nedostupná.";
    case session::Notice::keyringLocked:
        return "Systémová klíčenka je zamčená. Jakmile ji odemknete, přihlásíte se sami.";
    case session::Notice::keyringMissing:
        return "V systému neběží žádná klíčenka, přihlášení se proto nezapamatuje.";
    case session::Notice::certificateRefused:
        return signin_text::kCertificateRefused;
    case session::Notice::proxyRefused:
        return signin_text::kProxyRefused;
    }
    return {};
}

SignInFailure classifySignInFailure(const session::BackendError& error)
{
    using Kind = session::BackendError::Kind;
    switch (error.kind) {
    case Kind::Network:
        // Network failures are split by the two special codes. Any other network code counts as a
        // plain connection failure.
        if (error.code == session::BackendError::kCertificateRefusedCode)
            return SignInFailure::certificate;
        if (error.code == session::BackendError::kProxyRefusedCode)
            return SignInFailure::proxy;
        return SignInFailure::network;
    case Kind::AuthenticationRequired:
        return SignInFailure::wrongCode;
    case Kind::InvalidResponse:
    case Kind::Storage:
        return SignInFailure::other;
    // Only service errors reach the status and code checks below; every other kind has returned
    // already.
    case Kind::Service:
        break;
    }
    // Order matters: a 429 status wins even if the code says "otp_expired".
    if (error.status == 429 || isOneOf(error.code, { "over_email_send_rate_limit", "over_request_rate_limit" }))
        return SignInFailure::rateLimited;
    if (isOneOf(error.code, { "otp_disabled", "signup_disabled" }))
        return SignInFailure::unknownAccount;
    if (isOneOf(error.code, { "otp_expired" }))
        return SignInFailure::wrongCode;
    // Backends older than the error codes answer with these fixed texts.
    const std::string message = base::lowercased(error.message);
    if (contains(message, "security purposes") || contains(message, "rate limit"))
        return SignInFailure::rateLimited;
    if (contains(message, "signups not allowed"))
        return SignInFailure::unknownAccount;
    if (contains(message, "token has expired or is invalid"))
        return SignInFailure::wrongCode;
    return SignInFailure::other;
}

FailureReaction reactToFailure(SignInAction action, const session::BackendError& error)
{
    const SignInFailure failure = classifySignInFailure(error);
    // Certificate and proxy refusals show the same text whichever action failed, since trying
    // again changes nothing.
    if (failure == SignInFailure::certificate)
        return { false, signin_text::kCertificateRefused, false };
    if (failure == SignInFailure::proxy)
        return { false, signin_text::kProxyRefused, false };
    if (action == SignInAction::send) {
        switch (failure) {
        case SignInFailure::rateLimited:
            // A rate-limited send moves on to the code step with no message, as if the code had
            // gone out.
            return { true, std::nullopt, false };
        case SignInFailure::unknownAccount:
            return { false, signin_text::kUnknownAccount, false };
        default:
            return { false, signin_text::kSendFailed, false };
        }
    }
    switch (failure) {
    case SignInFailure::rateLimited:
        // The code may still be right: it is kept for another try.
        return { false, signin_text::kTooManyAttempts, false };
    case SignInFailure::network:
        return { false, signin_text::kVerifyFailed, false };
    // Wrong code, unknown account and other failures empty the typed code. A network failure keeps
    // it for another try.
    default:
        return { false, signin_text::kWrongCode, true };
    }
}

std::string normalizeEmail(std::string_view typed) { return base::lowercased(base::trimSpacesAndTabs(typed)); }

std::string filterCode(std::string_view text)
{
    std::string kept;
    std::size_t count = 0;
    // Counts user-perceived characters, not bytes, and stops after six kept ones. For example, "12
    // 34-567" keeps "123456", and the trailing 7 is never looked at.
    for (const auto& character : base::userCharacters(text)) {
        if (count == SignInModel::kCodeLength)
            break;
        if (base::isNumericCharacter(character)) {
            kept += character;
            ++count;
        }
    }
    return kept;
}

SignInModel::SignInModel(SignInService& service, std::string lastEmail)
    : email(std::move(lastEmail))
    , m_service(service)
{
}

void SignInModel::editEmail(std::string text) { email.set(std::move(text)); }

void SignInModel::editCode(std::string text)
{
    std::string cleaned = filterCode(text);
    // Completeness is measured before the cleaned text is moved into the observable.
    const bool complete = base::userCharacterCount(cleaned) == kCodeLength;
    // Setting the cleaned text may make the view report a further change, which runs this
    // filter again and may start a second verification; that one stops at the busy test.
    code.set(std::move(cleaned));
    if (complete)
        verify();
}

void SignInModel::send() { base::spawn(runSend()); }

void SignInModel::verify() { base::spawn(runVerify()); }

void SignInModel::skip()
{
    // Skipping the send step would leave the typed address raw, so it is normalized here as
    // runSend would.
    email.set(normalizeEmail(email.get()));
    step.set(Step::code);
    error.set(std::nullopt);
    focusRequest.set(Field::code);
}

void SignInModel::back()
{
    step.set(Step::email);
    // The code is emptied so that returning to the code step starts with an empty field.
    code.set("");
    error.set(std::nullopt);
    focusRequest.set(Field::email);
}

SignInModel::Field SignInModel::initialFocus() const { return step.get() == Step::email ? Field::email : Field::code; }

bool SignInModel::canSend() const { return !busy.get() && hasAtSign(email.get()); }

bool SignInModel::canSkip() const { return hasAtSign(email.get()); }

bool SignInModel::canVerify() const { return !busy.get() && base::userCharacterCount(code.get()) == kCodeLength; }

bool SignInModel::canSendAgain() const { return !busy.get(); }

std::string SignInModel::subtitle() const
{
    if (step.get() == Step::email)
        return std::string(signin_text::kEmailSubtitle);
    return std::string(signin_text::kCodeSubtitlePrefix) + email.get() + ".";
}

std::optional<std::string> SignInModel::message() const
{
    // The screen's own error takes precedence over the session notice.
    if (error.get())
        return error.get();
    if (const auto notice = m_service.signInNotice().get())
        return std::string(noticeText(*notice));
    return std::nullopt;
}

base::Task<void> SignInModel::runSend()
{
    std::string address = normalizeEmail(email.get());
    // An address without "@" returns before busy is set, so nothing on the screen changes.
    if (!hasAtSign(address))
        co_return;
    auto alive = m_lifetime.token();
    busy.set(true);
    error.set(std::nullopt);
    // A stale session notice is cleared so that the message line shows only this attempt's
    // outcome.
    m_service.signInNotice().set(std::nullopt);

    base::Task<SignInService::Result> call = m_service.sendCode(address);
    SignInService::Result result = co_await call;
    // The model may have been destroyed during the await; then no member is touched.
    if (!alive)
        co_return;

    if (result.has_value()) {
        moveToCodeStep(std::move(address));
    } else {
        const FailureReaction reaction = reactToFailure(SignInAction::send, result.error());
        if (reaction.toCodeStep)
            moveToCodeStep(std::move(address));
        else if (reaction.message)
            error.set(std::string(*reaction.message));
    }
    // Reached on both success and failure, so the buttons are re-enabled either way.
    busy.set(false);
}

void SignInModel::moveToCodeStep(std::string address)
{
    email.set(std::move(address));
    step.set(Step::code);
    focusRequest.set(Field::code);
}

base::Task<void> SignInModel::runVerify()
{
    if (base::userCharacterCount(code.get()) != kCodeLength)
        co_return;
    // This is the busy test that stops the second verification started by the re-entrant code
    // filter.
    if (busy.get())
        co_return;
    auto alive = m_lifetime.token();
    busy.set(true);
    error.set(std::nullopt);

    // The e-mail is used as stored; send and skip have already normalized it.
    base::Task<SignInService::Result> call = m_service.verifyCode(email.get(), code.get());
    SignInService::Result result = co_await call;
    if (!alive)
        co_return;

    // On success, only busy changes here; the step and the code stay as they are.
    if (!result.has_value()) {
        const FailureReaction reaction = reactToFailure(SignInAction::verify, result.error());
        if (reaction.message)
            error.set(std::string(*reaction.message));
        if (reaction.clearCode)
            code.set("");
    }
    busy.set(false);
}

} // namespace ui
