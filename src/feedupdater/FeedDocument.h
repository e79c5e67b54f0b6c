#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace feedupdater {

// One node of a parsed feed: an element with its attributes and children,
// a text node, or another node (comment, CDATA section, processing
// instruction) that only takes up a place among the children.
struct FeedNode {
    enum class Kind { Element, Text, Other };
    Kind kind = Kind::Other;
    QString localName;                                    // elements: the name without its prefix
    QString value;                                        // text nodes: their text
    std::vector<std::pair<QString, QString>> attributes;  // qualified name, value
    std::vector<FeedNode> children;

    bool isText() const { return kind == Kind::Text; }
    // The attribute by its qualified name, prefix included ("sparkle:version"),
    // in any letter case; "" when absent.
    QString attribute(const QString& qualifiedName) const;
};

// Reads a feed text into its top-level nodes. Refused (nullopt): text that
// is not well-formed XML, a document type declaration (so no entity is ever
// expanded), more than kLargestFeedBytes, or elements nested deeper than
// kDeepestNesting. Prefixes need no declaration: names are matched by their
// local part and attributes by the name as written.
class FeedDocument {
public:
    static constexpr qint64 kLargestFeedBytes = 1024 * 1024;
    static constexpr int kDeepestNesting = 32;

    static std::optional<FeedNode> parse(const QByteArray& text);
};

}  // namespace feedupdater
