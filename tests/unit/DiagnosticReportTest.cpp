#include "app/DiagnosticReport.hpp"

#include <gtest/gtest.h>

namespace {

const std::string kAccessToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1LTEiLCJleHAiOjE3MDAwMDAwMDB9.c2lnbmF0dXJl";
const std::string kRefreshToken = "r3fr3sh-t0k3n-xyz";
const std::string kEmail = "worker@veltan.test";
const std::string kUserId = "0b7a1c52-91d4-4f0e-9a51-3f1f0c2d4e5a";

app::DiagnosticFacts signedInFacts()
{
    app::DiagnosticFacts facts;
    facts.versions = { "1.4.0", "2.50.6", "4.8.3", "1.2.2" };
    facts.webAcceleration = false;
    facts.gskRenderer = "cairo";
    facts.network = { .available = true, .connectivity = "full" };
    facts.keyring = { .waiting = false, .writePending = true, .unsaved = false };
    facts.phase = "signedIn";
    facts.session = app::DiagnosticFacts::Session {
        .expiresAt = 1'700'003'600, .backendNow = 1'700'000'000, .clockOffset = -7200.4, .clockOff = true
    };
    facts.pages = { { "prehled", web::PageProblem::none }, { "ukoly", web::PageProblem::unreachable } };
    // Decisions as a careless caller might have logged them: every secret must still go.
    facts.decisions = {
        "session: renewed, expires in 3600 s",
        "session: took over tokens " + kAccessToken + " for " + kUserId,
        "keyring: stored refresh " + kRefreshToken,
        "pages: a page of " + kEmail + " reloaded",
        "pages: another address x.y+z@firma.cz and a token eyJa.eyJb.c",
    };
    facts.secrets = { kAccessToken, kRefreshToken, kEmail, kUserId };
    return facts;
}

TEST(DiagnosticReport, HoldsTheStatesAndNoSecret)
{
    const std::string text = app::diagnosticText(signedInFacts());
    for (const char* expected : { "VELTAN Hub: 1.4.0", "WebKitGTK: 2.50.6", "GTK: 4.8.3", "libadwaita: 1.2.2",
             "stránky přes OpenGL: ne", "GTK kreslí: cairo", "spojení: full", "zápis čeká na opakování: ano",
             "stav: signedIn", "přihlášen: ano", "2023-11-14 23:13:20 UTC, zbývá 3600 s",
             "posun hodin backendu proti počítači: -7200 s (hodiny nejdou správně)", "prehled: zobrazena",
             "ukoly: hub nedostupný", "session: renewed, expires in 3600 s" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    for (const auto& secret : { kAccessToken, kRefreshToken, kEmail, kUserId, std::string("eyJ"),
             std::string("x.y+z@firma.cz"), std::string("@") })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
}

TEST(DiagnosticReport, SignedOutHasNoSessionLines)
{
    auto facts = signedInFacts();
    facts.phase = "signedOut";
    facts.session.reset();
    facts.pages.clear();
    const std::string text = app::diagnosticText(facts);
    EXPECT_NE(text.find("přihlášen: ne"), std::string::npos) << text;
    EXPECT_EQ(text.find("platnost tokenu"), std::string::npos) << text;
    EXPECT_NE(text.find("Stránky sekcí\n  žádná\n"), std::string::npos) << text;
}

TEST(DiagnosticReport, RedactionLeavesOrdinaryTextAlone)
{
    struct Row {
        const char* name;
        std::string text;
        std::string redacted;
    };
    const Row rows[] = {
        { "plain text", "renewal due in 120 s", "renewal due in 120 s" },
        { "an at sign without a domain", "retry @ 5 s", "retry @ 5 s" },
        { "an address", "sent to a.b@c.cz.", "sent to [skryto]" },
        { "a signed token among words", "token eyJx.eyJy.z ok", "token [skryto] ok" },
        { "eyJ without dots", "eyJust a word", "eyJust a word" },
        { "a listed secret inside a word", "id=abc123def", "id=[skryto]" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(app::redactSecrets(row.text, { "abc123def", "" }), row.redacted) << row.name;
}

} // namespace
