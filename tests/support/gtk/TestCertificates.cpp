/*
 * Makes a throwaway certification authority and a server certificate by running the openssl
 * command line three times in the target folder, then loads the server pair as a GTlsCertificate.
 * Each step reads files the step before wrote, so the order matters: the authority's key and
 * self-signed certificate, the server key and signing request, then the signing with the extension
 * file. The first step that fails ends the chain, and its error output becomes the error.
 */
#include "support/gtk/TestCertificates.hpp"

#include <fstream>
#include <optional>
#include <vector>

namespace testsupport {
namespace {
    // Runs openssl with `arguments` in `folder`; its message when it fails.
    std::optional<std::string> openssl(const std::filesystem::path& folder, std::vector<std::string> arguments)
    {
        // argv points into the by-value copy `arguments`, which lives until the spawn returns. The
        // program is found through PATH.
        std::vector<char*> argv { const_cast<char*>("openssl") };
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        gchar* errors = nullptr;
        gint status = 0;
        GError* error = nullptr;
        // Standard output is discarded and standard error is captured. The working directory is
        // `folder`, so the relative file names resolve there.
        const bool ran = g_spawn_sync(folder.c_str(), argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             nullptr, &errors, &status, &error)
            != FALSE;
        // If the spawn itself failed, the message comes from the GError; otherwise it is the
        // captured standard error.
        std::string message = ran ? (errors ? errors : "") : error->message;
        g_free(errors);
        g_clear_error(&error);
        // A nonzero exit status counts as a failure even when the spawn worked, giving for example
        // "openssl x509: " followed by openssl's message.
        if (ran && g_spawn_check_wait_status(status, nullptr))
            return std::nullopt;
        return "openssl " + arguments.front() + ": " + message;
    }
} // namespace

base::Expected<TestCertificates, std::string> makeTestCertificates(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // The subject alternative names cover the loopback names; "IP:::1" is "IP:" followed by ::1.
    std::ofstream(folder / "server.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n";
    const std::vector<std::vector<std::string>> steps = {
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
            "-out", "ca.pem", "-days", "2", "-subj", "/O=VELTAN Test/CN=VELTAN Test CA" },
        { "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key", "-out",
            "server.csr", "-subj", "/CN=localhost" },
        { "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "server.ext" },
    };
    for (const auto& step : steps) {
        if (auto failed = openssl(folder, step))
            return base::unexpected(*failed);
    }
    GError* error = nullptr;
    // The GTlsCertificate also needs the private key, which the second step wrote to server.key.
    GTlsCertificate* server
        = g_tls_certificate_new_from_files((folder / "server.pem").c_str(), (folder / "server.key").c_str(), &error);
    if (!server) {
        std::string message = error->message;
        g_error_free(error);
        return base::unexpected(message);
    }
    return TestCertificates { folder / "ca.pem", base::GRef<GTlsCertificate>::adopt(server) };
}

} // namespace testsupport
