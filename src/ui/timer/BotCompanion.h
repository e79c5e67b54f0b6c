#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace cloud {
struct RizovSession;
struct RizovSessionDetails;
}  // namespace cloud

namespace ui {

// One row of the member list.
struct MemberRow {
    QString Member;
    QString Status;
    QString Task;
    QString Message;

    friend bool operator==(const MemberRow&, const MemberRow&) = default;
};

// A uniform integer from low to high, both included.
using RandomDraw = std::function<int(int low, int high)>;
RandomDraw systemRandomDraw();

// The pretend member shown beside a member who is alone in the slot. Its
// number, task and message are chosen once per slot and kept for the run,
// so reloads and reopened windows show the same bot.
class BotCompanion {
public:
    // The one companion of the run, shared by every timer window.
    static BotCompanion& shared();

    int botNumber = 0;  // 1..999 once chosen
    int botTaskIndex = 0;
    int botMessage = 0;  // 4..5 while the session runs, 6..7 after
    QString botSessionKey;

    // The bot row for the slot key, choosing a new bot when the key is new.
    // botDetails must hold at least one entry.
    MemberRow row(const cloud::RizovSessionDetails& botDetails, const QString& sessionKey, bool sessionEnded,
                  const RandomDraw& draw);
    void reset();
};

// "Date" + "T" + "Time" of the session.
QString sessionKey(const cloud::RizovSession& session);

// The rows of the member list: one per member in the order read, then the
// bot row when the member is alone, bots are enabled and bot details exist.
std::vector<MemberRow> memberRows(const cloud::RizovSessionDetails* details,
                                  const cloud::RizovSession* session, bool botsEnabled,
                                  const cloud::RizovSessionDetails* botDetails, bool sessionEnded,
                                  BotCompanion& bot, const RandomDraw& draw);

// Marks the message on every member listed under the user's name (letter
// case ignored); an empty name or a number outside 1..9 marks nothing.
// Returns how many rows were marked.
int markSentMessage(cloud::RizovSessionDetails& details, const QString& userName, int messageId);

}  // namespace ui
