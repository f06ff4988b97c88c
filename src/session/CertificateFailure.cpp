/*
 * Turns a refused certificate into Czech text: each set flag becomes one line under the host,
 * followed by subject, issuer and validity.
 */
#include "session/CertificateFailure.hpp"

#include <utility>

namespace session {

std::vector<std::string> certificateFlagWords(unsigned flags)
{
    // The table's order fixes the order of the words. Bits outside the table are ignored, so flags
    // holding only such bits get the fallback word.
    static const std::pair<unsigned, const char*> kWords[] = {
        { kCertificateUnknownIssuer, "vydavatel certifikátu není důvěryhodný (neznámá certifikační autorita)" },
        { kCertificateWrongHost, "certifikát nepatří této adrese" },
        { kCertificateNotYetValid, "platnost certifikátu ještě nezačala" },
        { kCertificateExpired, "platnost certifikátu vypršela" },
        { kCertificateRevoked, "certifikát byl odvolán" },
        { kCertificateInsecure, "certifikát používá nebezpečný algoritmus" },
        { kCertificateOtherError, "certifikát je neplatný" },
    };
    std::vector<std::string> words;
    for (const auto& [flag, word] : kWords) {
        if (flags & flag)
            words.emplace_back(word);
    }
    if (words.empty())
        words.emplace_back("neznámá chyba");
    return words;
}

std::string certificateDetails(const CertificateFailure& failure)
{
    // Every error word goes on its own indented line beneath the "Chyby:" heading.
    std::string text = "Server: " + failure.host + "\nChyby:";
    for (const auto& word : certificateFlagWords(failure.flags))
        text += "\n  – " + word;
    // Appends one labelled line, writing a fixed placeholder word when the field is empty, so that
    // all four lines always appear.
    auto line = [&text](const char* label, const std::string& value) {
        text += std::string("\n") + label + (value.empty() ? "neznámý" : value);
    };
    line("Subjekt: ", failure.subject);
    line("Vydavatel: ", failure.issuer);
    line("Platný od: ", failure.validFrom);
    line("Platný do: ", failure.validUntil);
    return text;
}

} // namespace session
