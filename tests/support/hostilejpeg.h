// SPDX-License-Identifier: MIT
#pragma once

// Hostile but valid JPEG files for the tests, the fuzz corpus and the
// benchmark, written byte by byte so that even a huge one takes no time to make.

#include <cstddef>
#include <functional>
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

/// The same bytes with the first frame header's dimensions set to width x height
/// (each 0 to 65535): the header then tells a cost its data does not back.
std::vector<unsigned char> WithDimensions(std::vector<unsigned char> bytes, int width, int height);

/// Where the first frame header (SOF marker) starts, or 0 if there is none.
std::size_t FrameHeaderAt(const std::vector<unsigned char> &bytes);

/// The same bytes with the first frame header's marker set to `marker`
/// (0xc3 for lossless coding, 0xc5 for hierarchical...).
std::vector<unsigned char> WithFrameMarker(std::vector<unsigned char> bytes, unsigned char marker);

/// One scan of a scan script: the components it holds (indices), its band of
/// coefficients (zigzag positions ss to se) and its successive approximation.
struct Scan
{
    std::vector<int> components {};
    int ss = 0, se = 63, ah = 0, al = 0;
};

/// A picture written from its DCT coefficients: every block of a component
/// holds the same coefficients, so any amount of decoding work can be asked
/// for in a file whose size the coding chooses (arithmetic coding makes it tiny).
struct CoefficientOptions
{
    int width = 8;
    int height = 8;
    int components = 3; ///< 1 (grey), 3 (YCbCr) or 4 (CMYK)
    int lumaSampling = 1; ///< the first component's horizontal and vertical sampling factor
    bool arithmetic = false;
    bool progressive = false; ///< libjpeg's usual progression, unless `scans` is given
    std::vector<Scan> scans {}; ///< an explicit scan script (progressive if any band is partial)
    /// The coefficient at zigzag position k (0 is the DC) of every block of a component.
    std::function<int(int component, int k)> coefficient {};
};

/// The file, or empty if libjpeg refused the options.
std::vector<unsigned char> FromCoefficients(const CoefficientOptions &options);

/// The costliest blocks for an arithmetic decoder: every coefficient nonzero
/// and so large that its magnitude takes the most decisions, yet each of them
/// so predictable that the file holds little more than one bit a coefficient.
int CostliestCoefficient(int component, int k);

} // namespace starspan::testjpeg
