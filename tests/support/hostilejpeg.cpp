// SPDX-License-Identifier: MIT
#include "hostilejpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <jpeglib.h>

namespace starspan::testjpeg {

namespace {

using Bytes = std::vector<unsigned char>;

// (insert() of a list trips a false array-bounds warning of g++ 12 at -O3.)
void append(Bytes &out, std::initializer_list<unsigned char> bytes)
{
    for (const unsigned char b : bytes) {
        out.push_back(b);
    }
}

// High byte first, as JPEG stores its numbers: 0x0102 becomes 01 02. Anything above 16 bits is
// dropped.
void put16(Bytes &out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Entropy-coded data: bits from the top, 0xff followed by a stuffed 0x00.
class BitWriter
{
public:
    // Keeps a reference, so the vector must outlive the writer. Others may append to the same
    // vector as long as no bits are pending here.
    explicit BitWriter(Bytes &out) : m_out(out) { }
    void put(unsigned bits, int count)
    {
        // The highest of the count bits goes first. A count of 0 writes nothing, which
        // endOfBandRuns relies on when r is 0.
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<unsigned>(m_byte << 1) | ((bits >> i) & 1u);
            if (++m_used == 8) {
                flushByte();
            }
        }
    }
    // Pads the last byte with one bits, as the end of a scan wants.
    void finish()
    {
        // Adds at most seven bits, and none when the data already ends on a whole byte.
        while (m_used != 0) {
            put(1, 1);
        }
    }

private:
    void flushByte()
    {
        m_out.push_back(static_cast<unsigned char>(m_byte));
        // In scan data 0xff announces a marker. The zero after it tells the decoder that it is
        // data.
        if (m_byte == 0xff) {
            m_out.push_back(0);
        }
        m_byte = 0;
        m_used = 0;
    }
    Bytes &m_out;
    unsigned m_byte = 0;
    int m_used = 0;
};

// Every block ends its band at once: runs of end-of-band, the AC table's
// symbol EOBr (r << 4) coded as the four bits r, then r bits of the run.
void endOfBandRuns(BitWriter &bits, long long blocks)
{
    while (blocks > 0) {
        // 32767 is the longest run the largest symbol, r = 14, can hold: 2^14 plus the 2^14 - 1
        // that fit in its 14 extra bits. Longer stretches are split into several runs.
        const long long run = blocks < 32767 ? blocks : 32767;
        int r = 0;
        // Finds the r with 2^r <= run < 2^(r + 1). A run of 100 gives r = 6: the code 0110, then
        // 100 - 64 = 36 in six bits.
        while ((2LL << r) <= run) {
            ++r;
        }
        bits.put(static_cast<unsigned>(r), 4);
        bits.put(static_cast<unsigned>(run - (1LL << r)), r);
        blocks -= run;
    }
}

// Writes the scan header for the single component: the band from coefficient ss to se, and the bit
// positions before (ah) and after (al) this scan, packed in one byte. ah 13 and al 12 give 0xdc.
void startOfScan(Bytes &out, int ss, int se, int ah, int al)
{
    append(out, { 0xff, 0xda });
    // The length counts itself: 2 bytes, 1 for the component count, 2 for the component, 3 for
    // band and bit positions.
    put16(out, 8);
    append(out,
           { 1, 1, 0x00, static_cast<unsigned char>(ss), static_cast<unsigned char>(se),
             static_cast<unsigned char>(ah << 4 | al) });
}

} // namespace

// Writes a progressive grey JPEG byte by byte, with all its coefficients zero. The decoder has to
// go through every block again in each scan, while an AC scan costs as little as 18 bits for 32767
// blocks. Sizes or scan counts out of range give an empty vector.
std::vector<unsigned char> FlatProgressive(int width, int height, int scans)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || scans < 1
        || scans > MaxFlatScans) {
        return {};
    }
    // Partly filled blocks count as whole ones: 17 x 8 pixels make 3 x 1 blocks.
    const long long blocks = (width + 7LL) / 8 * ((height + 7LL) / 8);
    Bytes out = { 0xff, 0xd8 };
    // Quantisation table 0: all ones.
    append(out, { 0xff, 0xdb });
    // 2 for the length itself, 1 for the table number, 64 for the entries.
    put16(out, 67);
    out.push_back(0);
    out.insert(out.end(), 64, 1);
    // Progressive frame, one grey component.
    append(out, { 0xff, 0xc2 });
    put16(out, 11);
    out.push_back(8);
    // The frame header has the height before the width.
    put16(out, static_cast<unsigned>(height));
    put16(out, static_cast<unsigned>(width));
    append(out, { 1, 1, 0x11, 0 });
    // DC table 0: the one symbol "no difference", coded as the bit 0.
    append(out, { 0xff, 0xc4 });
    // 2 for the length, 17 for the table number and the sixteen counts of codes by length, 1 for
    // the symbol.
    put16(out, 2 + 17 + 1);
    out.push_back(0x00);
    out.push_back(1);
    out.insert(out.end(), 15, 0);
    out.push_back(0);
    // AC table 0: EOB0 to EOB14, four bits each (codes 0 to 14).
    append(out, { 0xff, 0xc4 });
    put16(out, 2 + 17 + 15);
    out.push_back(0x10);
    // Fifteen codes of four bits and none shorter, so code r is simply r in binary, as
    // endOfBandRuns writes it. The code 1111 stays unused, because JPEG allows no code made of
    // ones alone.
    append(out, { 0, 0, 0, 15 });
    out.insert(out.end(), 12, 0);
    for (int r = 0; r < 15; ++r) {
        out.push_back(static_cast<unsigned char>(r << 4));
    }

    // The first passes send the coefficients without their lowest 13 bits, and each later pair of
    // scans adds one bit. That allows 2 + 2 * 13 = 28 scans, so MaxFlatScans must not exceed 28 or
    // al would turn negative.
    constexpr int TopBit = 13;
    for (int scan = 0; scan < scans; ++scan) {
        // A new writer for each scan starts with no pending bits. It writes to out only after the
        // scan header has been appended.
        BitWriter bits(out);
        if (scan == 0) { // DC, first pass
            startOfScan(out, 0, 0, 0, TopBit);
            for (long long b = 0; b < blocks; ++b) {
                bits.put(0, 1);
            }
        } else if (scan == 1) { // AC, first pass
            startOfScan(out, 1, 63, 0, TopBit);
            endOfBandRuns(bits, blocks);
        } else {
            // Scans 2 and 3 give 12, scans 4 and 5 give 11, and so on down to 0 for scan 27.
            const int al = TopBit - 1 - (scan - 2) / 2;
            if (scan % 2 == 0) { // AC refinement
                startOfScan(out, 1, 63, al + 1, al);
                // A refinement scan would also carry a correction bit for each coefficient that is
                // already nonzero. There are none here, so the runs alone suffice.
                endOfBandRuns(bits, blocks);
            } else { // DC refinement: one bit per block
                startOfScan(out, 0, 0, al + 1, al);
                for (long long b = 0; b < blocks; ++b) {
                    bits.put(0, 1);
                }
            }
        }
        // Has to come before the next marker, or the last bits would be missing from this scan.
        bits.finish();
    }
    append(out, { 0xff, 0xd9 });
    return out;
}

// Finds the first frame header and returns the position of its 0xff. The search starts after the
// two bytes of the start marker, so 0 can stand for "not found".
std::size_t FrameHeaderAt(const Bytes &bytes)
{
    // The bound keeps positions up to i + 8 inside the data, which WithDimensions writes to
    // without a check of its own.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        // 0xc4, 0xc8 and 0xcc lie in the range of the frame markers but start no frame.
        if (bytes[i] == 0xff && bytes[i + 1] >= 0xc0 && bytes[i + 1] <= 0xcf && bytes[i + 1] != 0xc4
            && bytes[i + 1] != 0xc8 && bytes[i + 1] != 0xcc) {
            return i;
        }
    }
    return 0;
}

// Changes only the size the header claims; the scan data stays as it was made. Works on its own
// copy, and returns it unchanged when there is no frame header.
std::vector<unsigned char> WithDimensions(std::vector<unsigned char> bytes, int width, int height)
{
    const std::size_t at = FrameHeaderAt(bytes);
    if (at != 0) {
        // Marker and length take two bytes each and the precision one, so the height starts at 5
        // and the width at 7.
        bytes[at + 5] = static_cast<unsigned char>(height >> 8);
        bytes[at + 6] = static_cast<unsigned char>(height);
        bytes[at + 7] = static_cast<unsigned char>(width >> 8);
        bytes[at + 8] = static_cast<unsigned char>(width);
    }
    return bytes;
}

std::vector<unsigned char> WithPrecision(std::vector<unsigned char> bytes, int bits)
{
    const std::size_t at = FrameHeaderAt(bytes);
    if (at != 0) {
        bytes[at + 4] = static_cast<unsigned char>(bits);
    }
    return bytes;
}

// Relabels the kind of frame, for example from progressive (0xc2) to baseline (0xc0), without
// converting the data behind it.
std::vector<unsigned char> WithFrameMarker(std::vector<unsigned char> bytes, unsigned char marker)
{
    const std::size_t at = FrameHeaderAt(bytes);
    if (at != 0) {
        bytes[at + 1] = marker;
    }
    return bytes;
}

} // namespace starspan::testjpeg

namespace starspan::testjpeg {

namespace {

struct WriterError
{
    // Has to stay the first member: writerFailed gets a pointer to it and casts that to the whole
    // struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so this jumps back to the setjmp in
// writeCoefficients.
[[noreturn]] void writerFailed(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<WriterError *>(cinfo->err)->jump, 1);
}

void writerSilent(j_common_ptr) { }

// Plain C data only between setjmp and the last libjpeg call.
bool writeCoefficients(const CoefficientOptions &o, const jpeg_scan_info *script, int scanCount,
                       const JCOEF (*blocks)[DCTSIZE2], unsigned char **out, unsigned long *size)
{
    jpeg_compress_struct cinfo;
    WriterError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = writerFailed;
    err.pub.output_message = writerSilent;
    // Zero on the first pass, 1 when writerFailed jumps back. It must be set before the calls
    // below, since each of them may fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(o.width);
    cinfo.image_height = static_cast<JDIMENSION>(o.height);
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE
            : o.components == 3              ? JCS_RGB
                                             : JCS_CMYK;
    // Reads the colour space and component count set above and fills in the components, so the
    // changes to sampling, coding and scans have to come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE); // quantisation tables of ones
    for (int i = 0; i < cinfo.num_components; ++i) {
        const int sampling = i == 0 ? o.lumaSampling : 1;
        cinfo.comp_info[i].h_samp_factor = sampling;
        cinfo.comp_info[i].v_samp_factor = sampling;
    }
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    // A scan script takes precedence over the progressive flag. libjpeg keeps only the pointer, so
    // the caller's array has to last until compression is finished.
    if (scanCount > 0) {
        cinfo.scan_info = script;
        cinfo.num_scans = scanCount;
    } else if (o.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    // The arrays' sizes as libjpeg computes them: the components' blocks,
    // padded to whole MCUs.
    jvirt_barray_ptr arrays[MAX_COMPONENTS];
    JDIMENSION widths[MAX_COMPONENTS], heights[MAX_COMPONENTS];
    const long long maxSampling = o.lumaSampling;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const long long sampling = i == 0 ? o.lumaSampling : 1;
        // Blocks are rounded up, then padded to a multiple of the sampling factor. Width 17 with
        // luma sampling 2 gives 49 / 16 = 3 blocks, padded to 4, for the first component and 32 /
        // 16 = 2 for the others.
        const long long w = (o.width * sampling + maxSampling * 8 - 1) / (maxSampling * 8);
        const long long h = (o.height * sampling + maxSampling * 8 - 1) / (maxSampling * 8);
        widths[i] = static_cast<JDIMENSION>((w + sampling - 1) / sampling * sampling);
        heights[i] = static_cast<JDIMENSION>((h + sampling - 1) / sampling * sampling);
        // Only asks for the array. Its memory exists after jpeg_write_coefficients, so the blocks
        // cannot be filled before that call.
        arrays[i] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                      JPOOL_IMAGE, FALSE, widths[i], heights[i],
                                                      static_cast<JDIMENSION>(sampling));
    }
    jpeg_write_coefficients(&cinfo, arrays);
    for (int i = 0; i < cinfo.num_components; ++i) {
        const auto rowsAtOnce = static_cast<JDIMENSION>(cinfo.comp_info[i].v_samp_factor);
        // The heights were padded to a multiple of the sampling factor, so the last step does not
        // run past the end of the array.
        for (JDIMENSION y = 0; y < heights[i]; y += rowsAtOnce) {
            JBLOCKARRAY rows = (*cinfo.mem->access_virt_barray)(
                    reinterpret_cast<j_common_ptr>(&cinfo), arrays[i], y, rowsAtOnce, TRUE);
            for (JDIMENSION r = 0; r < rowsAtOnce; ++r) {
                for (JDIMENSION x = 0; x < widths[i]; ++x) {
                    // Every block of a component gets the same 64 coefficients.
                    std::copy(blocks[i], blocks[i] + DCTSIZE2, rows[r][x]);
                }
            }
        }
    }
    // The coefficients are encoded here, which is why they could still be filled in after
    // jpeg_write_coefficients.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Zigzag position to natural (row-major) position in a block.
constexpr int Natural[DCTSIZE2]
        = { 0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

} // namespace

std::vector<unsigned char> FromCoefficients(const CoefficientOptions &o)
{
    // 65500 is libjpeg's own limit on either side, and JPEG allows sampling factors from 1 to 4.
    // The component counts are those writeCoefficients has a colour space for.
    if (o.width <= 0 || o.height <= 0 || o.width > 65500 || o.height > 65500
        || (o.components != 1 && o.components != 3 && o.components != 4) || o.lumaSampling < 1
        || o.lumaSampling > 4 || !o.coefficient) {
        return {};
    }
    JCOEF blocks[MAX_COMPONENTS][DCTSIZE2] = {};
    for (int c = 0; c < o.components; ++c) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            // The callback counts in zigzag order, while libjpeg keeps blocks row by row: k = 2 is
            // stored at index 8.
            blocks[c][Natural[k]] = static_cast<JCOEF>(o.coefficient(c, k));
        }
    }
    std::vector<jpeg_scan_info> script;
    for (const Scan &scan : o.scans) {
        jpeg_scan_info info {};
        // The full count is passed on even when the loop below stops copying at the array's end,
        // so that libjpeg itself turns down a scan with too many components.
        info.comps_in_scan = static_cast<int>(scan.components.size());
        for (std::size_t i = 0; i < scan.components.size() && i < MAX_COMPS_IN_SCAN; ++i) {
            info.component_index[i] = scan.components[i];
        }
        info.Ss = scan.ss;
        info.Se = scan.se;
        info.Ah = scan.ah;
        info.Al = scan.al;
        script.push_back(info);
    }
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With no scans given the count is 0, and the progressive flag decides how the file is laid
    // out.
    const bool ok = writeCoefficients(o, script.data(), static_cast<int>(script.size()), blocks,
                                      &out, &size);
    std::vector<unsigned char> bytes;
    if (ok && out != nullptr) {
        bytes.assign(out, out + size);
    }
    // libjpeg allocates the output buffer with malloc, so it is released with free once its bytes
    // are copied. A failed write returns an empty vector.
    std::free(out);
    return bytes;
}

// Has the signature FromCoefficients calls, component first and then zigzag position. The
// component makes no difference, and the DC coefficient stays 0.
int CostliestCoefficient(int, int k)
{
    // 16384 - 1 is fourteen one bits: the longest magnitude an arithmetic
    // decoder reads (a fifteenth is an error), every bit the same.
    return k == 0 ? 0 : 16384;
}

} // namespace starspan::testjpeg
