/*
 * Parses the JSON bodies pages send to the client and compares each against the expected typed
 * message, or none when it must be dropped. The first table covers every message type and
 * malformed input; the second covers the size and content limits on what a page may send.
 */
#include "web/BridgeMessage.hpp"

#include <gtest/gtest.h>

using namespace web;

namespace {

// One case: a label for failure output, the raw body, and the expected message or none.
struct Row {
    const char* name;
    const char* body;
    std::optional<BridgeMessage> expected;
};

// Lets an expected project list be written inline as a braced list.
std::vector<HubProject> projects(std::initializer_list<HubProject> list) { return list; }

} // namespace

TEST(BridgeMessage, ReadsEveryMessageOfTheTable)
{
    // The rows show the rules: the type must match exactly; an unread count that is not a whole
    // number in range becomes 0; a project with a bad id or no name is skipped, but any non-object
    // item empties the whole list; a session needs both tokens as strings.
    const Row rows[] = {
        { "sign out", R"({"type":"signOut"})", SignOutMessage {} },
        { "sign out with extra members", R"({"type":"signOut","why":1})", SignOutMessage {} },
        { "type compared exactly", R"({"type":"SignOut"})", std::nullopt },
        { "unknown type", R"({"type":"reload"})", std::nullopt },
        { "type not a string", R"({"type":3})", std::nullopt },
        { "no type", R"({"count":3})", std::nullopt },
        { "not an object", R"(["unread",3])", std::nullopt },
        { "a plain string", R"("signOut")", std::nullopt },
        { "not JSON", "{type:'signOut'}", std::nullopt },
        { "empty", "", std::nullopt },

        { "unread 3", R"({"type":"unread","count":3})", UnreadMessage { 3 } },
        { "unread 3.0 is integral", R"({"type":"unread","count":3.0})", UnreadMessage { 3 } },
        { "unread 0", R"({"type":"unread","count":0})", UnreadMessage { 0 } },
        { "unread without count", R"({"type":"unread"})", UnreadMessage { 0 } },
        { "unread 2.5", R"({"type":"unread","count":2.5})", UnreadMessage { 0 } },
        { "unread as text", R"({"type":"unread","count":"3"})", UnreadMessage { 0 } },
        { "unread null", R"({"type":"unread","count":null})", UnreadMessage { 0 } },
        { "unread true", R"({"type":"unread","count":true})", UnreadMessage { 0 } },
        { "unread too large", R"({"type":"unread","count":1e20})", UnreadMessage { 0 } },

        { "search done", R"({"type":"searchDone"})", SearchDoneMessage {} },

        { "projects, one bad id skipped", R"({"type":"projects","items":[{"id":"a","name":"A"},{"id":7,"name":"B"}]})",
            ProjectsMessage { projects({ { "a", "A", std::nullopt } }) } },
        { "projects with colours",
            R"({"type":"projects","items":[{"id":"a","name":"A","color":"#3B82F6"},{"id":"b","name":"B","color":5}]})",
            ProjectsMessage { projects({ { "a", "A", "#3B82F6" }, { "b", "B", std::nullopt } }) } },
        { "projects without name skipped", R"({"type":"projects","items":[{"id":"a"},{"id":"b","name":"B"}]})",
            ProjectsMessage { projects({ { "b", "B", std::nullopt } }) } },
        { "one non-object empties the list", R"({"type":"projects","items":[{"id":"a","name":"A"},null]})",
            ProjectsMessage {} },
        { "items not an array", R"({"type":"projects","items":{"id":"a","name":"A"}})", ProjectsMessage {} },
        { "no items", R"({"type":"projects"})", ProjectsMessage {} },
        { "ids kept unchanged", R"({"type":"projects","items":[{"id":"a/b c","name":"Č"}]})",
            ProjectsMessage { projects({ { "a/b c", "Č", std::nullopt } }) } },

        { "session", R"({"type":"session","access_token":"at","refresh_token":"rt"})", SessionMessage { "at", "rt" } },
        { "session without refresh token", R"({"type":"session","access_token":"at"})", std::nullopt },
        { "session with a numeric token", R"({"type":"session","access_token":"at","refresh_token":5})", std::nullopt },
        { "session with a null token", R"({"type":"session","access_token":null,"refresh_token":"rt"})", std::nullopt },
    };
    // Comparing optionals also catches a body that should be dropped but parses, and the reverse.
    for (const Row& row : rows)
        EXPECT_EQ(parseBridgeMessage(row.body), row.expected) << row.name;
}

TEST(BridgeMessage, BoundsWhatAPageSends)
{
    auto projectsBody = [](const std::string& items) { return R"({"type":"projects","items":[)" + items + "]}"; };
    auto item = [](const std::string& id, const std::string& name) {
        return R"({"id":")" + id + R"(","name":")" + name + R"("})";
    };
    std::string thousandAndOne;
    // i runs from 0 to 1000 inclusive, giving 1001 items, one past the thousand kept.
    for (int i = 0; i <= 1000; ++i)
        thousandAndOne += (i ? "," : "") + item("p" + std::to_string(i), "P");
    std::vector<HubProject> firstThousand;
    for (int i = 0; i < 1000; ++i)
        firstThousand.push_back({ "p" + std::to_string(i), "P", std::nullopt });
    const std::string longName(5000, 'N');

    struct BoundRow {
        const char* name;
        std::string body;
        std::optional<BridgeMessage> expected;
    };
    // Padding of kMaxBridgeMessageBytes alone pushes each oversized body past the limit; names are
    // cut to kMaxProjectNameCharacters; control and bidi characters such as U+202E and U+2066 are
    // removed, leaving "ABC"; an id of exactly kMaxProjectIdBytes stays while one byte more drops
    // its project; and "#" plus kMaxColorBytes zeros is one byte over, so only the colour is lost.
    const BoundRow rows[] = {
        { "a body over 1 MiB is dropped unparsed", projectsBody(item("p", std::string(kMaxBridgeMessageBytes, 'A'))),
            std::nullopt },
        { "any type over 1 MiB is dropped",
            R"({"type":"unread","count":3,"pad":")" + std::string(kMaxBridgeMessageBytes, ' ') + R"("})",
            std::nullopt },
        { "a long name is cut to whole characters", projectsBody(item("p", longName)),
            ProjectsMessage { projects({ { "p", std::string(kMaxProjectNameCharacters, 'N'), std::nullopt } }) } },
        { "controls and bidi overrides leave names", projectsBody(item("p", R"(A\n\t\u202eB\u2066C\u0000)")),
            ProjectsMessage { projects({ { "p", "ABC", std::nullopt } }) } },
        { "the projects after the first thousand are dropped", projectsBody(thousandAndOne),
            ProjectsMessage { firstThousand } },
        { "a long id leaves its project out",
            projectsBody(item(std::string(kMaxProjectIdBytes + 1, 'i'), "A") + "," + item("b", "B")),
            ProjectsMessage { projects({ { "b", "B", std::nullopt } }) } },
        { "an id at the limit stays", projectsBody(item(std::string(kMaxProjectIdBytes, 'i'), "A")),
            ProjectsMessage { projects({ { std::string(kMaxProjectIdBytes, 'i'), "A", std::nullopt } }) } },
        { "a long colour is no colour",
            projectsBody(R"({"id":"a","name":"A","color":"#)" + std::string(kMaxColorBytes, '0') + R"("})"),
            ProjectsMessage { projects({ { "a", "A", std::nullopt } }) } },
    };
    for (const BoundRow& row : rows)
        EXPECT_EQ(parseBridgeMessage(row.body), row.expected) << row.name;
}
