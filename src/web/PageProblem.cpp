#include "web/PageProblem.hpp"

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

} // namespace web
