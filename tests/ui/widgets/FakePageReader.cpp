// A stand-in for the page reader, for the tests of the program's side of
// it. Reads the start as the reader does, says the budget is kBudgetNs,
// then does what FAKE_PAGE_READER says:
//   "spin-above N": a trial starts, of the page cut to the start's limits;
//                   past N elements it works for ever, else gives a page
//                   that tells what it was given;
//   "crash":        ends at once with SIGABRT;
//   "nonsense":     says something no reader says;
//   "budget N":     says the budget is N ns;
//   "page budget N": gives a page it says was read on a budget of N ns;
//   "trial N":      says its Nth trial starts;
//   "other build":  says what a reader of another wire says;
//   "previous release": reads the start as a reader of another wire does
//                   (its mark is not this wire's), and ends as it does;
//   "too long":     announces a frame of 16 MiB + 1 byte, one more than the
//                   program takes;
//   "busy":         works for ever, before any trial;
//   "silent":       says nothing more, and waits;
//   "half a frame": says half of its budget, and waits.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QByteArray>
#include <QtEndian>
#include <cstdlib>

#include "ui/widgets/PageReaderWire.h"

namespace {

constexpr qint64 kBudgetNs = 50'000'000;
// The longest frame the program takes: a message over 16 MiB is refused.
// Fixed here, not taken from the wire's constant, so that a program come to
// take longer frames is told.
constexpr quint32 kLongestFrameTaken = 16 * 1024 * 1024;

// Tied to the test host that started it, as the real reader is to the
// program: a reader working for ever would otherwise outlive a test that
// aborted.
bool tiedToParent(const char* parentPid) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    return QByteArray(parentPid).toLongLong() == qint64(::getppid());
}

QByteArray readAll() {
    QByteArray bytes;
    char piece[65536];
    for (ssize_t got; (got = ::read(STDIN_FILENO, piece, sizeof piece)) > 0;) bytes.append(piece, got);
    return bytes;
}

void send(ui::reader_wire::Kind kind, const QByteArray& content) {
    const QByteArray frame = ui::reader_wire::frame(kind, content);
    if (::write(STDOUT_FILENO, frame.constData(), size_t(frame.size())) != frame.size()) std::_Exit(4);
}

[[noreturn]] void waitForEver() {
    while (true) ::pause();
}

[[noreturn]] void workForEver() {
    volatile unsigned long long turns = 0;
    while (true) turns = turns + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !tiedToParent(argv[1])) return 2;
    const QByteArray mode = qgetenv("FAKE_PAGE_READER");
    QByteArray startBytes = readAll();
    if (mode == "previous release" && !startBytes.isEmpty()) startBytes[7] = char(startBytes[7] ^ 1);
    const std::optional<ui::ReadingStart> start = ui::reader_wire::decodeStart(startBytes);
    if (!start) return 3;
    using ui::reader_wire::Kind;
    if (mode == "crash") ::abort();
    if (mode == "nonsense") {
        send(Kind::PageRead, ui::reader_wire::encode(kBudgetNs));
        return 0;
    }
    if (mode.startsWith("budget ")) {
        send(Kind::BudgetKnown, ui::reader_wire::encode(mode.mid(7).toLongLong()));
        waitForEver();
    }
    if (mode.startsWith("page budget ")) {
        ui::ReadPage page;
        page.document = QStringLiteral("<p>read</p>");
        page.budgetNs = mode.mid(12).toLongLong();
        send(Kind::PageRead, ui::reader_wire::encode(page));
        return 0;
    }
    if (mode.startsWith("trial ")) {
        send(Kind::TrialStarts,
             ui::reader_wire::encode(ui::reader_wire::TrialSize{mode.mid(6).toInt(), 1, 1}));
        waitForEver();
    }
    if (mode == "other build") {
        QByteArray content = ui::reader_wire::encode(kBudgetNs);
        content[7] = char(content[7] ^ 1);
        send(Kind::BudgetKnown, content);
        waitForEver();
    }
    if (mode == "too long") {
        QByteArray header = ui::reader_wire::frame(Kind::PageRead, {});
        qToBigEndian<quint32>(kLongestFrameTaken + 1, header.data());
        if (::write(STDOUT_FILENO, header.constData(), size_t(header.size())) != header.size()) std::_Exit(4);
        waitForEver();
    }
    if (mode == "silent") waitForEver();
    if (mode == "busy") workForEver();
    if (mode == "half a frame") {
        const QByteArray frame =
            ui::reader_wire::frame(Kind::BudgetKnown, ui::reader_wire::encode(kBudgetNs));
        if (::write(STDOUT_FILENO, frame.constData(), size_t(frame.size() / 2)) < 0) std::_Exit(4);
        waitForEver();
    }
    send(Kind::BudgetKnown, ui::reader_wire::encode(kBudgetNs));
    const int elements = start->page.limits.mostElements;
    send(Kind::TrialStarts, ui::reader_wire::encode(ui::reader_wire::TrialSize{
                                start->trialsDone + 1, elements, start->page.limits.longestText}));
    if (elements > mode.mid(QByteArray("spin-above ").size()).toInt()) workForEver();
    ui::ReadPage page;
    page.document = QStringLiteral("<p>%1 elements after %2 trials</p>").arg(elements).arg(start->trialsDone);
    page.notes = start->trialNotes;
    page.budgetNs = kBudgetNs;
    send(Kind::PageRead, ui::reader_wire::encode(page));
    return 0;
}
