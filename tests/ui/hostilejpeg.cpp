// SPDX-License-Identifier: MIT
#include "hostilejpeg.h"

#include <cstdint>
#include <initializer_list>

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

void put16(Bytes &out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Entropy-coded data: bits from the top, 0xff followed by a stuffed 0x00.
class BitWriter
{
public:
    explicit BitWriter(Bytes &out) : m_out(out) { }
    void put(unsigned bits, int count)
    {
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
        while (m_used != 0) {
            put(1, 1);
        }
    }

private:
    void flushByte()
    {
        m_out.push_back(static_cast<unsigned char>(m_byte));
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
        const long long run = blocks < 32767 ? blocks : 32767;
        int r = 0;
        while ((2LL << r) <= run) {
            ++r;
        }
        bits.put(static_cast<unsigned>(r), 4);
        bits.put(static_cast<unsigned>(run - (1LL << r)), r);
        blocks -= run;
    }
}

void startOfScan(Bytes &out, int ss, int se, int ah, int al)
{
    append(out, { 0xff, 0xda });
    put16(out, 8);
    append(out,
           { 1, 1, 0x00, static_cast<unsigned char>(ss), static_cast<unsigned char>(se),
             static_cast<unsigned char>(ah << 4 | al) });
}

std::size_t frameHeaderAt(const Bytes &bytes)
{
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] >= 0xc0 && bytes[i + 1] <= 0xcf && bytes[i + 1] != 0xc4
            && bytes[i + 1] != 0xc8 && bytes[i + 1] != 0xcc) {
            return i;
        }
    }
    return 0;
}

} // namespace

std::vector<unsigned char> FlatProgressive(int width, int height, int scans)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || scans < 1
        || scans > MaxFlatScans) {
        return {};
    }
    const long long blocks = (width + 7LL) / 8 * ((height + 7LL) / 8);
    Bytes out = { 0xff, 0xd8 };
    // Quantisation table 0: all ones.
    append(out, { 0xff, 0xdb });
    put16(out, 67);
    out.push_back(0);
    out.insert(out.end(), 64, 1);
    // Progressive frame, one grey component.
    append(out, { 0xff, 0xc2 });
    put16(out, 11);
    out.push_back(8);
    put16(out, static_cast<unsigned>(height));
    put16(out, static_cast<unsigned>(width));
    append(out, { 1, 1, 0x11, 0 });
    // DC table 0: the one symbol "no difference", coded as the bit 0.
    append(out, { 0xff, 0xc4 });
    put16(out, 2 + 17 + 1);
    out.push_back(0x00);
    out.push_back(1);
    out.insert(out.end(), 15, 0);
    out.push_back(0);
    // AC table 0: EOB0 to EOB14, four bits each (codes 0 to 14).
    append(out, { 0xff, 0xc4 });
    put16(out, 2 + 17 + 15);
    out.push_back(0x10);
    append(out, { 0, 0, 0, 15 });
    out.insert(out.end(), 12, 0);
    for (int r = 0; r < 15; ++r) {
        out.push_back(static_cast<unsigned char>(r << 4));
    }

    constexpr int TopBit = 13;
    for (int scan = 0; scan < scans; ++scan) {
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
            const int al = TopBit - 1 - (scan - 2) / 2;
            if (scan % 2 == 0) { // AC refinement
                startOfScan(out, 1, 63, al + 1, al);
                endOfBandRuns(bits, blocks);
            } else { // DC refinement: one bit per block
                startOfScan(out, 0, 0, al + 1, al);
                for (long long b = 0; b < blocks; ++b) {
                    bits.put(0, 1);
                }
            }
        }
        bits.finish();
    }
    append(out, { 0xff, 0xd9 });
    return out;
}

std::vector<unsigned char> WithPrecision(std::vector<unsigned char> bytes, int bits)
{
    const std::size_t at = frameHeaderAt(bytes);
    if (at != 0) {
        bytes[at + 4] = static_cast<unsigned char>(bits);
    }
    return bytes;
}

std::vector<unsigned char> WithFrameMarker(std::vector<unsigned char> bytes, unsigned char marker)
{
    const std::size_t at = frameHeaderAt(bytes);
    if (at != 0) {
        bytes[at + 1] = marker;
    }
    return bytes;
}

} // namespace starspan::testjpeg
