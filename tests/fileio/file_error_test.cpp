// The messages of the failure codes.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fileio/file_error.h"

namespace {

// Checks that the success code has an empty message and that the listed failure codes have
// non-empty messages, no two alike.
TEST(FileErrorMessage, EveryFailureHasAMessageOfItsOwn) {
    using E = FileErrorCode;
    EXPECT_EQ(std::string(FileErrorMessage(E::None)), "");
    std::set<std::string> seen;
    // The list is written by hand, so a new code is checked only once it is added here.
    for (E e :
         {E::NotFound, E::AccessDenied, E::NotRegular, E::IsFolder, E::ReadOnly, E::CannotCreate,
          E::WriteFailed, E::NoSpace, E::NameTooLong, E::Interrupted, E::Other, E::PartlyWritten}) {
        const std::string message = FileErrorMessage(e);
        EXPECT_FALSE(message.empty()) << static_cast<int>(e);
        // insert yields false for a text already in the set, so the later of two codes sharing a
        // message fails.
        EXPECT_TRUE(seen.insert(message).second) << message;
    }
}

}  // namespace
