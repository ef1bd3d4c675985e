// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>

namespace starspan {

/// A picture decoded for display in a frame of known size.
struct DecodedPicture
{
    QImage image; ///< the decoded pixels, possibly reduced by DCT scaling; never null on success
    QSize fullSize; ///< the picture's true dimensions, as its header states them
};

/// Decodes a JPEG held in memory with libjpeg-turbo. A picture larger than
/// `cover` is decoded at the smallest DCT scale whose result still covers
/// `cover` in both directions, so it can be drawn at any size up to `cover`
/// without upscaling. Returns false and a short reason in `error` ("not a JPEG
/// file", "the file is truncated", ...) on any failure, including warnings such
/// as premature end of data, and for dimensions too large to hold.
[[nodiscard]] bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize cover,
                              DecodedPicture &picture, QString &error);

/// Reads a file and decodes it with DecodeJpeg. `error` says what is wrong with
/// the file ("the file does not exist", "it is a folder, not a file", "the file
/// is empty", ...) without repeating its path.
[[nodiscard]] bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture,
                                QString &error);

} // namespace starspan
