// The commands of twinseam-join: search, compose and joining pictures in any order.
#pragma once

#include <string>

#include "cli/options.h"

// Exit statuses.
inline constexpr int kExitSuccess = 0;  // hits found, or the composite written
inline constexpr int kExitNoHit = 1;    // a search found no offset, a join is not certain
inline constexpr int kExitError = 2;    // bad arguments, unreadable pictures, a failed write
inline constexpr int kExitPartial = 3;  // --keep-going wrote only some of the pictures

// Each prints its results on stdout and its messages on stderr, and returns the exit status.
int RunSearch(const Options& options);
int RunCompose(const Options& options);
int RunJoin(const Options& options);

// A JSON string holding text. Bytes that are not part of valid UTF-8 become \udcXX, XX being
// the byte, so that the JSON always parses and the bytes can be recovered.
std::string JsonString(const std::string& text);
