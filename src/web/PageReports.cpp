/*
 * Turns each bridge message into an update of the pages' observable state or an emission of a
 * session signal, choosing the handler by the parsed message's variant type; a body that does not
 * parse is dropped.
 */
#include "web/PageReports.hpp"

#include "web/BridgeMessage.hpp"

#include <variant>

namespace web {

namespace {
    // Merges the lambdas into one visitor so std::visit calls the one whose parameter matches the
    // message's alternative.
    template <typename... Handlers> struct Overloaded : Handlers... {
        using Handlers::operator()...;
    };
    template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;
} // namespace

void PageReports::handleMessage(std::string_view bodyJson)
{
    auto message = parseBridgeMessage(bodyJson);
    if (!message)
        return;
    // searchDone is raised by one rather than set, so a second search report still changes its
    // value.
    std::visit(
        Overloaded {
            [this](const SignOutMessage&) { signOutRequested.emit(); },
            [this](const UnreadMessage& report) { unread.set(report.count); },
            [this](const SearchDoneMessage&) { searchDone.set(searchDone.get() + 1); },
            [this](const ProjectsMessage& report) { projects.set(report.items); },
            [this](const SessionMessage& tokens) { tokensHandedOver.emit(tokens.accessToken, tokens.refreshToken); },
        },
        *message);
}

void PageReports::clear()
{
    unread.set(0);
    projects.set({});
}

} // namespace web
