#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace Tarn {

// The links of an archive as a tree of path components. Whether a path
// lies below a link, or a link's target passes through one, then costs one
// lookup per component, however deep the paths and however many the links.
class LinkTree {
public:
    LinkTree();

    void addLink(const QStringList& parts);

    // Whether a folder above parts is a link of the archive.
    bool belowALink(const QStringList& parts) const;

    // Where target leads, followed from the folder of the link at linkParts.
    enum class TargetWay {
        Inside,         // below the root, meeting no link of the archive
        LeavesTheRoot,  // above the root
        MeetsALink,     // at or through another link of the archive
    };
    TargetWay followTarget(const QStringList& linkParts, const QString& target) const;

private:
    static constexpr int kNone = -1;
    struct Node {
        QHash<QString, int> children;
        bool isLink = false;
    };
    int child(int node, const QString& part) const;

    std::vector<Node> nodes_;  // nodes_[0] is the root
};

}  // namespace Tarn
