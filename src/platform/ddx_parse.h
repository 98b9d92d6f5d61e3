// The platform-free half of data exchange: reading a typed integer, the standard messages, and
// how a failed field ends an exchange.
#pragma once

#include <string>

// Reads an integer as a dialog field holds it: optional blanks, an optional sign, decimal
// digits, optional blanks. Returns false (leaving value alone) for anything else, including
// empty text, a lone sign and numbers outside the range of int.
bool ParseDialogInt(const std::string& text, int& value);

// The message shown when a field does not hold an integer.
std::string IntegerRequiredMessage();
// The message shown when an integer lies outside minVal..maxVal; it names both bounds.
std::string IntegerRangeMessage(int minVal, int maxVal);

// Thrown by CDataExchange::Fail and caught by CWnd::UpdateData.
struct DataExchangeFailure {};
