// SPDX-License-Identifier: MIT
#pragma once

// What the picture benchmarks share: reading a file as the program does, the bare
// libjpeg-turbo decoding they are measured against, and the process's memory.

#include <QByteArray>
#include <QString>

#include <vector>

namespace starspan::bench {

/// Reads a whole file the way LoadJpegFile does: one read into memory.
bool ReadWholeFile(const QString &path, QByteArray &bytes);

/// Bare libjpeg-turbo decoding of a JPEG held in memory at a scale of 1/denominator (1, 2, 4
/// or 8) into `out`, which grows to fit; false when the decoder stops with an error.
bool FloorDecode(const QByteArray &bytes, unsigned denominator, std::vector<unsigned char> &out);

/// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
long StatusKilobytes(const char *field);

} // namespace starspan::bench
