// A certificate the hub or its backend presented and that was refused, in words an
// administrator can act on.
#pragma once

#include <string>
#include <vector>

namespace session {

// Why a certificate was refused; the values are GLib's GTlsCertificateFlags (the adapters
// check that they agree).
enum CertificateFlag : unsigned {
    kCertificateUnknownIssuer = 1u << 0,
    kCertificateWrongHost = 1u << 1,
    kCertificateNotYetValid = 1u << 2,
    kCertificateExpired = 1u << 3,
    kCertificateRevoked = 1u << 4,
    kCertificateInsecure = 1u << 5,
    kCertificateOtherError = 1u << 6,
};

struct CertificateFailure {
    // The host the connection was for.
    std::string host;
    // CertificateFlag bits.
    unsigned flags = 0;
    // The certificate's subject and issuer as distinguished names, and its validity in UTC
    // ("2026-01-31 12:00:00 UTC"); empty when not known.
    std::string subject;
    std::string issuer;
    std::string validFrom;
    std::string validUntil;

    bool operator==(const CertificateFailure&) const = default;
};

// Each flag of `flags` in Czech, in the order of the enum; "neznámá chyba" for none.
std::vector<std::string> certificateFlagWords(unsigned flags);

// The lines an administrator reads: host, errors, subject, issuer, validity.
std::string certificateDetails(const CertificateFailure& failure);

} // namespace session
