// updatesign: signs an update description for the self-updater.
//   updatesign --key PRIVATE.pem BODY.json > UpdateInformation.json
//   updatesign --public-key PRIVATE.pem      (prints the public key's hex)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "UpdateSigning.h"

namespace {

// Binary mode keeps the bytes as they are on disk, which matters for the body, as it is signed and
// printed unchanged. An empty file that opens counts as read; content is left alone when opening
// fails.
bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Returns the exit code for wrong arguments, 2, apart from the 1 that main gives for failures.
int usage() {
    std::fprintf(stderr,
                 "usage: updatesign --key PRIVATE.pem BODY.json   (packet to standard output)\n"
                 "       updatesign --public-key PRIVATE.pem      (public key as hex)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program's name too. Without arguments mode is empty and matches neither
    // form.
    if (!((mode == "--key" && argc == 4) || (mode == "--public-key" && argc == 3))) return usage();
    std::string key;
    if (!readFile(argv[2], key)) {
        std::fprintf(stderr, "updatesign: the key file %s cannot be read\n", argv[2]);
        return 1;
    }
    try {
        if (mode == "--public-key") {
            std::cout << updatesign::publicKeyHexOf(key) << '\n';
            return 0;
        }
        std::string body;
        if (!readFile(argv[3], body)) {
            std::fprintf(stderr, "updatesign: the body file %s cannot be read\n", argv[3]);
            return 1;
        }
        // No line break is added, since a byte after the body would no longer be what was signed.
        std::cout << updatesign::signPacket(body, key);
        return std::cout.good() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "updatesign: %s\n", error.what());
        return 1;
    }
}
