// twinseam-join: joins overlapping PNG and BMP pictures from the command line.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/help_text.h"
#include "cli/join.h"
#include "cli/options.h"
#include "cli/picture_files.h"
#include "cli/standard_output.h"
#include "core/parallel.h"
#include "fileio/processors.h"

namespace {

// Prepares the process, parses the arguments and hands the options to Run, which completes the
// picture list, checks that the outputs can be used and then starts the chosen command. A failure
// found here ends as one message on stderr and the status kExitError, with the usage text added
// when the arguments are at fault. RunSearch, RunCompose and RunJoin return their own status,
// which main passes on as it is.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "twinseam-join: %s\n%sTry 'twinseam-join --help' for more.\n",
                 message.c_str(), UsageText());
    return kExitError;
}

int Error(const std::string& message) {
    std::fprintf(stderr, "twinseam-join: %s\n", message.c_str());
    return kExitError;
}

// What the command would write to standard output, or nullptr when it writes nothing there.
const char* StandardOutputUse(const Options& options) {
    switch (options.command) {
        case Command::Help:
            return "the help";
        case Command::Version:
            return "the version";
        case Command::Search:
            // A search prints its offsets unless the JSON goes to a named file; only then does a
            // closed standard output not matter.
            return options.report.json && !options.report.jsonFile.empty() ? nullptr
                                                                           : "the offsets";
        default:
            break;
    }
    // The tests run in order of precedence. A join with -o out.png, --json=FILE and no --report
    // falls through them all and gives nullptr.
    if (options.output == kStandardStream) {
        return "the picture";
    }
    if (options.report.json && options.report.jsonFile.empty()) {
        return "the JSON";
    }
    return options.report.text ? "the report" : nullptr;
}

int Run(Options& options) {
    // This comes first because with --files-from the parser could not yet count the pictures. Help
    // and version have an empty filesFrom, so it does nothing for them.
    if (std::string message = AddListedPictures(options, stdin); !message.empty()) {
        return UsageError(message);
    }
    if (const char* use = StandardOutputUse(options); use != nullptr && StandardOutputClosed()) {
        return Error(std::string("standard output is closed, so ") + use +
                     " would be lost; nothing was read or written");
    }
    if (std::string message = CheckOutputs(options); !message.empty()) {
        return Error(message);
    }
    switch (options.command) {
        case Command::Help: {
            const std::string text = std::string(UsageText()) + "\n" + HelpText();
            const std::string message = WriteStandardOutput(text, "the help");
            return message.empty() ? kExitSuccess : Error(message);
        }
        case Command::Version: {
            const std::string message =
                WriteStandardOutput("twinseam-join " TWINSEAM_VERSION "\n", "the version");
            return message.empty() ? kExitSuccess : Error(message);
        }
        case Command::Search:
            return RunSearch(options);
        case Command::Compose:
            return RunCompose(options);
        case Command::Join:
            return RunJoin(options);
    }
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    ReserveStandardStreams();
    // A reader that closes the pipe makes a write fail with EPIPE, reported as an error.
    std::signal(SIGPIPE, SIG_IGN);
    SetUsableThreads(AllowedProcessors());
    ParseResult parsed = ParseArguments(argc, argv);
    if (!parsed.ok()) {
        return UsageError(parsed.error);
    }
    try {
        return Run(parsed.options);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        std::fputs("twinseam-join: not enough memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "twinseam-join: %s\n", e.what());
    }
    return kExitError;
}
