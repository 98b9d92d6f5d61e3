// CString: the framework's string, held as UTF-8.
#pragma once

#include <string>

// Wraps a std::string so that code written for the framework's string type can build, join,
// compare and pass text as a plain C pointer. Lengths and positions count bytes, so a cut can fall
// inside a multi-byte UTF-8 character.
class CString {
public:
    CString() = default;
    // A null pointer becomes an empty string, as it does in the assignment below.
    CString(const char* text) : s_(text ? text : "") {}  // NOLINT: implicit like the framework's
    CString(const std::string& text) : s_(text) {}       // NOLINT
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;
    CString& operator=(const char* text) {
        s_ = text ? text : "";
        return *this;
    }

    // printf-style formatting, replacing the contents.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // Index of the last occurrence of ch, or -1.
    int ReverseFind(char ch) const;
    CString Left(int count) const;
    CString Mid(int first) const;

    // The pointer belongs to this string and is good only until the string changes or is
    // destroyed.
    operator const char*() const { return s_.c_str(); }  // NOLINT
    const std::string& str() const { return s_; }

    CString& operator+=(const CString& other) {
        s_ += other.s_;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a + b.s_); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char* b) { return a.s_ == b; }

private:
    std::string s_;
};
