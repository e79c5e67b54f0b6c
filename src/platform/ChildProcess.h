#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace platform {

// A helper program run beside this one, spoken to through its standard
// input and output: work that must be stoppable at any point (a library
// call that cannot be interrupted, say) runs there, and killing the process
// stops it at once. Used from one worker thread; never blocks for longer
// than the wait it is given.
class ChildProcess {
public:
    ChildProcess() = default;
    // Kills the program if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments`, this process's environment plus
    // `environment` ("NAME=value" each, winning over the inherited ones),
    // standard error shared with this process. False, with why in error(),
    // when it could not start.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment = {});

    // Writes all of `bytes` to the program's standard input, then closes it.
    // False when the program stopped reading (it ended), or once `stop`
    // gives true, which is asked every `checkMs` while the program does not
    // take what is written.
    bool writeAllAndClose(const QByteArray& bytes, const std::function<bool()>& stop, int checkMs);

    // Waits up to `waitMs` for output and appends what arrived to `into`.
    // False once the output has ended (the program closed it or ended).
    bool readSome(QByteArray& into, int waitMs);

    // Processor time the program has used so far, in nanoseconds; its last
    // known value once it has ended.
    qint64 cpuNs();

    // Stops the program at once (SIGKILL) and reaps it.
    void kill();
    // Reaps the program once its output has ended; gives its wait status,
    // or -1 when it is not known.
    int waitForEnd();

    pid_t pid() const { return pid_; }
    const QString& error() const { return error_; }

private:
    void closeInput();
    void closeOutput();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    qint64 lastCpuNs_ = 0;
    int status_ = -1;
    QString error_;
};

}  // namespace platform
