// SPDX-License-Identifier: MIT
// The JPEG decoder's inner parts, shared by its two source files.
#pragma once

#include "jpegdecoder.h"

#include <QSize>
#include <QString>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace starspan::jpeg {

constexpr long long MaxFileBytes = 64LL << 20;
constexpr int MaxScans = 40; // real progressive pictures have about ten
// The work one picture may cost, whatever its header says: about 0.4 s of
// decoding on a small 2-core machine, so that fifty pictures just under it
// take about 20 s. jpegheader.cpp says how work is counted.
constexpr long long DefaultWorkBudget = 400'000'000;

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
    long long work; // spent or committed so far, in work units
    long long budget; // the most work allowed
    std::size_t bytesCharged; // entropy-coded bytes counted in work
    int scansCharged;
    unsigned wantWidth, wantHeight; // the size kept after decoding
};

/// Reads the header, settles the output size and colour space, and commits the
/// work the picture will cost at least, of `budget` units (negative: the
/// DefaultWorkBudget); on false, d.err says why.
bool readHeader(Decoder &d, const unsigned char *data, std::size_t size, QSize cover,
                long long budget);

/// DecodeJpeg with a budget of work other than the usual one, in the
/// decoder's units (negative: DefaultWorkBudget).
[[nodiscard]] bool decodeWithin(const unsigned char *data, std::size_t size, QSize cover,
                                long long budget, DecodedPicture &picture, QString &error);

/// The work a picture commits before any of its data is decoded: the
/// estimate by which a costly picture is refused at once. The rest (later
/// scans, entropy-coded data) is counted while decoding. -1 if its header is
/// refused for another reason.
[[nodiscard]] long long estimatedWork(const unsigned char *data, std::size_t size, QSize cover);

} // namespace starspan::jpeg
