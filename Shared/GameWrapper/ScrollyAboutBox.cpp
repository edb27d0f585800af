/*
 * Reads the HTML credits from the resource folder, reduces them to plain text in a single pass and
 * shows them in a modal alert panel. LoadCredits does the reading and the conversion, and go shows
 * its result; an empty text means no panel.
 */
#include "Shared/GameWrapper/ScrollyAboutBox.h"

#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Bundle.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Leading slashes and spaces are skipped, so "/p" matches "p" as well. The character after the
// name must not be a letter or digit, which keeps "pre" from matching "p". The name must be lower
// case, because only the tag's letters are folded.
bool StartsWithTag(const std::string &tag, const char *name) {
    size_t i = 0;
    while (i < tag.size() && (tag[i] == '/' || tag[i] == ' '))
        ++i;
    for (const char *c = name; *c; ++c, ++i)
        if (i >= tag.size() || std::tolower(static_cast<unsigned char>(tag[i])) != *c)
            return false;
    return i == tag.size() || !std::isalnum(static_cast<unsigned char>(tag[i]));
}

} // namespace

std::string ScrollyAboutBox::LoadCredits() {
    std::ifstream in(Bundle::ResourceFolder() + "/data/mac/credits.html", std::ios::binary);
    if (!in)
        return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string html = buffer.str();
    static const struct {
        const char *entity;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
    std::string text;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            // An unclosed tag ends the conversion; the text gathered before it is kept.
            if (end == std::string::npos)
                break;
            const std::string tag = html.substr(i + 1, end - i - 1);
            if (StartsWithTag(tag, "br") || StartsWithTag(tag, "p") || StartsWithTag(tag, "div"))
                text += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            bool decoded = false;
            for (const auto &e : kEntities)
                if (html.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
                    text += e.character;
                    // Stepping past the whole entity keeps its result from being decoded again:
                    // "&amp;lt;" gives "&lt;", not "<".
                    i += std::char_traits<char>::length(e.entity);
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        // Line ends inside the source are only white space.
        text += html[i] == '\n' || html[i] == '\r' ? ' ' : html[i];
        ++i;
    }
    return text;
}

bool ScrollyAboutBox::go(const Cocoa::Window *parent) {
    const std::string credits = LoadCredits();
    if (credits.empty())
        return false;
    Cocoa::AlertPanel panel(std::string(), credits, Bundle::LocalizedString("GameWrapper", "ok"));
    panel.RunModal(parent);
    return true;
}
