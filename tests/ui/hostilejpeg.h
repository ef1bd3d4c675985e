// SPDX-License-Identifier: MIT
#pragma once

// Hostile but valid JPEG files for the tests, the fuzz corpus and the
// benchmark, written byte by byte so that even a huge one takes no time to make.

#include <vector>

namespace starspan::testjpeg {

/// The most scans FlatProgressive can write.
inline constexpr int MaxFlatScans = 28;

/// A valid grey progressive JPEG of width x height pixels whose coefficients
/// are all zero (a flat mid-grey picture), in `scans` scans (1 to
/// MaxFlatScans): a DC scan, an AC scan over the whole band, then refinement
/// scans of the whole band and of the DC, the costliest kind to decode per byte.
/// The file is about scans / 8 bits per 8 x 8 block.
std::vector<unsigned char> FlatProgressive(int width, int height, int scans);

/// The same bytes with the first frame header's sample precision set to `bits`.
std::vector<unsigned char> WithPrecision(std::vector<unsigned char> bytes, int bits);

/// The same bytes with the first frame header's marker set to `marker`
/// (0xc3 for lossless coding, 0xc5 for hierarchical...).
std::vector<unsigned char> WithFrameMarker(std::vector<unsigned char> bytes, unsigned char marker);

} // namespace starspan::testjpeg
