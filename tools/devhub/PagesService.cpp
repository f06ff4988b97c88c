/*
 * Answers the pages host. respond() routes by path and method to the report sink, the
 * configuration script, three fixed downloads, or files from the pages directory, falling back to
 * index.html. handle() runs respond() and, when asked, rewrites the finished body so that only
 * half of it goes out. The cut and broken downloads both hook libsoup's "wrote-body-data" signal
 * and then, from an idle callback on the main loop, steal the connection from libsoup and close
 * it.
 */
#include "PagesService.hpp"

#include "base/GUnique.hpp"

#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace devhub {

namespace {
    // Bytes sent of the broken download before the connection is closed, and the length
    // it announces.
    constexpr std::size_t kBrokenSent = 512;
    // Far more than kBrokenSent, so the client is left waiting for bytes that never come.
    constexpr goffset kBrokenAnnounced = 100000;

    // Tried in table order as suffixes of the resolved file path; an unlisted suffix is served as
    // generic bytes.
    const char* contentTypeFor(const std::string& path)
    {
        static const std::pair<const char*, const char*> types[] = {
            { ".html", "text/html; charset=utf-8" },
            { ".js", "text/javascript; charset=utf-8" },
            { ".mjs", "text/javascript; charset=utf-8" },
            { ".css", "text/css; charset=utf-8" },
            { ".json", "application/json; charset=utf-8" },
            { ".map", "application/json; charset=utf-8" },
            { ".svg", "image/svg+xml" },
            { ".png", "image/png" },
            { ".jpg", "image/jpeg" },
            { ".ico", "image/vnd.microsoft.icon" },
            { ".pdf", "application/pdf" },
            { ".txt", "text/plain; charset=utf-8" },
            { ".wasm", "application/wasm" },
        };
        for (const auto& [suffix, type] : types) {
            if (g_str_has_suffix(path.c_str(), suffix))
                return type;
        }
        return "application/octet-stream";
    }

    std::string realPath(const std::string& path)
    {
        // realpath resolves symlinks and "..", and gives null for a path that does not exist,
        // which becomes an empty string here.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
        return resolved ? std::string(resolved.get()) : std::string();
    }

    // The file below `root` that a request path names, or nothing: every segment is decoded
    // on its own and must be a plain name, and the resolved file must lie inside `root`.
    std::optional<std::string> fileForPath(const std::string& root, const std::string& requestPath)
    {
        std::string relative;
        gchar** segments = g_strsplit(requestPath.c_str(), "/", -1);
        bool plain = true;
        for (gchar** segment = segments; *segment && plain; ++segment) {
            if (!**segment)
                continue;
            // "/" is passed as illegal, so a segment holding "%2F" fails to decode; "%2e%2e"
            // decodes to ".." and is refused too, so "/a%2Fb" and "/%2e%2e/x" both yield nothing.
            base::GUnique<gchar> name(g_uri_unescape_string(*segment, "/"));
            if (!name || !*name || g_strcmp0(name.get(), ".") == 0 || g_strcmp0(name.get(), "..") == 0)
                plain = false;
            else
                relative += std::string("/") + name.get();
        }
        g_strfreev(segments);
        if (!plain || relative.empty())
            return std::nullopt;
        // The resolved file must start with the resolved root plus "/", which turns away a symlink
        // leading out of the root and a sibling such as "/srv/pages2/x" for root "/srv/pages"; a
        // directory fails the regular-file test.
        std::string rootPath = realPath(root);
        std::string file = realPath(root + relative);
        if (rootPath.empty() || file.rfind(rootPath + "/", 0) != 0
            || !g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
            return std::nullopt;
        return file;
    }

    // Each object's byte offset is recorded just before it is appended, and the cross-reference
    // table lists those offsets after the free entry for object 0, so "startxref" and /Size
    // (objects plus one, 6 here) match the text that was built.
    std::string samplePdf()
    {
        const std::string text = "BT /F1 24 Tf 72 760 Td (Nabidka 1) Tj ET\n";
        std::vector<std::string> objects {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        };
        std::string pdf = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        std::size_t xref = pdf.size();
        pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (auto offset : offsets) {
            // Each entry is exactly 20 bytes with its "\n", as the PDF table format requires; an
            // offset of 9 prints as "0000000009 00000 n ".
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            pdf += entry;
        }
        pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    }

    gboolean closeConnection(gpointer data)
    {
        auto* message = static_cast<SoupServerMessage*>(data);
        // Once stolen, the stream is this code's to close and release; the message reference taken
        // for the idle source is dropped after it.
        if (GIOStream* stream = soup_server_message_steal_connection(message)) {
            g_io_stream_close(stream, nullptr, nullptr);
            g_object_unref(stream);
        }
        g_object_unref(message);
        return G_SOURCE_REMOVE;
    }

    void closeAfterFirstBytes(SoupServerMessage* message, guint, gpointer)
    {
        // The announced length is never reached: once the first bytes are out, the
        // connection ends (from the main loop, not inside libsoup's write).
        g_signal_handlers_disconnect_by_func(message, reinterpret_cast<gpointer>(&closeAfterFirstBytes), nullptr);
        // The handler disconnects itself so later chunks queue no further closes, and the extra
        // reference keeps the message alive until the idle callback runs.
        g_idle_add(&closeConnection, g_object_ref(message));
    }

    gboolean resetConnection(gpointer data)
    {
        auto* message = static_cast<SoupServerMessage*>(data);
        if (GIOStream* stream = soup_server_message_steal_connection(message)) {
            // A reset rather than an orderly close: a client may take an orderly close as the
            // end of the body.
            if (G_IS_SOCKET_CONNECTION(stream)) {
                int fd = g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)));
                // SO_LINGER on with a zero timeout makes close() send a TCP reset and discard
                // unsent data.
                linger reset { 1, 0 };
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            g_io_stream_close(stream, nullptr, nullptr);
            g_object_unref(stream);
        }
        g_object_unref(message);
        return G_SOURCE_REMOVE;
    }

    void resetAfterFirstBytes(SoupServerMessage* message, guint, gpointer)
    {
        g_signal_handlers_disconnect_by_func(message, reinterpret_cast<gpointer>(&resetAfterFirstBytes), nullptr);
        g_idle_add(&resetConnection, g_object_ref(message));
    }

    // Keeps the length the whole body announces but sends only its first half (at least one
    // byte short), then resets the connection: a download whose connection drops midway.
    void cutBodyShort(SoupServerMessage* message)
    {
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        GBytes* whole = soup_message_body_flatten(body);
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(whole, &length));
        if (length > 0) {
            // A 1001-byte body keeps its announced length of 1001 but sends 500 bytes; an empty
            // body is left as it is.
            std::string half(data, length / 2);
            soup_message_headers_set_content_length(soup_server_message_get_response_headers(message), length);
            soup_message_body_truncate(body);
            soup_message_body_append(body, SOUP_MEMORY_COPY, half.data(), half.size());
            g_signal_connect(message, "wrote-body-data", G_CALLBACK(&resetAfterFirstBytes), nullptr);
        }
        g_bytes_unref(whole);
    }
}

PagesService::PagesService(HubState& state)
    : m_state(state)
{
}

void PagesService::handle(Exchange& exchange, bool cutBody)
{
    // The cut is applied after respond() has filled the body, so any route, the fallback page
    // included, can be cut.
    respond(exchange);
    if (cutBody)
        cutBodyShort(exchange.message());
}

void PagesService::respond(Exchange& exchange)
{
    const std::string& path = exchange.path();
    std::string method = exchange.method();
    // Checked before the GET/HEAD rule because this path takes only POST.
    if (path == "/__report") {
        if (method == "POST")
            report(exchange);
        else
            exchange.respond(405, "text/plain; charset=utf-8", "POST only\n");
        return;
    }
    if (method != "GET" && method != "HEAD") {
        exchange.respond(405, "text/plain; charset=utf-8", "GET only\n");
        return;
    }
    if (path == "/config.js")
        configScript(exchange);
    else if (path == "/files/priloha.pdf")
        attachment(exchange);
    else if (path == "/files/data.veltan")
        unknownType(exchange);
    else if (path == "/files/broken")
        brokenDownload(exchange);
    else
        serveFile(exchange);
}

void PagesService::serveFile(Exchange& exchange)
{
    auto file = fileForPath(m_state.pagesDir, exchange.path());
    // Any path that is not a plain file under the directory gets index.html with an HTML type, so
    // a route such as "/items/3" gets the app page; 404 comes only when that fallback cannot be
    // read.
    std::string chosen = file ? *file : m_state.pagesDir + "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(chosen.c_str(), &contents, &length, nullptr)) {
        exchange.respond(404, "text/plain; charset=utf-8",
            "Stránky vývojového hubu nejsou nainstalovány: v " + m_state.pagesDir + " chybí index.html.\n");
        return;
    }
    base::GUnique<gchar> owned(contents);
    exchange.setHeader("Cache-Control", "no-cache");
    exchange.respond(
        200, file ? contentTypeFor(*file) : "text/html; charset=utf-8", std::string_view(contents, length));
}

void PagesService::configScript(Exchange& exchange)
{
    // ordered_json keeps these keys in this order in the script, and invalid UTF-8 in a value is
    // replaced instead of throwing.
    nlohmann::ordered_json config {
        { "supabaseUrl", m_state.backendUrl },
        { "anonKey", m_state.anonKey },
        { "foreign", m_state.foreignUrl },
        { "readInterval", m_state.pageReadInterval },
    };
    exchange.setHeader("Cache-Control", "no-store");
    exchange.respond(200, "text/javascript; charset=utf-8",
        "window.DEVHUB = " + config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";\n");
}

void PagesService::report(Exchange& exchange)
{
    // Any valid JSON is stored as sent, not only objects.
    auto body = nlohmann::json::parse(exchange.body(), nullptr, false);
    if (body.is_discarded()) {
        exchange.respond(400, "text/plain; charset=utf-8", "the report must be JSON\n");
        return;
    }
    m_state.reports.push_back(std::move(body));
    exchange.respondEmpty(204);
}

void PagesService::attachment(Exchange& exchange)
{
    static const std::string pdf = samplePdf();
    exchange.setHeader(
        "Content-Disposition", "attachment; filename=\"Nabídka 1.pdf\"; filename*=UTF-8''Nab%C3%ADdka%201.pdf");
    exchange.respond(200, "application/pdf", pdf);
}

void PagesService::unknownType(Exchange& exchange)
{
    exchange.respond(200, "application/x-veltan-unknown", "VELTAN data\nThis file has a type no view can show.\n");
}

void PagesService::brokenDownload(Exchange& exchange)
{
    SoupServerMessage* message = exchange.message();
    // Set by hand instead of through respond() so that the announced Content-Length can exceed the
    // body actually queued.
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
    soup_message_headers_replace(headers, "Content-Disposition", "attachment; filename=\"prerusene.bin\"");
    soup_message_headers_set_content_length(headers, kBrokenAnnounced);
    std::string start(kBrokenSent, 'x');
    soup_message_body_append(
        soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, start.data(), start.size());
    // After the first bytes the connection closes in an orderly way, unlike the reset used for cut
    // bodies.
    g_signal_connect(message, "wrote-body-data", G_CALLBACK(&closeAfterFirstBytes), nullptr);
}

} // namespace devhub
