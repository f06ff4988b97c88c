// What can keep a section's page from being shown, and what the user is told about it.
#pragma once

#include "session/CertificateFailure.hpp"

#include <optional>
#include <string>

namespace web {

enum class PageProblem {
    // The page is shown (or on its way).
    none,
    // The hub could not be reached: offline, the hub down, or a load that never answered.
    unreachable,
    // The page's web process ended again and again; it is no longer reloaded by itself.
    crashedRepeatedly,
    // The hub's certificate was refused; it is not tried again until the user asks.
    certificate,
};

// The Czech state drawn over the section instead of the page.
struct PageNotice {
    std::string iconName;
    std::string title;
    std::string description;
    // The button that loads the page again.
    std::string action;

    bool operator==(const PageNotice&) const = default;
};

// The notice for `problem`; none when the page is shown.
std::optional<PageNotice> pageNoticeFor(PageProblem problem);

// The notice of a section whose hub certificate was refused: it names the host and the
// problem with the details an administrator reads, and offers only to try again (never to
// continue past it).
PageNotice certificateNotice(const session::CertificateFailure& failure);

} // namespace web
