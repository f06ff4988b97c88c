/*
 * Turns a section's PageProblem into the Czech notice drawn over it, and builds the fuller notice
 * for a refused hub certificate from its host, flags and details. Every notice offers a button
 * that loads the page again.
 */
#include "web/PageProblem.hpp"

namespace web {

std::optional<PageNotice> pageNoticeFor(PageProblem problem)
{
    switch (problem) {
    case PageProblem::none:
        // No problem means no overlay; the page itself is shown.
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
    // The title matches certificateNotice, so both forms look alike to the user.
    case PageProblem::certificate:
        // The section's own notice names the host and the details (certificateNotice); this
        // is what is left when they are not known.
        return PageNotice { "channel-insecure-symbolic", "Certifikát hubu není důvěryhodný",
            "Spojení s hubem bylo odmítnuto kvůli jeho certifikátu. Stránka se znovu nenačte sama. Obraťte se na "
            "správce hubu.",
            "Zkusit znovu" };
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

PageNotice certificateNotice(const session::CertificateFailure& failure)
{
    // The description names the host and the first of the flag words as the reason, then adds a
    // blank line and the full certificate details for an administrator.
    return PageNotice { "channel-insecure-symbolic", "Certifikát hubu není důvěryhodný",
        "Spojení se serverem " + failure.host + " bylo odmítnuto, protože "
            + session::certificateFlagWords(failure.flags).front()
            + ". Stránka se znovu nenačte sama. Předejte podrobnosti správci hubu.\n\n"
            + session::certificateDetails(failure),
        "Zkusit znovu" };
}

} // namespace web
