/*
 * Builds the rows of the session's member list and, for a member who is alone, adds a made-up
 * companion. memberRows() turns the details into rows and, when its conditions hold, asks
 * BotCompanion::row() for one more. The companion keeps its choices between calls under the slot's
 * key, so a reload draws nothing new until the key changes or the session ends. Random numbers
 * come in through RandomDraw, so a caller can supply fixed ones.
 */
#include "ui/timer/BotCompanion.h"

#include <QRandomGenerator>

#include "cloud/RizovSession.h"
#include "ui/timer/TimerRules.h"

namespace ui {

namespace {

const char* const kJoined = "Joined";
const char* const kNotJoined = "Not Joined";
const char* const kBotName = "Rizov Bot #";
const char* const kBotIdleTask = "Beep boop! Processing!";

bool isEndMessage(int message) { return message == 6 || message == 7; }

MemberRow rowOf(const cloud::MemberData& member) {
    return {member.User.toString(), QString::fromLatin1(member.Joined > 0 ? kJoined : kNotJoined),
            member.Task.toString(), messageCaption(member.MessageID)};
}

}  // namespace

RandomDraw systemRandomDraw() {
    return [](int low, int high) {
        // bounded() leaves out its upper limit, hence the + 1: draw(1, 999) asks for bounded(1,
        // 1000) and can return 999.
        return static_cast<int>(QRandomGenerator::global()->bounded(low, high + 1));
    };
}

BotCompanion& BotCompanion::shared() {
    static BotCompanion companion;
    return companion;
}

// Puts botNumber back to 0, which row() takes as "no bot chosen yet", so the next call draws
// afresh whatever its key.
void BotCompanion::reset() { *this = BotCompanion(); }

MemberRow BotCompanion::row(const cloud::RizovSessionDetails& botDetails, const QString& key,
                            bool sessionEnded, const RandomDraw& draw) {
    // Last valid index: three entries give 2. An empty list would give -1 and break the lookup
    // below, so memberRows() checks for that first.
    const int lastTask = static_cast<int>(botDetails.MembersHere.size()) - 1;
    if (botNumber == 0 || botSessionKey != key) {
        botNumber = draw(1, 999);
        botTaskIndex = draw(0, lastTask);
        botMessage = draw(4, 5);
        botSessionKey = key;
    }
    // The bot details are fixed for the run, but keep a stale index in range all the same.
    if (botTaskIndex < 0 || botTaskIndex > lastTask) botTaskIndex = 0;

    QString task = botDetails.MembersHere[static_cast<size_t>(botTaskIndex)].Task.toString();
    if (task.isEmpty()) task = QString::fromLatin1(kBotIdleTask);

    // Swaps the running message for a closing one once; the new value passes isEndMessage(), so
    // later reloads keep it.
    if (sessionEnded && !isEndMessage(botMessage)) botMessage = draw(6, 7);

    return {QString::fromLatin1(kBotName) + QString::number(botNumber), QString::fromLatin1(kJoined), task,
            messageCaption(botMessage)};
}

QString sessionKey(const cloud::RizovSession& session) {
    return session.Date + QLatin1Char('T') + session.Time;
}

std::vector<MemberRow> memberRows(const cloud::RizovSessionDetails* details,
                                  const cloud::RizovSession* session, bool botsEnabled,
                                  const cloud::RizovSessionDetails* botDetails, bool sessionEnded,
                                  BotCompanion& bot, const RandomDraw& draw) {
    std::vector<MemberRow> rows;
    if (details == nullptr) return rows;
    for (const cloud::MemberData& member : details->MembersHere) rows.push_back(rowOf(member));

    // Exactly one: an empty list gets no bot either.
    const bool alone = details->MembersHere.size() == 1;
    const bool haveBot = botDetails != nullptr && !botDetails->MembersHere.empty();
    if (alone && botsEnabled && haveBot && session != nullptr)
        rows.push_back(bot.row(*botDetails, sessionKey(*session), sessionEnded, draw));
    return rows;
}

int markSentMessage(cloud::RizovSessionDetails& details, const QString& userName, int messageId) {
    if (userName.isEmpty() || messageCaption(messageId).isEmpty()) return 0;
    int marked = 0;
    for (cloud::MemberData& member : details.MembersHere) {
        if (member.User.toString().compare(userName, Qt::CaseInsensitive) == 0) {
            member.MessageID = messageId;
            ++marked;
        }
    }
    return marked;
}

}  // namespace ui
