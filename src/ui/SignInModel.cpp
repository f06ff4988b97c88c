#include "ui/SignInModel.hpp"

#include "base/UnicodeText.hpp"

namespace ui {
namespace {

    bool hasAtSign(std::string_view text) { return text.find('@') != std::string_view::npos; }

    bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases)
    {
        for (auto phrase : phrases) {
            if (text.find(phrase) != std::string_view::npos)
                return true;
        }
        return false;
    }

} // namespace

SendFailure classifySendFailure(std::string_view description)
{
    const std::string text = base::lowercased(description);
    if (containsAny(text, { "rate", "429", "security purposes" }))
        return SendFailure::rateLimited;
    if (containsAny(text, { "signup", "not allowed", "not found" }))
        return SendFailure::unknownAccount;
    return SendFailure::other;
}

std::string normalizeEmail(std::string_view typed) { return base::lowercased(base::trimSpacesAndTabs(typed)); }

std::string filterCode(std::string_view text)
{
    std::string kept;
    std::size_t count = 0;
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
    email.set(normalizeEmail(email.get()));
    step.set(Step::code);
    error.set(std::nullopt);
    focusRequest.set(Field::code);
}

void SignInModel::back()
{
    step.set(Step::email);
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
    if (error.get())
        return error.get();
    return m_service.signInNotice().get();
}

base::Task<void> SignInModel::runSend()
{
    std::string address = normalizeEmail(email.get());
    if (!hasAtSign(address))
        co_return;
    auto alive = m_lifetime.token();
    busy.set(true);
    error.set(std::nullopt);
    m_service.signInNotice().set(std::nullopt);

    base::Task<SignInService::Result> call = m_service.sendCode(address);
    SignInService::Result result = co_await call;
    if (!alive)
        co_return;

    const bool moveOn = result.has_value() || classifySendFailure(result.error()) == SendFailure::rateLimited;
    if (moveOn) {
        email.set(std::move(address));
        step.set(Step::code);
        focusRequest.set(Field::code);
    } else if (classifySendFailure(result.error()) == SendFailure::unknownAccount) {
        error.set(std::string(signin_text::kUnknownAccount));
    } else {
        error.set(std::string(signin_text::kSendFailed));
    }
    busy.set(false);
}

base::Task<void> SignInModel::runVerify()
{
    if (base::userCharacterCount(code.get()) != kCodeLength)
        co_return;
    if (busy.get())
        co_return;
    auto alive = m_lifetime.token();
    busy.set(true);
    error.set(std::nullopt);

    base::Task<SignInService::Result> call = m_service.verifyCode(email.get(), code.get());
    SignInService::Result result = co_await call;
    if (!alive)
        co_return;

    if (!result.has_value()) {
        error.set(std::string(signin_text::kWrongCode));
        code.set("");
    }
    busy.set(false);
}

} // namespace ui
