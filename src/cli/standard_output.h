// Standard output as twinseam-join writes it: whole, with the reason of any failure.
#pragma once

#include <string>
#include <string_view>

// Puts /dev/null on standard input, output and error where they are closed, so that no file
// the program opens takes their place, and remembers whether standard output was closed. Call
// first thing in main.
void ReserveStandardStreams();

bool StandardOutputClosed();

// Writes bytes to standard output, retrying short writes. A closed pipe gives an error, not a
// signal: main ignores SIGPIPE. Returns "cannot write WHAT to standard output: REASON", or an
// empty string once every byte is written.
std::string WriteStandardOutput(std::string_view bytes, const std::string& what);

// strerror(error), its first letter in lower case, to follow a colon in a message.
std::string SystemReason(int error);
