// CString's formatting and substring operations.
#include "platform/cstring.h"

#include <cstdarg>
#include <cstdio>

// Builds formatted text in two passes, the first measuring and the second writing, and cuts
// substrings by byte position. A formatting error leaves the string empty.
void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        s_.clear();
        return;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(length));
    // Assigned last, so an argument may point into this string's old text.
    s_ = std::move(text);
}

int CString::ReverseFind(char ch) const {
    const std::size_t at = s_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// A count beyond the end returns the whole string.
CString CString::Left(int count) const {
    if (count <= 0) {
        return CString();
    }
    return CString(s_.substr(0, static_cast<std::size_t>(count)));
}

// Mid(2) of "abcd" is "cd"; a start at or past the end gives an empty string.
CString CString::Mid(int first) const {
    if (first < 0) {
        first = 0;
    }
    if (first >= GetLength()) {
        return CString();
    }
    return CString(s_.substr(static_cast<std::size_t>(first)));
}
