// CString's formatting and substrings, as the dialogs use them on paths and texts.
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test builds short strings and checks the results of formatting, searching and cutting,
// including results longer than the old contents and positions outside the text.
TEST(CString, FormatReplacesTheContentsAtAnyLength) {
    CString s("old text");
    s.Format("%d x %d", 640, -480);
    EXPECT_EQ(s, "640 x -480");
    const std::string longText(1000, 'a');
    s.Format("%s!", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1001);
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, SplitsAPathAtItsLastSlash) {
    const CString path("/opt/twinseam/bin/twinseam");
    const int slash = path.ReverseFind('/');
    // Counting from 0 the last slash is at 17, so Left(18) keeps it and Mid(18) starts just after
    // it.
    EXPECT_EQ(slash, 17);
    EXPECT_EQ(path.Left(slash + 1), "/opt/twinseam/bin/");
    EXPECT_EQ(path.Mid(slash + 1), "twinseam");
    EXPECT_EQ(CString("name").ReverseFind('/'), -1);
}

TEST(CString, LeftAndMidClampOutOfRangeCounts) {
    const CString s("abc");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Left(10), "abc");
    EXPECT_EQ(s.Mid(-2), "abc");
    EXPECT_EQ(s.Mid(3), "");
    EXPECT_EQ(s.Mid(7), "");
}

}  // namespace
