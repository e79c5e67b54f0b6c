#include <cstdio>

int main() {
    std::fputs("quorvane-standin: not built yet\n", stderr);
    return 2;
}
