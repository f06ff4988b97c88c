/*
 * Turns gathered diagnostic facts into a plain Czech text report and strips anything that could
 * identify or impersonate the user. `diagnosticText` writes one labelled fact per line, grouped
 * into sections, then hands the whole text to `redactSecrets`. That function replaces the listed
 * secrets longest first, then any signed-token-shaped run, then any e-mail-shaped run, each with
 * the same "[skryto]" marker. The helpers in the anonymous namespace only format values or scan
 * characters.
 */
#include "app/DiagnosticReport.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <sstream>

namespace app {
namespace {
    constexpr std::string_view kHidden = "[skryto]";

    // Characters that may stand in an e-mail address's local part or domain, and in the
    // parts of a signed token (base64url and its dots).
    bool isAddressChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+' || c == '%';
    }
    bool isTokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

    // An empty secret is skipped; otherwise `find("")` would match at every position. The next
    // search starts after the inserted marker, so a marker is never searched again.
    void replaceAll(std::string& text, const std::string& secret)
    {
        if (secret.empty())
            return;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kHidden.size()))
            text.replace(at, secret.size(), kHidden);
    }

    // Replaces each "local@domain.tld" run: the characters around an "@" as far as they may
    // belong to an address, when the domain holds a dot.
    void hideAddresses(std::string& text)
    {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
            std::size_t begin = at;
            while (begin > 0 && isAddressChar(text[begin - 1]))
                --begin;
            std::size_t end = at + 1;
            while (end < text.size() && isAddressChar(text[end]))
                ++end;
            const auto domain = std::string_view(text).substr(at + 1, end - at - 1);
            // A bare "@" with nothing before it, or with a domain lacking a dot (as in
            // "user@localhost"), is left alone.
            if (begin == at || domain.find('.') == std::string_view::npos)
                continue;
            text.replace(begin, end - begin, kHidden);
            // Set one short of the marker's end, so the loop's `at + 1` resumes just after the
            // replacement.
            at = begin + kHidden.size() - 1;
        }
    }

    // Signed tokens start with the base64url of '{"' ("eyJ") and have three dotted parts.
    void hideSignedTokens(std::string& text)
    {
        for (auto at = text.find("eyJ"); at != std::string::npos; at = text.find("eyJ", at + 1)) {
            std::size_t end = at;
            int dots = 0;
            // The run stretches as far as token characters go, counting its dots; fewer than two
            // dots means it is not treated as a signed token, and the search moves on one
            // character.
            while (end < text.size() && isTokenChar(text[end]))
                dots += text[end++] == '.';
            if (dots < 2)
                continue;
            text.replace(at, end - at, kHidden);
        }
    }

    std::string utcTime(double unixSeconds)
    {
        // Flooring drops the fraction of a second, so 1.9 and 1.0 print as the same second;
        // gmtime_r gives UTC whatever the local zone.
        const std::time_t seconds = static_cast<std::time_t>(std::floor(unixSeconds));
        std::tm parts {};
        gmtime_r(&seconds, &parts);
        // "YYYY-MM-DD HH:MM:SS UTC" is 23 characters, which fits in 32 with its terminator.
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
        return buffer;
    }

    const char* pageState(web::PageProblem problem)
    {
        switch (problem) {
        case web::PageProblem::none:
            return "zobrazena";
        case web::PageProblem::unreachable:
            return "hub nedostupný";
        case web::PageProblem::crashedRepeatedly:
            return "opakovaně spadla";
        case web::PageProblem::certificate:
            return "certifikát hubu odmítnut";
        }
        // Reached only for a value outside the listed enumerators.
        return "?";
    }

    const char* yesNo(bool value) { return value ? "ano" : "ne"; }
} // namespace

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets)
{
    // Longest first, so that a secret holding another (a token holding the user id) goes whole.
    std::vector<std::string> ordered(secrets);
    // Example: the token "abc123xyz" and the user id "123". If the id went first, "abc[skryto]xyz"
    // would be left and the token would no longer match; longest first hides it whole.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& secret : ordered)
        replaceAll(text, secret);
    hideSignedTokens(text);
    hideAddresses(text);
    return text;
}

std::string diagnosticText(const DiagnosticFacts& facts)
{
    std::ostringstream out;
    out << "Verze\n";
    out << "  VELTAN Hub: " << facts.versions.client << "\n";
    out << "  WebKitGTK: " << facts.versions.webkit << "\n";
    out << "  GTK: " << facts.versions.gtk << "\n";
    out << "  libadwaita: " << facts.versions.adwaita << "\n";
    out << "Vykreslování\n";
    out << "  stránky přes OpenGL: " << yesNo(facts.webAcceleration) << "\n";
    out << "  GTK kreslí: " << (facts.gskRenderer.empty() ? "výchozím způsobem" : facts.gskRenderer) << "\n";
    out << "Síť\n";
    out << "  dostupná: " << yesNo(facts.network.available) << "\n";
    out << "  spojení: " << facts.network.connectivity << "\n";
    out << "Klíčenka\n";
    out << "  čeká na odemčení nebo spuštění: " << yesNo(facts.keyring.waiting) << "\n";
    out << "  zápis čeká na opakování: " << yesNo(facts.keyring.writePending) << "\n";
    out << "  relaci nelze uložit: " << yesNo(facts.keyring.unsaved) << "\n";
    out << "Relace\n";
    out << "  stav: " << facts.phase << "\n";
    out << "  přihlášen: " << yesNo(facts.session.has_value()) << "\n";
    out << "  čeká na hub: " << yesNo(facts.waitingForHub) << "\n";
    if (const auto& session = facts.session) {
        // Remaining seconds are measured entirely in the backend's clock: expiresAt 1000 and
        // backendNow 940 print "zbývá 60 s".
        out << "  platnost tokenu do (čas backendu): " << utcTime(session->expiresAt) << ", zbývá "
            << std::lround(session->expiresAt - session->backendNow) << " s\n";
        out << "  posun hodin backendu proti počítači: " << std::lround(session->clockOffset) << " s"
            << (session->clockOff ? " (hodiny nejdou správně)" : "") << "\n";
    }
    out << "Stránky sekcí\n";
    if (facts.pages.empty())
        out << "  žádná\n";
    for (const auto& [key, problem] : facts.pages)
        out << "  " << key << ": " << pageState(problem) << "\n";
    out << "Poslední rozhodnutí\n";
    for (const auto& decision : facts.decisions)
        out << "  " << decision << "\n";
    // Redaction covers the whole report, not only the decision lines, so a secret in any field is
    // hidden too.
    return redactSecrets(out.str(), facts.secrets);
}

} // namespace app
