// Reading typed integers and wording the standard data-exchange messages.
#include "platform/ddx_parse.h"

#include <climits>
#include <cstdio>

namespace {

// Turns the text of a dialog field into an int by one pass from left to right, and words the
// messages shown when a field is refused. The output is written only after the whole text has been
// accepted.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool ParseDialogInt(const std::string& text, int& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // Accumulated as a negative number so that INT_MIN fits.
    long long magnitude = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Lets 2147483648 through because "-2147483648" needs it; without the minus sign it is
        // refused further down. Stopping here also keeps a long run of digits from overflowing the
        // accumulator.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
        ++i;
    }
    if (i == firstDigit) {
        return false;
    }
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    // Anything left after the trailing blanks refuses the text, as in "12a" or "1 2".
    if (i != n) {
        return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) {
        return false;
    }
    value = static_cast<int>(signedValue);
    return true;
}

std::string IntegerRequiredMessage() {
    return "整数を入力してください。";
}

std::string IntegerRangeMessage(int minVal, int maxVal) {
    char text[128];
    std::snprintf(text, sizeof text, "%d から %d までの整数を入力してください。", minVal, maxVal);
    return text;
}
