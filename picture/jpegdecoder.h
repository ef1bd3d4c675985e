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
    QImage image; ///< the pixels kept for display, usually reduced; never null on success
    QSize fullSize; ///< the picture's true dimensions, as its header states them
};

/// The size of a picture scaled to the largest size that fits `frame` keeping
/// its proportions, computed in integers: width := frame width, height :=
/// picture height * width div picture width, and if that is too high, height :=
/// frame height, width := picture width * height div picture height. A side
/// that would come out under one pixel is one pixel, so even the thinnest
/// picture shows as a line. Empty when either size is empty.
[[nodiscard]] QSize FittedSize(QSize picture, QSize frame);

/// Decodes a JPEG held in memory with libjpeg-turbo, for display in a frame of
/// size `cover` (an invalid size: no frame, keep the whole picture). A picture
/// that fits the frame is kept whole; a larger one is decoded at the smallest
/// DCT scale that still covers FittedSize(fullSize, cover) and is then scaled
/// down to exactly that size, which is where it is drawn whether marked
/// (stretched) or not. Decoding has a bounded budget of work and memory,
/// whatever the header says. Returns false and a short reason in `error`
/// ("not a JPEG file", "the file is truncated", "the picture is too costly to
/// decode (...)", ...) on any failure, including warnings such as premature
/// end of data.
[[nodiscard]] bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize cover,
                              DecodedPicture &picture, QString &error);

/// Reads a regular file and decodes it with DecodeJpeg. Anything else (a
/// folder, a named pipe, a socket, a device) is refused before any read, and
/// nothing blocks. `error` says what is wrong with the file ("the file does not
/// exist", "it is a folder, not a file", "the file cannot be read: permission
/// denied", "the folder the program was started in no longer exists (it was
/// /tmp/quiz)", ...) without repeating its path.
[[nodiscard]] bool LoadJpegFile(const QString &path, QSize cover, DecodedPicture &picture,
                                QString &error);

/// A file name as the user is shown it: quoted, and for a relative name also
/// the folder it is relative to, as in "./flags/17.jpg" (in /usr/share/starspan);
/// just the quoted name if that folder no longer exists (LoadJpegFile's reason
/// says so). Control characters in either name are shown as escapes (\n, \x01).
[[nodiscard]] QString DescribePicturePath(const QString &path);

} // namespace starspan
