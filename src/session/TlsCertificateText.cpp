/*
 * Fills a CertificateFailure from a refused connection: the raw GLib error flags, the host named
 * in the address, and the certificate's subject, issuer and validity dates as text. The static
 * asserts tie the client's own certificate-error constants to GLib's flag values, so the flags
 * stored as a plain unsigned number can be tested against those constants. The two helpers take
 * over the strings and dates GLib hands back and free them.
 */
#include "session/TlsCertificateText.hpp"

#include "base/GUnique.hpp"

namespace session {
namespace {
    static_assert(
        static_cast<unsigned>(kCertificateUnknownIssuer) == static_cast<unsigned>(G_TLS_CERTIFICATE_UNKNOWN_CA));
    static_assert(
        static_cast<unsigned>(kCertificateWrongHost) == static_cast<unsigned>(G_TLS_CERTIFICATE_BAD_IDENTITY));
    static_assert(
        static_cast<unsigned>(kCertificateNotYetValid) == static_cast<unsigned>(G_TLS_CERTIFICATE_NOT_ACTIVATED));
    static_assert(static_cast<unsigned>(kCertificateExpired) == static_cast<unsigned>(G_TLS_CERTIFICATE_EXPIRED));
    static_assert(static_cast<unsigned>(kCertificateRevoked) == static_cast<unsigned>(G_TLS_CERTIFICATE_REVOKED));
    static_assert(static_cast<unsigned>(kCertificateInsecure) == static_cast<unsigned>(G_TLS_CERTIFICATE_INSECURE));
    static_assert(
        static_cast<unsigned>(kCertificateOtherError) == static_cast<unsigned>(G_TLS_CERTIFICATE_GENERIC_ERROR));

    // Takes over `time` and unrefs it after formatting; a certificate without that date gives "".
    std::string utc(GDateTime* time)
    {
        if (!time)
            return {};
        base::GUnique<gchar> text(g_date_time_format(time, "%Y-%m-%d %H:%M:%S UTC"));
        g_date_time_unref(time);
        return text ? text.get() : "";
    }

    // Frees the GLib string it is given; a null string gives "".
    std::string text(gchar* owned)
    {
        base::GUnique<gchar> value(owned);
        return value ? value.get() : "";
    }
} // namespace

CertificateFailure describeRefusedCertificate(
    const char* address, GTlsCertificate* certificate, GTlsCertificateFlags errors)
{
    CertificateFailure failure;
    failure.flags = static_cast<unsigned>(errors);
    if (address) {
        // An address that does not parse as a URI, or has no host, leaves the host empty.
        if (GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr)) {
            failure.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
            g_uri_unref(uri);
        }
    }
    if (certificate) {
        failure.subject = text(g_tls_certificate_get_subject_name(certificate));
        failure.issuer = text(g_tls_certificate_get_issuer_name(certificate));
        failure.validFrom = utc(g_tls_certificate_get_not_valid_before(certificate));
        failure.validUntil = utc(g_tls_certificate_get_not_valid_after(certificate));
    }
    return failure;
}

} // namespace session
