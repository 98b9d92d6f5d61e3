// twinseam-join: joins overlapping 24-bit BMP pictures from the command line.
#include <cstdio>
#include <exception>
#include <new>

#include "cli/join.h"
#include "cli/options.h"
#include "core/parallel.h"
#include "fileio/processors.h"

int main(int argc, char** argv) {
    SetUsableThreads(AllowedProcessors());
    const ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "twinseam-join: %s\n%sTry 'twinseam-join --help' for more.\n",
                     parsed.error.c_str(), UsageText());
        return kExitError;
    }
    const Options& options = parsed.options;
    try {
        switch (options.command) {
            case Command::Help:
                std::fputs(UsageText(), stdout);
                std::fputs("\n", stdout);
                std::fputs(HelpText(), stdout);
                return kExitSuccess;
            case Command::Version:
                std::puts("twinseam-join " TWINSEAM_VERSION);
                return kExitSuccess;
            case Command::Search:
                return RunSearch(options);
            case Command::Compose:
                return RunCompose(options);
            case Command::Join:
                return RunJoin(options);
        }
    } catch (const std::bad_alloc&) {
        std::fputs("twinseam-join: not enough memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "twinseam-join: %s\n", e.what());
    }
    return kExitError;
}
