// Stands in for the installed program in the install end-to-end test: a
// small real executable that the installer replaces and starts. Its size
// proves nothing there, and the program itself, built with sanitizers, is
// large enough to make a busy machine miss the update window's no-progress
// timer. It stays alive, so the test can find it in /proc with the
// arguments it was started with, and ends by itself should the test not
// end it. Beside itself it notes each start and the signal that ended it,
// for the test to tell where an installation stood.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

int record = -1;

void note(const char* text) {
    if (record >= 0) static_cast<void>(::write(record, text, std::strlen(text)));
}

void endedBy(int signal) {
    char line[] = "ended by signal 00\n";
    line[16] = char('0' + signal / 10 % 10);
    line[17] = char('0' + signal % 10);
    note(line);
    ::_exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = std::string(argv[0]) + " record.txt";
    record = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::string started = "started as pid " + std::to_string(::getpid()) + ":";
    for (int i = 1; i < argc; ++i) started += std::string(" ") + argv[i];
    note((started + "\n").c_str());
    // SIGHUP stays as the installer's nohup left it.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2})
        ::signal(signal, endedBy);
    ::alarm(600);
    for (;;) ::pause();
}
