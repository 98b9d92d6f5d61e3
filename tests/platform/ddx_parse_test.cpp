// Reading typed integers the way dialog fields are read, and the standard messages.
#include "platform/ddx_parse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A table of texts is run through ParseDialogInt, and each row states whether the text is accepted
// and which value results. The rows cover blanks, signs, leading zeros and both limits of int. A
// separate test fixes the wording of the messages.
struct ParseCase {
    std::string text;
    bool ok;
    int value;  // when ok
};

// The quotes make empty texts and surrounding blanks visible in a failure report.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class ParseDialogIntTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDialogIntTest, AcceptsBlanksSignAndDigitsOnly) {
    const ParseCase& c = GetParam();
    // None of the accepted texts yields 4242, so a value written by mistake on failure shows up.
    int value = 4242;
    EXPECT_EQ(ParseDialogInt(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 4242);  // a failure leaves the value alone
}

// The least int is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDialogIntTest,
    ::testing::Values(
        ParseCase{"12", true, 12}, ParseCase{"0", true, 0}, ParseCase{"-7", true, -7},
        ParseCase{"+5", true, 5}, ParseCase{"-0", true, 0}, ParseCase{"  42  ", true, 42},
        ParseCase{"\t-3\t", true, -3}, ParseCase{"0000000000000000012", true, 12},
        ParseCase{"2147483647", true, 2147483647}, ParseCase{"-2147483648", true, -2147483647 - 1},
        ParseCase{"2147483648", false, 0}, ParseCase{"-2147483649", false, 0},
        ParseCase{"99999999999999999999999", false, 0}, ParseCase{"", false, 0},
        ParseCase{"   ", false, 0}, ParseCase{"-", false, 0}, ParseCase{"+", false, 0},
        ParseCase{" - ", false, 0}, ParseCase{"- 5", false, 0}, ParseCase{"--5", false, 0},
        ParseCase{"1 2", false, 0}, ParseCase{"12a", false, 0}, ParseCase{"a12", false, 0},
        ParseCase{"1.5", false, 0}, ParseCase{"0x10", false, 0},
        ParseCase{"\xEF\xBC\x91", false, 0}, ParseCase{"5\n", false, 0}));

TEST(DataExchangeMessages, AreJapaneseAndNameBothBounds) {
    EXPECT_EQ(IntegerRequiredMessage(), "整数を入力してください。");
    EXPECT_EQ(IntegerRangeMessage(-9999, 9999), "-9999 から 9999 までの整数を入力してください。");
    EXPECT_EQ(IntegerRangeMessage(0, 255), "0 から 255 までの整数を入力してください。");
}

}  // namespace
