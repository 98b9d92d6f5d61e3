// Test fixtures for opening and writing files.
#include "helpers/file_fixtures.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "helpers/picture_fixtures.h"

namespace twinseam_test {

// Turns error codes, file contents and case names into strings that tests can compare or print.
// The functions share no state and do not depend on each other.
const char* FileErrorName(FileErrorCode error) {
    switch (error) {
        case FileErrorCode::None:
            return "None";
        case FileErrorCode::NotFound:
            return "NotFound";
        case FileErrorCode::AccessDenied:
            return "AccessDenied";
        case FileErrorCode::NotRegular:
            return "NotRegular";
        case FileErrorCode::IsFolder:
            return "IsFolder";
        case FileErrorCode::ReadOnly:
            return "ReadOnly";
        case FileErrorCode::CannotCreate:
            return "CannotCreate";
        case FileErrorCode::WriteFailed:
            return "WriteFailed";
        case FileErrorCode::NoSpace:
            return "NoSpace";
        case FileErrorCode::NameTooLong:
            return "NameTooLong";
        case FileErrorCode::Interrupted:
            return "Interrupted";
        case FileErrorCode::Other:
            return "Other";
        case FileErrorCode::PartlyWritten:
            return "PartlyWritten";
    }
    // Reached only by a value outside the listed codes. With no default case above, a compiler can
    // warn when a new code lacks a name.
    return "?";
}

std::string ReadFileText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    // Bytes are taken over unchanged, so line endings and zero bytes survive in the string.
    return {bytes.begin(), bytes.end()};
}

std::string TestNameOf(const char* name) {
    std::string text;
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast is needed because isalnum is undefined for negative char values. Different
        // names can give the same result: "a-b" and "a b" both become "a_b".
        text += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return text;
}

}  // namespace twinseam_test
