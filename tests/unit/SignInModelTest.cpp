/*
 * Tests the sign-in screen in two layers: pure rules first (address normalisation, code filtering,
 * which line each backend failure gets, notice texts), then a SignInModel driven against
 * FakeSignIn. The fake records each send or verify as an entry in calls and leaves its answer open
 * until the test calls succeed or fail with that entry's index. Between a call and its answer the
 * test can check busy, step, error, code and focus requests, and can release answers out of order.
 * Cases in one test run in order and depend on earlier steps, such as skip or send reaching the
 * code step.
 */
#include "ui/SignInModel.hpp"
#include "session/SupabaseWire.hpp"
#include "unit/SignInFakeService.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using base::Deferred;
using ui::SignInModel;
using ui::SignInService;
using Step = SignInModel::Step;
using Field = SignInModel::Field;
namespace text = ui::signin_text;

namespace {

using uitest::FakeSignIn;
using uitest::serviceError;

// Shared fixture: a model with no remembered address over one FakeSignIn. The model sits in a
// unique_ptr so a test can destroy it while an answer is still open.
class SignIn : public testing::Test {
protected:
    // Plays the code field: every change of `code` is written back into the field, and the
    // field reports it as a change again, as a text entry does.
    void echoCodeLikeAField()
    {
        // Without this echo, a filtered value would never travel back through editCode. With it,
        // each published code is fed straight back in, so a test also checks that the second pass
        // starts no extra verify.
        m_echo = model->code.observe([this](const std::string& value) { model->editCode(value); });
    }
    // Counts the focus moves the model asks for.
    void recordFocus()
    {
        // Only moves made after this call are recorded, so a test can subscribe after skip to
        // leave out skip's own move to the code field.
        m_focus = model->focusRequest.observe([this](Field field) { focusMoves.push_back(field); });
    }

    // Declared before model, so it is built first and destroyed last; the model, which is
    // constructed over it, is gone before FakeSignIn's destructor answers the calls still open.
    FakeSignIn service;
    std::unique_ptr<SignInModel> model = std::make_unique<SignInModel>(service, "");
    std::vector<Field> focusMoves;

private:
    base::Subscription m_echo;
    base::Subscription m_focus;
};

// C++20 u8 literals are char8_t, which does not compare with std::string; the cast lets UTF-8 test
// text sit beside plain strings.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

} // namespace

// Unicode spaces count as trimmable as well as ASCII ones, but a line break does not. Trimming
// stops at it, so "\n a@b \n" comes back unchanged. Lower-casing uses full mappings, so output can
// be longer than input.
TEST(SignInRules, NormalisesTheAddressByTrimmingSpacesAndTabsThenLowerCasing)
{
    struct Case {
        std::string typed;
        std::string normalised;
    } cases[] = {
        { "  Jan.Novak@Firma.CZ\t", "jan.novak@firma.cz" },
        { u8(u8"\u00a0\u3000eva@x.cz\u2003"), "eva@x.cz" }, // no-break, ideographic and em spaces
        { "\n a@b \n", "\n a@b \n" }, // line breaks stay, and shield the spaces inside them
        { u8(u8"ŽOFIE@ÚŘAD.CZ"), u8(u8"žofie@úřad.cz") },
        { u8(u8"\u0130@x"), u8(u8"i\u0307@x") }, // full mapping: capital I with dot gives two characters
        { "  @  ", "@" },
        { "", "" },
    };
    // The typed input is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ui::normalizeEmail(c.typed), c.normalised) << c.typed;
}

// The limit counts characters, not bytes: six Arabic-Indic digits take twelve bytes and are all
// kept. In "kód: -12.5" only 1, 2 and 5 are numeric, giving "125". A combining mark rides along
// with the digit before it, but a leading mark alone is dropped.
TEST(SignInRules, CodeFilterKeepsUpToSixNumericCharacters)
{
    struct Case {
        std::string input;
        std::string kept;
    } cases[] = {
        { "123 456", "123456" }, { "12a3", "123" }, { "12345678", "123456" }, { "", "" }, { "kód: -12.5", "125" },
        { u8(u8"١٢٣٤٥٦٧"), u8(u8"١٢٣٤٥٦") }, // Arabic-Indic digits are numbers too
        { u8(u8"½①x²"), u8(u8"½①²") }, // fractions, circled and superscript numbers
        // A digit with a combining mark is one character, kept whole and counted once.
        { u8(u8"1\u0301"
             "23456"
             "7"),
            u8(u8"1\u0301"
               "23456") },
        { u8(u8"\u0301"
             "1"),
            "1" }, // a mark on its own is no number
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::filterCode(c.input), c.kept) << c.input;
}

// Each backend failure is classified twice, once as an answer to send and once as an answer to
// verify, because one error can mean different things on each step. A rate limit on send still
// moves on to the code step, while on verify it reads as too many attempts.
TEST(SignInRules, EachFailureGetsItsLineOnEachStep)
{
    using session::BackendError;
    using session::parseErrorAnswer;
    // An empty line means the reaction shows no message at all.
    const std::optional<std::string_view> none;
    struct Case {
        const char* name;
        BackendError error;
        ui::FailureReaction send;
        ui::FailureReaction verify;
    };
    // Only moveOn has true in its first member; the send tests below show that outcome as reaching
    // the code step with no error. Only wrongCode has true in its last member, and the wrong-code
    // test shows it emptying the code.
    const ui::FailureReaction moveOn { true, none, false };
    const ui::FailureReaction unknown { false, text::kUnknownAccount, false };
    const ui::FailureReaction notSent { false, text::kSendFailed, false };
    const ui::FailureReaction wrongCode { false, text::kWrongCode, true };
    const ui::FailureReaction tooMany { false, text::kTooManyAttempts, false };
    const ui::FailureReaction notChecked { false, text::kVerifyFailed, false };
    const ui::FailureReaction untrusted { false, text::kCertificateRefused, false };
    const ui::FailureReaction proxyWants { false, text::kProxyRefused, false };
    // Each "before error codes" case carries only a msg text and no error_code. It must still land
    // where its coded twin lands, so the reaction cannot rest on error_code alone. A gateway's
    // HTML 429 page is treated like a JSON rate limit.
    const Case cases[] = {
        { "resend interval",
            parseErrorAnswer(429,
                R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"For security purposes, you can only request this after 37 seconds."})",
                "", ""),
            moveOn, tooMany },
        { "resend interval, before error codes",
            parseErrorAnswer(429,
                R"({"code":429,"msg":"For security purposes, you can only request this once every 60 seconds"})", "",
                ""),
            moveOn, tooMany },
        { "request limit",
            parseErrorAnswer(
                429, R"({"code":"over_request_rate_limit","message":"Request rate limit reached"})", "", ""),
            moveOn, tooMany },
        { "a gateway's 429 page",
            parseErrorAnswer(429, "<html><body>Too Many Requests</body></html>", "", "Too Many Requests"), moveOn,
            tooMany },
        { "project mail budget, before error codes",
            parseErrorAnswer(400, R"({"msg":"Email rate limit exceeded"})", "", ""), moveOn, tooMany },
        { "unknown address",
            parseErrorAnswer(
                422, R"({"code":422,"error_code":"otp_disabled","msg":"Signups not allowed for otp"})", "", ""),
            unknown, wrongCode },
        { "unknown address, before error codes",
            parseErrorAnswer(400, R"({"code":400,"msg":"Signups not allowed for otp"})", "", ""), unknown, wrongCode },
        { "signups off",
            parseErrorAnswer(
                422, R"({"code":"signup_disabled","message":"Signups not allowed for this instance"})", "", ""),
            unknown, wrongCode },
        { "wrong or expired code",
            parseErrorAnswer(403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})", "", ""),
            notSent, wrongCode },
        { "wrong or expired code, before error codes",
            parseErrorAnswer(401, R"({"msg":"Token has expired or is invalid"})", "", ""), notSent, wrongCode },
        { "accepted without a session", BackendError::authenticationRequired("no session"), notSent, wrongCode },
        { "address the mail service may not reach",
            parseErrorAnswer(400,
                R"({"code":"email_address_not_authorized","message":"Email address \"x\" cannot be used as it is not authorized"})",
                "", ""),
            notSent, wrongCode },
        { "server fault",
            parseErrorAnswer(
                500, R"({"code":"unexpected_failure","message":"Database error querying schema"})", "", ""),
            notSent, wrongCode },
        { "no connection", BackendError::network("Could not connect to server"), notSent, notChecked },
        { "no answer in time", BackendError::timeout(), notSent, notChecked },
        { "a certificate the system does not trust",
            BackendError::certificateRefused("the certificate of hub.example was refused: unknown authority"),
            untrusted, untrusted },
        { "a proxy that wants credentials the user did not give", BackendError::proxyRefused(), proxyWants,
            proxyWants },
        { "unreadable success", BackendError::invalidResponse(200, "not JSON"), notSent, wrongCode },
    };
    // SCOPED_TRACE labels both expectations with the case name, since the two lines share it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::reactToFailure(ui::SignInAction::send, c.error), c.send);
        EXPECT_EQ(ui::reactToFailure(ui::SignInAction::verify, c.error), c.verify);
    }
}

// Compared word for word, so any change to a notice's wording must be made here too.
TEST(SignInRules, EveryNoticeHasItsCzechLine)
{
    EXPECT_EQ(ui::noticeText(session::Notice::connection), "Nepodařilo se spojit s hubem. Zkontrolujte internet.");
    EXPECT_EQ(ui::noticeText(session::Notice::inactiveAccount),
        "Váš účet v hubu není aktivní. Obraťte se na administrátora.");
    EXPECT_EQ(ui::noticeText(session::Notice::sessionEnded), "Přihlášení skončilo. Přihlaste se prosím znovu.");
    EXPECT_EQ(ui::noticeText(session::Notice::unsavedSignIn),
        "Přihlášení se nepodaří zapamatovat: systémová klíčenka je zamčená nebo nedostupná.");
}

// A separate model is built with a remembered address; the fixture's own model plays no part.
TEST_F(SignIn, StartsOnTheEmailStepWithTheRememberedAddress)
{
    SignInModel remembered(service, "eva@firma.cz");
    EXPECT_EQ(remembered.step.get(), Step::email);
    EXPECT_EQ(remembered.email.get(), "eva@firma.cz");
    EXPECT_EQ(remembered.code.get(), "");
    EXPECT_FALSE(remembered.busy.get());
    EXPECT_FALSE(remembered.error.get());
    EXPECT_EQ(remembered.initialFocus(), Field::email);
    EXPECT_EQ(remembered.subtitle(), text::kEmailSubtitle);
}

// The service receives the trimmed, lower-cased address, but the email field shows the typed text
// until the answer arrives. Only a successful send replaces the field with the normalised form and
// asks once for focus on the code field.
TEST_F(SignIn, SendsTheNormalisedAddressAndKeepsItAfterwards)
{
    recordFocus();
    model->editEmail("  Jan.Novak@Firma.CZ ");
    EXPECT_TRUE(model->canSend());
    model->send();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].operation, "send");
    EXPECT_EQ(service.calls[0].email, "jan.novak@firma.cz");
    EXPECT_TRUE(model->busy.get());
    EXPECT_FALSE(model->canSend());
    EXPECT_FALSE(model->canSendAgain());
    EXPECT_EQ(model->email.get(), "  Jan.Novak@Firma.CZ "); // as typed until the answer

    service.succeed(0);
    EXPECT_FALSE(model->busy.get());
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_EQ(model->email.get(), "jan.novak@firma.cz");
    EXPECT_EQ(focusMoves, (std::vector<Field> { Field::code }));
    EXPECT_EQ(model->subtitle(), "Kód jsme poslali na jan.novak@firma.cz.");
    EXPECT_FALSE(model->message());
}

// The @ check runs before anything else in send: no call is made, busy stays false, and the store
// notice is not cleared. Compare the later test, where a send that does start clears the notice.
TEST_F(SignIn, WithoutAnAtSignNothingCanBeSentOrSkipped)
{
    model->editEmail("jan.novak");
    EXPECT_FALSE(model->canSend());
    EXPECT_FALSE(model->canSkip());
    service.notice.set(session::Notice::connection);
    model->send(); // Return in the field
    EXPECT_TRUE(service.calls.empty());
    EXPECT_FALSE(model->busy.get());
    EXPECT_TRUE(service.notice.get()); // not even the notice is cleared
    EXPECT_EQ(model->step.get(), Step::email);
}

// An @ is all canSend and canSkip look for, so "   @ " passes and normalises to "@". When the
// backend refuses it, the model stays on the email step and keeps the text as typed.
TEST_F(SignIn, AnAtSignBetweenSpacesIsSentAsALoneAtSign)
{
    model->editEmail("   @ ");
    EXPECT_TRUE(model->canSend());
    EXPECT_TRUE(model->canSkip());
    model->send();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].email, "@");
    service.fail(0, serviceError(422, "otp_disabled", "Signups not allowed for otp"));
    EXPECT_EQ(model->error.get(), std::string(text::kUnknownAccount));
    EXPECT_EQ(model->step.get(), Step::email);
    EXPECT_EQ(model->email.get(), "   @ ");
}

// Each case builds a fresh store and screen, so index 0 is always this case's send. Only the
// rate-limited case reaches the code step: it replaces the field with the normalised address and
// moves focus there, with no error shown.
TEST_F(SignIn, EachClassOfSendFailureHasItsOutcome)
{
    struct Case {
        const char* description;
        session::BackendError failure;
        Step step;
        std::optional<std::string_view> error;
    } cases[] = {
        { "rate limited",
            serviceError(429, "over_email_send_rate_limit",
                "For security purposes, you can only request this after 37 seconds."),
            Step::code, std::nullopt },
        { "signups off", serviceError(422, "signup_disabled", "Signups not allowed for this instance"), Step::email,
            text::kUnknownAccount },
        { "no connection", session::BackendError::network("unreachable"), Step::email, text::kSendFailed },
        { "service down", serviceError(503, "", "Service Unavailable"), Step::email, text::kSendFailed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        FakeSignIn store;
        SignInModel screen(store, "");
        std::vector<Field> moves;
        // The subscription is kept in a local for the whole iteration, so moves made during fail
        // are still counted.
        auto focus = screen.focusRequest.observe([&](Field field) { moves.push_back(field); });
        screen.editEmail(" Eva@Firma.cz");
        screen.send();
        store.fail(0, c.failure);
        EXPECT_FALSE(screen.busy.get());
        EXPECT_EQ(screen.step.get(), c.step);
        // The expected line is a string_view while error holds a std::string, hence the
        // conversion; an empty case expects no error.
        EXPECT_EQ(screen.error.get(), c.error ? std::optional<std::string>(*c.error) : std::nullopt);
        if (c.step == Step::code) {
            EXPECT_EQ(screen.email.get(), "eva@firma.cz");
            EXPECT_EQ(moves, (std::vector<Field> { Field::code }));
        } else {
            EXPECT_EQ(screen.email.get(), " Eva@Firma.cz");
            EXPECT_TRUE(moves.empty());
        }
    }
}

// The space is filtered out, leaving six digits, which starts a verify from editCode alone. The
// echo then feeds "123456" back while busy, and the explicit verify is ignored too, so exactly one
// call reaches the service.
TEST_F(SignIn, PastingSixDigitsWithASpaceVerifiesExactlyOnce)
{
    echoCodeLikeAField();
    model->skip();
    model->editCode("123 456");
    EXPECT_EQ(model->code.get(), "123456");
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].operation, "verify");
    EXPECT_EQ(service.calls[0].code, "123456");
    EXPECT_TRUE(model->busy.get());
    EXPECT_FALSE(model->canVerify());

    model->verify(); // "Přihlásit" cannot start another one while the first runs
    EXPECT_EQ(service.calls.size(), 1u);
    service.succeed(0);
    EXPECT_FALSE(model->busy.get());
    EXPECT_EQ(model->code.get(), "123456");
}

// Through the echo, "12a" is cut back to "12" before "12a3" arrives, which leaves "123". Neither
// five digits nor an explicit verify with too few starts a call; the sixth digit does.
TEST_F(SignIn, TypingTwoDigitsALetterAndADigitLeavesThreeDigits)
{
    echoCodeLikeAField();
    for (const char* typed : { "1", "12", "12a", "12a3" })
        model->editCode(typed);
    EXPECT_EQ(model->code.get(), "123");
    EXPECT_FALSE(model->canVerify());
    model->verify();
    EXPECT_TRUE(service.calls.empty());
    for (const char* typed : { "1234", "12345" })
        model->editCode(typed);
    EXPECT_FALSE(model->canVerify());
    EXPECT_TRUE(service.calls.empty());
    model->editCode("123456");
    EXPECT_EQ(service.calls.size(), 1u);
}

// After skip, verify uses the address skip stored, already normalised, not the text typed before
// it.
TEST_F(SignIn, PastingEightDigitsKeepsTheFirstSixAndVerifies)
{
    echoCodeLikeAField();
    model->editEmail("eva@firma.cz");
    model->skip();
    model->editCode("12345678");
    EXPECT_EQ(model->code.get(), "123456");
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].email, "eva@firma.cz");
    EXPECT_EQ(service.calls[0].code, "123456");
}

// A wrong code empties the field, and the echo feeds that empty value back without starting
// another verify. Focus is not moved: recording starts after skip, and the list stays empty.
TEST_F(SignIn, AWrongCodeEmptiesTheFieldAndLeavesTheFocus)
{
    echoCodeLikeAField();
    model->editEmail("Eva@firma.cz");
    model->skip();
    recordFocus();
    model->editCode("654321");
    service.fail(0, serviceError(403, "otp_expired", "Token has expired or is invalid"));
    EXPECT_EQ(model->error.get(), std::string(text::kWrongCode));
    EXPECT_EQ(model->message(), std::string(text::kWrongCode));
    EXPECT_EQ(model->code.get(), "");
    EXPECT_FALSE(model->busy.get());
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_TRUE(focusMoves.empty());
    EXPECT_EQ(service.calls.size(), 1u); // emptying the field verifies nothing
}

// A network failure keeps the code, unlike a wrong code, so pressing the button again repeats the
// verify with the same digits as a second call.
TEST_F(SignIn, ACodeThatCouldNotBeCheckedStaysForAnotherTry)
{
    echoCodeLikeAField();
    model->editEmail("eva@firma.cz");
    model->skip();
    model->editCode("654321");
    service.fail(0, session::BackendError::network("unreachable"));
    EXPECT_EQ(model->error.get(), std::string(text::kVerifyFailed));
    EXPECT_EQ(model->code.get(), "654321");
    EXPECT_FALSE(model->busy.get());
    model->verify(); // "Přihlásit"
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[1].code, "654321");
}

TEST_F(SignIn, VerifyUsesTheStoredAddressUnchanged)
{
    model->editEmail("eva@firma.cz");
    model->skip();
    // The stored address is used as it is, even if it was changed after the skip.
    model->editEmail("Other@Firma.cz ");
    model->editCode("111111");
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].email, "Other@Firma.cz ");
}

// The store sets its notice before the success arrives. The model stays on the code step with the
// code intact, and message() shows the notice because there is no error of the model's own.
TEST_F(SignIn, AnAcceptedCodeForARefusedAccountShowsTheStoreNotice)
{
    model->editEmail("eva@firma.cz");
    model->skip();
    model->editCode("123456");
    service.notice.set(session::Notice::inactiveAccount);
    service.succeed(0);
    EXPECT_FALSE(model->busy.get());
    EXPECT_EQ(model->code.get(), "123456");
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_EQ(model->message(), "Váš účet v hubu není aktivní. Obraťte se na administrátora.");
}

// Skip normalises the address itself, without any backend call. A partial code typed earlier
// survives the move to the code step.
TEST_F(SignIn, SkipNormalisesAndMovesOnWithoutTheBackend)
{
    recordFocus();
    model->editEmail(" Eva@Firma.CZ");
    model->editCode("12");
    model->skip();
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(model->email.get(), "eva@firma.cz");
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_EQ(model->code.get(), "12");
    EXPECT_EQ(model->initialFocus(), Field::code);
    EXPECT_EQ(focusMoves, (std::vector<Field> { Field::code }));
}

// A resend that fails on the code step keeps both the step and the code; a later successful resend
// clears the error but still keeps the code. The three focus moves come from skip, the successful
// resend and back, in that order.
TEST_F(SignIn, OtherEmailClearsCodeAndErrorWhileSendAgainKeepsTheCode)
{
    echoCodeLikeAField();
    recordFocus();
    model->editEmail("eva@firma.cz");
    model->skip();
    model->editCode("12");
    model->send(); // "Poslat znovu"
    service.fail(0, serviceError(500, "", "Internal Server Error"));
    EXPECT_EQ(model->error.get(), std::string(text::kSendFailed));
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_EQ(model->code.get(), "12");

    model->send();
    service.succeed(1);
    EXPECT_EQ(model->code.get(), "12");
    EXPECT_FALSE(model->error.get());

    model->back(); // "Jiný e-mail"
    EXPECT_EQ(model->step.get(), Step::email);
    EXPECT_EQ(model->code.get(), "");
    EXPECT_FALSE(model->error.get());
    EXPECT_EQ(model->email.get(), "eva@firma.cz");
    EXPECT_EQ(focusMoves, (std::vector<Field> { Field::code, Field::code, Field::email }));
}

// message() prefers the model's own error over the store's notice. Starting a send clears both, so
// a failed send followed by a new notice still shows the send error until the next send.
TEST_F(SignIn, OwnErrorWinsOverTheStoreNoticeAndANewSendClearsBoth)
{
    service.notice.set(session::Notice::connection);
    EXPECT_EQ(model->message(), "Nepodařilo se spojit s hubem. Zkontrolujte internet.");
    model->editEmail("eva@firma.cz");
    model->send();
    EXPECT_FALSE(service.notice.get()); // cleared when the send starts
    service.fail(0, session::BackendError::timeout());
    service.notice.set(session::Notice::inactiveAccount);
    EXPECT_EQ(model->message(), std::string(text::kSendFailed));

    model->send();
    EXPECT_FALSE(model->error.get());
    EXPECT_FALSE(service.notice.get());
    EXPECT_FALSE(model->message());
}

// Nothing stops a second send while the first runs. The fake answers call 1 first: that failure
// clears busy and sets the error. The later success of call 0 still moves to the code step but
// leaves the error standing.
TEST_F(SignIn, OverlappingSendsEachWriteTheirOutcomeAndTheFirstToEndClearsBusy)
{
    model->editEmail("Eva@firma.cz");
    model->send();
    model->send(); // Return pressed again while the first send runs
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_TRUE(model->busy.get());

    service.fail(1, serviceError(503, "", "Service Unavailable"));
    EXPECT_FALSE(model->busy.get()); // the first to end clears it
    EXPECT_EQ(model->error.get(), std::string(text::kSendFailed));
    EXPECT_EQ(model->step.get(), Step::email);

    service.succeed(0);
    EXPECT_EQ(model->step.get(), Step::code);
    EXPECT_EQ(model->email.get(), "eva@firma.cz");
    EXPECT_FALSE(model->busy.get());
    EXPECT_EQ(model->error.get(), std::string(text::kSendFailed)); // a success does not clear it
}

// The late success moves the screen back to the code step even though the user had already gone
// back to email.
TEST_F(SignIn, ASendThatSucceedsAfterOtherEmailReturnsToTheCodeStep)
{
    model->editEmail("eva@firma.cz");
    model->skip();
    model->send(); // "Poslat znovu"
    model->back(); // "Jiný e-mail" while it runs
    EXPECT_EQ(model->step.get(), Step::email);
    service.succeed(0);
    EXPECT_EQ(model->step.get(), Step::code);
}

// The open send keeps busy set, so after skip neither the automatic verify from six digits nor the
// button starts one. Once it is answered, one of the next two lines starts the verify as call 1.
// Resolving it after the model is reset must not reach the destroyed model; SUCCEED records that
// getting through is the whole check.
TEST_F(SignIn, ActionsWaitingWhenTheScreenGoesAwayTouchNothing)
{
    model->editEmail("eva@firma.cz");
    model->send();
    model->skip();
    model->editCode("123456");
    ASSERT_EQ(service.calls.size(), 1u); // the send still holds busy
    model->verify();
    EXPECT_EQ(service.calls.size(), 1u);
    service.succeed(0);
    model->editCode("123456");
    model->verify();
    ASSERT_EQ(service.calls.size(), 2u);
    model.reset(); // a successful sign-in replaces the screen before the answer arrives
    service.succeed(1);
    SUCCEED();
}
