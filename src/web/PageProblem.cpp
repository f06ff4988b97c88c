#include "web/PageProblem.hpp"

#include <algorithm>

namespace web {

std::optional<PageNotice> pageNoticeFor(PageProblem problem)
{
    switch (problem) {
    case PageProblem::none:
        return std::nullopt;
    case PageProblem::unreachable:
        return PageNotice { "network-offline-symbolic", "Hub není dostupný",
            "Stránku se nepodařilo načíst. Zkontrolujte připojení k internetu. Jakmile bude hub dostupný, stránka se "
            "načte sama.",
            "Zkusit znovu" };
    case PageProblem::crashedRepeatedly:
        return PageNotice { "dialog-warning-symbolic", "Stránka se opakovaně nepodařilo zobrazit",
            "Stránka se během krátké doby několikrát ukončila. Zkuste ji načíst znovu; pokud se to bude opakovat, "
            "obraťte se na správce hubu.",
            "Načíst znovu" };
    }
    return std::nullopt;
}

std::chrono::milliseconds retryDelay(unsigned attempt)
{
    constexpr std::chrono::milliseconds first { 2000 };
    constexpr std::chrono::milliseconds most { 60000 };
    // Past five doublings the delay is at its ceiling anyway; the shift never overflows.
    const unsigned doublings = std::min(attempt, 5u);
    return std::min(first * (1u << doublings), most);
}

} // namespace web
