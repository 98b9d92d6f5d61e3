// Test fixtures for opening and writing files: the failure codes by name, files as text, and
// test names made from a case's name.
#pragma once

#include <string>

#include "fileio/file_error.h"

namespace twinseam_test {

// The code's name as written in the source ("NotFound"), so that a failure names it.
const char* FileErrorName(FileErrorCode error);

// The whole file at path as text, as ReadFileBytes reads it.
std::string ReadFileText(const std::string& path);

// name with every character other than a letter or digit turned into '_', as a test's name
// must be.
std::string TestNameOf(const char* name);

}  // namespace twinseam_test
