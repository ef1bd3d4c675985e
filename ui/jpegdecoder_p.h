// SPDX-License-Identifier: MIT
// The JPEG decoder's inner parts, shared by its two source files.
#pragma once

#include <QSize>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace starspan::jpeg {

constexpr long long MaxFileBytes = 64LL << 20;
constexpr int MaxScans = 40; // real progressive pictures have about ten

// How a decoding attempt failed; the message is formatted when the error is
// reported, from these plain fields.
enum class Failure {
    None,
    NotJpeg,
    Truncated,
    Unsupported,
    TooManyScans,
    TooCostly,
    TooLarge,
    NoMemory,
    Library
};

// libjpeg's error manager, extended with a place to jump back to. It holds only
// plain data, so longjmp over it is harmless.
struct ErrorManager
{
    jpeg_error_mgr pub; // must come first: libjpeg sees a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Failure failure;
    int code; // libjpeg's message code, for the unsupported kinds
    int parameter; // its first parameter
};

// Everything one decode needs, in plain C data only: the functions that call
// setjmp keep nothing with a destructor alive while libjpeg runs.
struct Decoder
{
    jpeg_decompress_struct cinfo; // must come first: the progress monitor casts back
    ErrorManager err;
    jpeg_progress_mgr progress;
    const unsigned char *data;
    bool cmyk; // decoded as CMYK, converted to RGB afterwards
    bool invertedCmyk;
    long long work; // spent or committed so far, in WorkBudget units
    std::size_t bytesCharged; // entropy-coded bytes counted in work
    int scansCharged;
    unsigned wantWidth, wantHeight; // the size kept after decoding
};

/// Reads the header, settles the output size and colour space, and commits the
/// work the picture will cost at least; on false, d.err says why.
bool readHeader(Decoder &d, const unsigned char *data, std::size_t size, QSize cover);

} // namespace starspan::jpeg
