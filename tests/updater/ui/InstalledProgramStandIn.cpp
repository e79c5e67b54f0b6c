// Stands in for the installed program in the install end-to-end test: a
// small real executable that the installer replaces and starts. Its size
// proves nothing there, and the program itself, built with sanitizers, is
// large enough to make a busy machine miss the update window's no-progress
// timer. It only stays alive, so the test can find it in /proc with the
// arguments it was started with, and ends by itself should the test not
// end it.
#include <unistd.h>

int main() {
    ::alarm(600);  // the default action of SIGALRM ends the process
    for (;;) ::pause();
}
