#include "base/Xml.hpp"

#include <cctype>
#include <cstdint>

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

    class Reader {
    public:
        Reader(std::string_view text, int maxDepth)
            : m_text(text)
            , m_maxDepth(maxDepth)
        {
        }

        std::optional<XmlElement> document()
        {
            if (!skipMisc(true))
                return std::nullopt;
            if (!peek('<'))
                return std::nullopt;
            XmlElement root;
            if (!element(root, 1))
                return std::nullopt;
            if (!skipMisc(false) || m_pos != m_text.size())
                return std::nullopt;
            return root;
        }

    private:
        bool atEnd() const { return m_pos >= m_text.size(); }
        bool peek(char c) const { return !atEnd() && m_text[m_pos] == c; }
        bool startsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
        void skipSpace()
        {
            while (!atEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
                ++m_pos;
        }
        bool skipPast(std::string_view terminator)
        {
            size_t end = m_text.find(terminator, m_pos);
            if (end == std::string_view::npos)
                return false;
            m_pos = end + terminator.size();
            return true;
        }

        // Declarations, processing instructions, comments and (outside the root) a DOCTYPE
        // without internal subset.
        bool skipMisc(bool allowDoctype)
        {
            for (;;) {
                skipSpace();
                if (startsWith("<?")) {
                    if (!skipPast("?>"))
                        return false;
                } else if (startsWith("<!--")) {
                    if (!skipPast("-->"))
                        return false;
                } else if (allowDoctype && startsWith("<!DOCTYPE")) {
                    size_t end = m_text.find('>', m_pos);
                    if (end == std::string_view::npos)
                        return false;
                    if (m_text.substr(m_pos, end - m_pos).find('[') != std::string_view::npos)
                        return false;
                    m_pos = end + 1;
                } else {
                    return true;
                }
            }
        }

        static bool isNameChar(unsigned char c)
        {
            return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80;
        }

        bool name(std::string& out)
        {
            size_t start = m_pos;
            while (!atEnd() && isNameChar(static_cast<unsigned char>(m_text[m_pos])))
                ++m_pos;
            if (m_pos == start)
                return false;
            out = std::string(m_text.substr(start, m_pos - start));
            return true;
        }

        static void appendUtf8(std::string& out, uint32_t cp)
        {
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }

        // Appends the decoded text up to (not including) `stop`, resolving the five
        // predefined entities and character references.
        bool characters(std::string& out, char stop)
        {
            while (!atEnd() && m_text[m_pos] != stop) {
                char c = m_text[m_pos];
                if (c == '&') {
                    size_t semicolon = m_text.find(';', m_pos);
                    if (semicolon == std::string_view::npos || semicolon - m_pos > 12)
                        return false;
                    std::string_view entity = m_text.substr(m_pos + 1, semicolon - m_pos - 1);
                    if (entity == "lt")
                        out += '<';
                    else if (entity == "gt")
                        out += '>';
                    else if (entity == "amp")
                        out += '&';
                    else if (entity == "quot")
                        out += '"';
                    else if (entity == "apos")
                        out += '\'';
                    else if (entity.size() > 1 && entity[0] == '#') {
                        bool hex = entity[1] == 'x';
                        std::string_view digits = entity.substr(hex ? 2 : 1);
                        if (digits.empty())
                            return false;
                        uint32_t cp = 0;
                        for (unsigned char d : digits) {
                            if (hex ? !std::isxdigit(d) : !std::isdigit(d))
                                return false;
                            cp = cp * (hex ? 16 : 10)
                                + static_cast<uint32_t>(std::isdigit(d) ? d - '0' : (std::tolower(d) - 'a' + 10));
                            if (cp > 0x10FFFF)
                                return false;
                        }
                        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                            return false;
                        appendUtf8(out, cp);
                    } else {
                        return false;
                    }
                    m_pos = semicolon + 1;
                } else if (c == '<') {
                    return false;
                } else {
                    out += c;
                    ++m_pos;
                }
            }
            return true;
        }

        bool element(XmlElement& out, int depth)
        {
            if (depth > m_maxDepth || !peek('<'))
                return false;
            ++m_pos;
            if (!name(out.name))
                return false;
            for (;;) {
                skipSpace();
                if (startsWith("/>")) {
                    m_pos += 2;
                    return true;
                }
                if (peek('>')) {
                    ++m_pos;
                    break;
                }
                std::string key;
                if (!name(key))
                    return false;
                skipSpace();
                if (!peek('='))
                    return false;
                ++m_pos;
                skipSpace();
                if (atEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                    return false;
                char quote = m_text[m_pos++];
                std::string value;
                if (!characters(value, quote) || atEnd())
                    return false;
                ++m_pos;
                out.attributes.emplace_back(std::move(key), std::move(value));
            }
            // Content up to the matching end tag.
            for (;;) {
                if (atEnd())
                    return false;
                if (startsWith("</")) {
                    m_pos += 2;
                    std::string closing;
                    if (!name(closing) || closing != out.name)
                        return false;
                    skipSpace();
                    if (!peek('>'))
                        return false;
                    ++m_pos;
                    return true;
                }
                if (startsWith("<!--")) {
                    if (!skipPast("-->"))
                        return false;
                } else if (startsWith("<![CDATA[")) {
                    size_t start = m_pos + 9;
                    size_t end = m_text.find("]]>", start);
                    if (end == std::string_view::npos)
                        return false;
                    out.text += m_text.substr(start, end - start);
                    m_pos = end + 3;
                } else if (startsWith("<?")) {
                    if (!skipPast("?>"))
                        return false;
                } else if (peek('<')) {
                    XmlElement child;
                    if (!element(child, depth + 1))
                        return false;
                    out.children.push_back(std::move(child));
                } else if (!characters(out.text, '<')) {
                    return false;
                }
            }
        }

        std::string_view m_text;
        size_t m_pos = 0;
        int m_maxDepth;
    };

} // namespace

std::optional<XmlElement> parseXml(std::string_view document, int maxDepth)
{
    return Reader(document, maxDepth).document();
}

} // namespace base
