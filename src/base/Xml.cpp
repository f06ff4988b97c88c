#include "base/Xml.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace base {

const std::string* XmlElement::attribute(std::string_view key) const
{
    for (const auto& [name, value] : attributes) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

const XmlElement* XmlElement::child(std::string_view childName) const
{
    for (const auto& element : children) {
        if (element.name == childName)
            return &element;
    }
    return nullptr;
}

namespace {

    // Whether every reference in a raw start tag (where '&' can only begin a reference in an
    // attribute value) is a character reference or one of the five predefined entities.
    bool onlyPredefinedReferences(std::string_view tag)
    {
        for (size_t amp = tag.find('&'); amp != std::string_view::npos; amp = tag.find('&', amp + 1)) {
            std::string_view name = tag.substr(amp + 1, tag.find(';', amp) - amp - 1);
            if (!name.starts_with('#') && name != "lt" && name != "gt" && name != "amp" && name != "quot"
                && name != "apos")
                return false;
        }
        return true;
    }

    struct ParserFree {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };

    // Builds the tree from expat's callbacks. `open` holds the elements whose end tag has not
    // been seen yet, innermost last; a parent's children only grow while it is innermost, so
    // pointers to the open elements stay valid.
    class TreeBuilder {
    public:
        TreeBuilder(XML_Parser parser, std::string_view document, int maxDepth)
            : m_parser(parser)
            , m_document(document)
            , m_maxDepth(maxDepth)
        {
            XML_SetUserData(parser, this);
            XML_SetElementHandler(parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
            XML_SetCharacterDataHandler(parser, &TreeBuilder::onText);
            // A DOCTYPE naming an external DTD is harmless, as that DTD is never read; an
            // internal subset is where entities that grow or loop would be declared.
            XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::onDoctype);
            XML_SetEntityDeclHandler(parser, &TreeBuilder::onEntityDecl);
            // With a DOCTYPE, expat leaves undeclared entities in text to the application, which
            // knows none of them (and drops those in attribute values: see onStart).
            XML_SetSkippedEntityHandler(parser, &TreeBuilder::onSkippedEntity);
            XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        }

        std::optional<XmlElement> takeRoot() { return m_refused ? std::nullopt : std::move(m_root); }

    private:
        static TreeBuilder& self(void* userData) { return *static_cast<TreeBuilder*>(userData); }

        // expat may still deliver a few callbacks after being stopped (the end of an empty
        // element refused in its start, for one); the handlers ignore them.
        void refuse()
        {
            m_refused = true;
            XML_StopParser(m_parser, XML_FALSE);
        }

        static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = self(userData);
            if (builder.m_refused)
                return;
            if (static_cast<int>(builder.m_open.size()) >= builder.m_maxDepth
                || (builder.m_externalSubset && !onlyPredefinedReferences(builder.currentMarkup()))) {
                builder.refuse();
                return;
            }
            XmlElement* element;
            if (builder.m_open.empty()) {
                builder.m_root.emplace();
                element = &*builder.m_root;
            } else {
                element = &builder.m_open.back()->children.emplace_back();
            }
            element->name = name;
            for (const XML_Char** pair = attributes; pair[0]; pair += 2)
                element->attributes.emplace_back(pair[0], pair[1]);
            builder.m_open.push_back(element);
        }

        static void XMLCALL onEnd(void* userData, const XML_Char*)
        {
            auto& builder = self(userData);
            if (!builder.m_refused)
                builder.m_open.pop_back();
        }

        static void XMLCALL onText(void* userData, const XML_Char* text, int length)
        {
            auto& builder = self(userData);
            if (!builder.m_refused && !builder.m_open.empty())
                builder.m_open.back()->text.append(text, static_cast<size_t>(length));
        }

        static void XMLCALL onDoctype(
            void* userData, const XML_Char*, const XML_Char* systemId, const XML_Char*, int hasInternalSubset)
        {
            auto& builder = self(userData);
            // Undeclared entities might be declared in an external DTD, so expat silently
            // drops references to them from attribute values; start tags are then checked
            // here instead.
            builder.m_externalSubset = systemId != nullptr;
            if (hasInternalSubset)
                builder.refuse();
        }

        // The document bytes of the event being reported.
        std::string_view currentMarkup() const
        {
            XML_Index start = XML_GetCurrentByteIndex(m_parser);
            if (start < 0 || static_cast<size_t>(start) > m_document.size())
                return {};
            return m_document.substr(
                static_cast<size_t>(start), static_cast<size_t>(XML_GetCurrentByteCount(m_parser)));
        }

        static void XMLCALL onEntityDecl(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
            const XML_Char*, const XML_Char*, const XML_Char*)
        {
            self(userData).refuse();
        }

        static void XMLCALL onSkippedEntity(void* userData, const XML_Char*, int) { self(userData).refuse(); }

        XML_Parser m_parser;
        std::string_view m_document;
        int m_maxDepth;
        bool m_externalSubset = false;
        bool m_refused = false;
        std::optional<XmlElement> m_root;
        std::vector<XmlElement*> m_open;
    };

} // namespace

std::optional<XmlElement> parseXml(std::string_view document, int maxDepth)
{
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return std::nullopt;
    TreeBuilder builder(parser.get(), document, maxDepth);
    // expat takes lengths as int, so a document of any size goes in as several pieces.
    do {
        size_t piece = std::min<size_t>(document.size(), INT_MAX);
        bool last = piece == document.size();
        if (XML_Parse(parser.get(), document.data(), static_cast<int>(piece), last) != XML_STATUS_OK)
            return std::nullopt;
        document.remove_prefix(piece);
    } while (!document.empty());
    return builder.takeRoot();
}

} // namespace base
