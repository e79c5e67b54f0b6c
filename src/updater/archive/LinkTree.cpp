/*
 * Keeps the paths of an archive's links in a tree whose nodes sit in one vector and refer to each
 * other by index. Queries see only the links added so far, so addLink has to run for all of them
 * first.
 */
#include "updater/archive/LinkTree.h"

namespace Tarn {

LinkTree::LinkTree() : nodes_(1) {}

void LinkTree::addLink(const QStringList& parts) {
    int node = 0;
    for (const QString& part : parts) {
        int next = child(node, part);
        if (next == kNone) {
            next = int(nodes_.size());
            nodes_[size_t(node)].children.insert(part, next);
            nodes_.emplace_back();
        }
        node = next;
    }
    nodes_[size_t(node)].isLink = true;
}

int LinkTree::child(int node, const QString& part) const {
    if (node == kNone) return kNone;
    return nodes_[size_t(node)].children.value(part, kNone);
}

bool LinkTree::belowALink(const QStringList& parts) const {
    int node = 0;
    // The last component is left out, so a link does not count as below itself.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        node = child(node, parts.at(i));
        if (node == kNone) return false;
        if (nodes_[size_t(node)].isLink) return true;
    }
    return false;
}

LinkTree::TargetWay LinkTree::followTarget(const QStringList& linkParts, const QString& target) const {
    // The folders walked so far, each with its node (kNone once off the tree).
    std::vector<int> walked{0};
    for (qsizetype i = 0; i + 1 < linkParts.size(); ++i)
        walked.push_back(child(walked.back(), linkParts.at(i)));
    for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // For the link "a/l", the target "../b" steps back from a to the root and stays
            // inside; "../../b" ends here.
            if (walked.size() == 1) return TargetWay::LeavesTheRoot;
            walked.pop_back();
            continue;
        }
        const int node = child(walked.back(), part);
        if (node != kNone && nodes_[size_t(node)].isLink) return TargetWay::MeetsALink;
        // kNone is pushed too, so that a later ".." still steps back exactly one folder.
        walked.push_back(node);
    }
    return TargetWay::Inside;
}

}  // namespace Tarn
