#include "AccessRules.h"

namespace standin {

namespace {

// The number in text[from, from + length), or -1 unless all of it is digits.
int digitsAt(const std::string& text, size_t from, size_t length) {
    int value = 0;
    for (size_t i = from; i < from + length; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isOwnMemberRecord(const TreePath& path, const std::string& localId) {
    return path.size() >= 2 && path[0] == "members" && path[1] == localId;
}

// /sessions/{date}/{time}/members/{uid}/... The date and time folders
// belong to no member, so only the short names the program writes may be
// made: a booking's folders cost tens of bytes, not hundreds.
bool isOwnSlotRecord(const TreePath& path, const std::string& localId) {
    return path.size() >= 5 && path[0] == "sessions" && isSlotDate(path[1]) && isSlotTime(path[2]) &&
           path[3] == "members" && path[4] == localId;
}

}  // namespace

bool isSlotDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool isSlotTime(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    const int hours = digitsAt(text, 0, 2);
    const int minutes = digitsAt(text, 3, 2);
    const int seconds = digitsAt(text, 6, 2);
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59;
}

std::string dataOwner(const TreePath& path) {
    if (path.size() >= 2 && path[0] == "members") return path[1];
    if (path.size() >= 5 && path[0] == "sessions" && path[3] == "members") return path[4];
    return {};
}

bool mayRead(const TreePath& path, const std::string& localId) {
    if (localId.empty()) return false;
    return (!path.empty() && path[0] == "sessions") || isOwnMemberRecord(path, localId);
}

bool mayWrite(const TreePath& path, const std::string& localId) {
    if (localId.empty()) return false;
    return isOwnMemberRecord(path, localId) || isOwnSlotRecord(path, localId);
}

}  // namespace standin
