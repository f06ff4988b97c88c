// A certification authority of the test's own and a server certificate it signed for the
// loopback names, made with openssl into a folder of the test.
#pragma once

#include "base/Expected.hpp"
#include "base/GRef.hpp"

#include <filesystem>
#include <gio/gio.h>
#include <string>

namespace testsupport {

struct TestCertificates {
    // The authority's certificate (PEM), as an administrator would add it to the system store.
    std::filesystem::path authority;
    // The server's certificate and key, for "localhost", 127.0.0.1 and ::1.
    base::GRef<GTlsCertificate> server;
};

// Makes a new authority and server certificate in `folder`; says what failed otherwise.
base::Expected<TestCertificates, std::string> makeTestCertificates(const std::filesystem::path& folder);

} // namespace testsupport
