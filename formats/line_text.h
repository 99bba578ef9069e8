#pragma once
// Fixed-column lines built in place, in the output file's buffer. A line is
// a handful of fields of a few characters each, written millions of times
// in a row; copying them straight into the buffer costs less than building
// the line in a string first and copying it again.
//
//   writeLineOf(out, "T  ", point.latitude(), " ", point.longitude(), ...);
//
// or, for a line that needs its own bytes once built (a checksum):
//
//   char* at = out.reserve(room);
//   at = putTexts(at, "$GPGLL,", ...);
//   out.commit(at);

#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace plotkeep::formats {

// A field is a few characters long, and at one place in a line it always
// has the same length. Two moves of a fixed size, overlapping where the
// text is shorter than both, copy any length up to 16 without a loop or a
// call to memcpy; which pair of moves to use is foreseen from line to line.
[[gnu::always_inline]] inline char* putText(char* at, std::string_view text) {
    const char* from = text.data();
    const std::size_t n = text.size();
    if (n > 16) {
        std::memcpy(at, from, n);
    } else if (n >= 8) {
        std::memcpy(at, from, 8);
        std::memcpy(at + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(at, from, 4);
        std::memcpy(at + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(at, from, 2);
        std::memcpy(at + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *at = *from;
    }
    return at + n;
}

// A text constant, whose length is known without counting.
template <std::size_t N>
[[gnu::always_inline]] inline char* putText(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// The texts one after the other from at; returns their end.
template <class... Texts>
[[gnu::always_inline]] inline char* putTexts(char* at, const Texts&... texts) {
    ((at = putText(at, texts)), ...);
    return at;
}

template <class... Texts>
inline std::size_t sizeOfTexts(const Texts&... texts) {
    return (std::string_view(texts).size() + ... + 0);
}

// The texts one after the other, without a line end (the start of a line
// whose end comes later).
template <class... Texts>
[[gnu::always_inline]] inline void writeTextsOf(platform::OutputFile& out, const Texts&... texts) {
    const std::size_t size = sizeOfTexts(texts...);
    if (size > platform::OutputFile::kBufferSize) {
        (out.write(texts), ...);
        return;
    }
    char* at = out.reserve(size);
    out.commit(putTexts(at, texts...));
}

// The texts one after the other, then CR LF.
// Always inlined, so that the length of every text that has a fixed one
// (a constant, most point texts) is known where it is copied.
template <class... Texts>
[[gnu::always_inline]] inline void writeLineOf(platform::OutputFile& out, const Texts&... texts) {
    const std::size_t size = sizeOfTexts(texts...) + 2;
    // A line longer than the whole buffer (a long text passed in) goes out
    // piece by piece.
    if (size > platform::OutputFile::kBufferSize) {
        (out.write(texts), ...);
        out.write("\r\n");
        return;
    }
    char* at = out.reserve(size);
    out.commit(putTexts(at, texts..., "\r\n"));
}

}  // namespace plotkeep::formats
