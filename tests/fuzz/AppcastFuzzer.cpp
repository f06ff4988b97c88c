// Update feeds: every item a feed yields has a version and an http(s) page, and the verdict
// agrees with the version comparison.
#include "FuzzCheck.hpp"

#include "app/Appcast.hpp"
#include "base/Url.hpp"

#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes feed the parser, the evaluator and, split in two, the version comparison.
    const std::string document(fuzz::asText(data, size));
    if (auto items = app::parseAppcast(document)) {
        for (const auto& item : *items) {
            fuzz::require(!item.version.empty(), "an item has a version");
            const auto page = base::Url::parse(item.downloadPage);
            std::string scheme = page ? page->scheme() : std::string();
            // The scheme is lower-cased so that "HTTPS" passes as well as "https".
            for (char& c : scheme)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            fuzz::require(page && (scheme == "http" || scheme == "https") && !page->host().empty(),
                "an item's page is an http(s) address with a host");
        }
    }

    constexpr std::string_view kRunning = "1.4.2";
    const auto result = app::evaluateAppcast(document, kRunning);
    // Any document, however malformed, must come back with a verdict other than NotConfigured.
    fuzz::require(result.outcome != app::UpdateOutcome::NotConfigured, "a fetched feed is always judged");
    // newest is set exactly when the outcome is NewerAvailable, in both directions.
    fuzz::require((result.outcome == app::UpdateOutcome::NewerAvailable) == result.newest.has_value(),
        "only a newer version comes with an item");
    if (result.newest)
        fuzz::require(app::compareVersions(result.newest->version, kRunning) > 0, "the offered version is newer");
    (void)app::updateDialogText(result, kRunning);

    // Version comparison is antisymmetric whatever the texts.
    const std::string_view text = fuzz::asText(data, size);
    // The halves split at size/2: 7 bytes give a left of 3 and a right of 4.
    const std::string_view left = text.substr(0, text.size() / 2);
    const std::string_view right = text.substr(text.size() / 2);
    const int forward = app::compareVersions(left, right);
    const int backward = app::compareVersions(right, left);
    // Only the signs must agree, not the magnitudes: 1 one way and -3 the other passes.
    fuzz::require(
        (forward > 0) == (backward < 0) && (forward == 0) == (backward == 0), "version comparison is antisymmetric");
    return 0;
}
