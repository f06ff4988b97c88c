#include "web/BridgeMessage.hpp"

#include "base/PageText.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace web {
namespace {

    using nlohmann::json;

    // A number with an integral value that fits an int; anything else (absent, fractional,
    // text, out of range) counts as no unread items. Page scripts have only doubles, so 3 and
    // 3.0 are the same value and both count.
    int unreadCount(const json& body)
    {
        auto found = body.find("count");
        if (found == body.end() || !found->is_number())
            return 0;
        double value = found->get<double>();
        if (!std::isfinite(value) || std::trunc(value) != value || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(value);
    }

    std::vector<HubProject> projectList(const json& body)
    {
        std::vector<HubProject> projects;
        auto items = body.find("items");
        if (items == body.end() || !items->is_array())
            return projects;
        for (const json& item : *items) {
            // One element that is not an object makes the whole list unusable.
            if (!item.is_object())
                return {};
        }
        for (const json& item : *items) {
            if (projects.size() == kMaxBridgeProjects)
                break;
            auto id = item.find("id");
            auto name = item.find("name");
            if (id == item.end() || !id->is_string() || name == item.end() || !name->is_string())
                continue;
            // An id goes into the project's address, where a cut one would name another
            // project: a project with a long id is left out instead.
            const auto& idText = id->get_ref<const std::string&>();
            if (idText.size() > kMaxProjectIdBytes)
                continue;
            HubProject project { idText,
                base::boundedPageText(name->get_ref<const std::string&>(), kMaxProjectNameCharacters), std::nullopt };
            auto color = item.find("color");
            if (color != item.end() && color->is_string()
                && color->get_ref<const std::string&>().size() <= kMaxColorBytes)
                project.color = color->get<std::string>();
            projects.push_back(std::move(project));
        }
        return projects;
    }

} // namespace

std::optional<BridgeMessage> parseBridgeMessage(std::string_view bodyJson)
{
    if (bodyJson.size() > kMaxBridgeMessageBytes)
        return std::nullopt;
    json body = json::parse(bodyJson, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    auto type = body.find("type");
    if (type == body.end() || !type->is_string())
        return std::nullopt;
    const auto& name = type->get_ref<const std::string&>();

    if (name == "signOut")
        return SignOutMessage {};
    if (name == "unread")
        return UnreadMessage { unreadCount(body) };
    if (name == "searchDone")
        return SearchDoneMessage {};
    if (name == "projects")
        return ProjectsMessage { projectList(body) };
    if (name == "session") {
        auto access = body.find("access_token");
        auto refresh = body.find("refresh_token");
        if (access == body.end() || !access->is_string() || refresh == body.end() || !refresh->is_string())
            return std::nullopt;
        return SessionMessage { access->get<std::string>(), refresh->get<std::string>() };
    }
    return std::nullopt;
}

} // namespace web
