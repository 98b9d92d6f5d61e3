// The program's one application object, and its entry: --help and --version answer at once,
// with no display needed; anything else runs the application object.
#include <cstdio>
#include <cstring>

#include "app/join_app.h"
#include "platform/app.h"

CJoinApp theApp;

namespace {

constexpr const char* kHelp =
    "Usage: twinseam [PIC1 [PIC2]]\n"
    "       twinseam --help | --version\n"
    "\n"
    "Joins two overlapping pictures at the offsets where every shared pixel agrees, in a\n"
    "desktop window (its texts are Japanese). PIC1 and PIC2, PNG or BMP files, are opened as\n"
    "picture 1 and picture 2. For scripts and batch work, see twinseam-join --help.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("twinseam " TWINSEAM_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 2;
        }
    }
    return AfxWinMain(argc, argv);
}
