// veltan-devhub: the local development hub. Stands in for the backend (sign-in by mailed
// code, profiles, settings) and the hub pages, on loopback, with its data in memory.
#include "DevHub.hpp"
#include "HubState.hpp"
#include "TimeFormat.hpp"
#include "base/GUnique.hpp"

#include <cstdio>
#include <glib-unix.h>
#include <glib.h>
#include <string>

namespace {

// <exe>/../share/veltan-devhub/web: where the build and the install put the pages.
std::string defaultPagesDir()
{
    // If the link cannot be read, the fallback is a relative path, which is resolved against the
    // current directory.
    base::GUnique<gchar> exe(g_file_read_link("/proc/self/exe", nullptr));
    if (!exe)
        return "share/veltan-devhub/web";
    base::GUnique<gchar> bin(g_path_get_dirname(exe.get()));
    base::GUnique<gchar> dir(g_build_filename(bin.get(), "..", "share", "veltan-devhub", "web", nullptr));
    // Canonicalizing removes the "..": /opt/x/bin/veltan-devhub gives
    // /opt/x/share/veltan-devhub/web. Whether it exists is checked in main.
    base::GUnique<gchar> canonical(g_canonicalize_filename(dir.get(), nullptr));
    return canonical.get();
}

gboolean quit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // The source stays installed because main removes both signal sources itself after the loop
    // returns. Returning G_SOURCE_REMOVE here would leave main removing an id that is already
    // gone.
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    gint backendPort = 8787;
    gint pagesPort = 8788;
    gint tokenLifetime = 3600;
    gint resendInterval = 60;
    gint reuseInterval = 10;
    gint clockOffset = 0;
    gint pageReads = 0;
    gchar* anonKey = nullptr;
    gchar* pagesDir = nullptr;
    gboolean quiet = FALSE;
    gboolean noFrames = FALSE;
    // The zeroed last entry ends the table, as GOption requires.
    GOptionEntry entries[] = {
        { "backend-port", 0, 0, G_OPTION_ARG_INT, &backendPort, "Backend port on 127.0.0.1 (0 picks a free one)", "N" },
        { "pages-port", 0, 0, G_OPTION_ARG_INT, &pagesPort, "Pages port on localhost (0 picks a free one)", "N" },
        { "anon-key", 0, 0, G_OPTION_ARG_STRING, &anonKey, "The anonymous API key (default devhub-anon-key)", "K" },
        { "token-lifetime", 0, 0, G_OPTION_ARG_INT, &tokenLifetime, "Access token lifetime in seconds", "SECONDS" },
        { "resend-interval", 0, 0, G_OPTION_ARG_INT, &resendInterval, "Seconds before a code can be mailed again",
            "SECONDS" },
        { "reuse-interval", 0, 0, G_OPTION_ARG_INT, &reuseInterval,
            "Seconds a replaced refresh token is still accepted (0: any reuse revokes the session)", "SECONDS" },
        { "clock-offset", 0, 0, G_OPTION_ARG_INT, &clockOffset,
            "Seconds the backend's clock is ahead of the machine's (negative: behind)", "SECONDS" },
        { "page-reads", 0, 0, G_OPTION_ARG_INT, &pageReads, "Seconds between the pages' own reads of a table (0: none)",
            "SECONDS" },
        { "pages-dir", 0, 0, G_OPTION_ARG_FILENAME, &pagesDir, "Directory the pages are served from", "DIR" },
        { "quiet", 0, 0, G_OPTION_ARG_NONE, &quiet, "Do not log requests", nullptr },
        { "no-frames", 0, 0, G_OPTION_ARG_NONE, &noFrames,
            "Pages without the frame from another origin (a real hub's pages have none)", nullptr },
        {},
    };
    GOptionContext* context = g_option_context_new("- the VELTAN Hub development hub");
    g_option_context_add_main_entries(context, entries, nullptr);
    base::GErrorOut error;
    bool parsed = g_option_context_parse(context, &argc, &argv, error.out());
    g_option_context_free(context);
    // Ownership is taken after parsing, so the strings GOption allocated are freed on every
    // return, including a failed parse.
    base::GUnique<gchar> ownedKey(anonKey);
    base::GUnique<gchar> ownedDir(pagesDir);
    if (!parsed) {
        std::fprintf(stderr, "veltan-devhub: %s\n", error.get()->message);
        return 2;
    }
    // argc above 1 means positional arguments are left over. The clock offset and page reads are
    // not range-checked here, and a negative page-read interval is clamped to 0 below.
    if (backendPort < 0 || backendPort > 65535 || pagesPort < 0 || pagesPort > 65535 || tokenLifetime < 0
        || resendInterval < 0 || reuseInterval < 0 || argc > 1) {
        std::fprintf(stderr, "veltan-devhub: ports are 0-65535, times are not negative, no other arguments\n");
        return 2;
    }

    devhub::HubState state;
    // An empty --anon-key also gets the default.
    state.anonKey = anonKey && *anonKey ? anonKey : "devhub-anon-key";
    state.defaultTokenLifetime = state.tokenLifetime = tokenLifetime;
    state.resendInterval = resendInterval;
    state.defaultReuseInterval = state.reuseInterval = reuseInterval;
    state.defaultClockOffset = clockOffset;
    state.defaultPageReadInterval = state.pageReadInterval = pageReads < 0 ? 0 : pageReads;
    // Set before anything listens, so the first request already sees the offset.
    devhub::setClockOffset(clockOffset);
    state.quiet = quiet;
    state.framedPages = !noFrames;
    state.pagesDir = pagesDir ? pagesDir : defaultPagesDir();
    // A missing pages directory exits with 1, while usage errors exit with 2.
    if (!g_file_test(state.pagesDir.c_str(), G_FILE_TEST_IS_DIR)) {
        std::fprintf(stderr, "veltan-devhub: no pages directory at %s\n", state.pagesDir.c_str());
        return 1;
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    {
        // The block ensures the hub is destroyed before the loop is unreferenced.
        devhub::DevHub hub(state);
        auto listening = hub.listen(backendPort, pagesPort);
        if (!listening) {
            std::fprintf(stderr, "veltan-devhub: %s\n", listening.error().c_str());
            status = 1;
        } else {
            // The URLs are the ones listen stored in state, with real ports when 0 was asked for.
            // The flush makes "ready" visible at once to a process reading a pipe, where stdout is
            // otherwise block-buffered.
            std::printf("backend %s\nhub %s\nready\n", state.backendUrl.c_str(), state.hubUrl.c_str());
            std::fflush(stdout);
            // SIGINT and SIGTERM only stop the loop, so the hub and the loop are still cleaned up
            // normally.
            guint interrupt = g_unix_signal_add(SIGINT, &quit, loop);
            guint terminate = g_unix_signal_add(SIGTERM, &quit, loop);
            g_main_loop_run(loop);
            g_source_remove(interrupt);
            g_source_remove(terminate);
        }
    }
    g_main_loop_unref(loop);
    return status;
}
