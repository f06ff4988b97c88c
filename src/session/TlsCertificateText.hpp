// Reads a refused TLS certificate (GLib's GTlsCertificate and its errors) into the words an
// administrator is shown.
#pragma once

#include "session/CertificateFailure.hpp"

#include <gio/gio.h>

namespace session {

// The failure of a connection to `address` (a URL; its host is named) whose `certificate`
// (may be null) was refused for `errors`.
CertificateFailure describeRefusedCertificate(
    const char* address, GTlsCertificate* certificate, GTlsCertificateFlags errors);

} // namespace session
