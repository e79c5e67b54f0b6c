// Bookings made by the program's own call, Quorvane_API::ConfirmSession, as
// a signed-in member makes them: its client, its connection and time-outs,
// its checks and log lines, against the stand-in under load.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "BenchStandin.h"

namespace bench {

class ProgramBookings {
public:
    // Points the program's service settings at standin and keeps its log
    // quiet (each booking logs several lines), for the rest of the run.
    ProgramBookings(const Standin& standin, const Standin::Member& member);
    ~ProgramBookings();
    ProgramBookings(const ProgramBookings&) = delete;
    ProgramBookings& operator=(const ProgramBookings&) = delete;

    // Books a slot of day every interval until end, on the calling thread:
    // the client's operations are made on the thread that owns them.
    void run(const QByteArray& day, Clock::duration interval, Clock::time_point end);
    // "n booked, median ...; failed: 2 x <first line of the error>"
    std::string summary() const;

private:
    class Account;

    std::unique_ptr<Account> account_;
    Tally booked_;
    std::map<QString, int> failures_;  // by the first line of the error text
};

}  // namespace bench
