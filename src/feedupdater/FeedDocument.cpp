/*
 * Reads XML token by token and builds a tree of nodes below an unnamed document node. A stack
 * holds the path of open elements: a start tag adds a child to the innermost one and pushes it, an
 * end tag pops it. Any refusal discards the whole tree, so callers never see a partial feed.
 */
#include "feedupdater/FeedDocument.h"

#include <QXmlStreamReader>

namespace feedupdater {
namespace {

// "sparkle:version" gives "version"; a name without a colon is returned whole.
QString localPart(QStringView qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return (colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1)).toString();
}

}  // namespace

// Names differing only in letter case can both be present; the first one written wins. An absent
// attribute and an empty one look alike to the caller.
QString FeedNode::attribute(const QString& qualifiedName) const {
    // Written in any letter case, a name is the same name.
    for (const auto& [name, value] : attributes)
        if (name.compare(qualifiedName, Qt::CaseInsensitive) == 0) return value;
    return {};
}

std::optional<FeedNode> FeedDocument::parse(const QByteArray& text) {
    if (text.size() > kLargestFeedBytes) return std::nullopt;

    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    FeedNode document;
    // These pointers into child vectors stay valid because only the innermost open element gains
    // children, so a vector holding an open element does not grow.
    std::vector<FeedNode*> open{&document};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return std::nullopt;
            case QXmlStreamReader::StartElement: {
                // The stack also counts the document node, so it holds 32 entries when the 32nd
                // level opens, which passes, and 33 at the next, which is refused.
                if (static_cast<int>(open.size()) > kDeepestNesting) return std::nullopt;
                FeedNode element;
                element.kind = FeedNode::Kind::Element;
                element.localName = localPart(reader.qualifiedName());
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    element.attributes.emplace_back(attribute.qualifiedName().toString(),
                                                    attribute.value().toString());
                open.back()->children.push_back(std::move(element));
                open.push_back(&open.back()->children.back());
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            case QXmlStreamReader::Characters: {
                FeedNode node;
                if (reader.isCDATA()) {
                    // The text of a CDATA section is not kept; its node only holds the place.
                    node.kind = FeedNode::Kind::Other;
                } else {
                    node.kind = FeedNode::Kind::Text;
                    node.value = reader.text().toString();
                }
                // Outside the root only blanks can stand; they are no nodes of the document.
                if (open.size() > 1) open.back()->children.push_back(std::move(node));
                break;
            }
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (open.size() > 1) open.back()->children.push_back(FeedNode{});
                break;
            default:
                break;
        }
    }
    // An error also ends the loop, so empty or cut-off text arrives here and is refused.
    if (reader.hasError()) return std::nullopt;
    return document;
}

}  // namespace feedupdater
