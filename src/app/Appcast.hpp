// Update feeds: reading an appcast (RSS 2.0 with enclosures) and deciding what to tell the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct AppcastItem {
    std::string version;
    // The page the user is sent to for this version (http or https only).
    std::string downloadPage;

    bool operator==(const AppcastItem&) const = default;
};

// The usable items of a feed, in feed order. None when the document is not an RSS feed;
// items without a version or without an http(s) address to send the user to are skipped.
std::optional<std::vector<AppcastItem>> parseAppcast(std::string_view document);

// Compares dotted versions numerically part by part ("1.10" > "1.9", "1.0" == "1");
// a part's leading digits count, missing parts are zero. Negative, zero or positive.
int compareVersions(std::string_view left, std::string_view right);

enum class UpdateOutcome { UpToDate, NewerAvailable, FeedUnreadable, NotConfigured };

struct UpdateCheckResult {
    UpdateOutcome outcome = UpdateOutcome::NotConfigured;
    // Set with NewerAvailable: the newest version the feed offers.
    std::optional<AppcastItem> newest;

    bool operator==(const UpdateCheckResult&) const = default;
};

// Judges a fetched feed body (none: it could not be fetched) against the running version.
UpdateCheckResult evaluateAppcast(const std::optional<std::string>& body, std::string_view currentVersion);

struct UpdateDialogText {
    std::string heading;
    std::string body;
    // Set when the dialog offers to open the download page.
    std::optional<std::string> downloadButton;
};

// The Czech texts of the update dialog for a check's result.
UpdateDialogText updateDialogText(const UpdateCheckResult& result, std::string_view currentVersion);

} // namespace app
