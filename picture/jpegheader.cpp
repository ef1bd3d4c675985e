// SPDX-License-Identifier: MIT
// Reading a JPEG header under limits, and the work budget of one decode.
#include "jpegdecoder.h"
#include "jpegdecoder_p.h"

#include <QtEndian>

#include <jerror.h>

namespace starspan::jpeg {

namespace {

// Limits on what a picture may ask of us. They are checked from the header,
// before anything large is allocated.
constexpr long long MaxTruePixels = 100'000'000; // true dimensions, width x height
constexpr long long MaxDecodedBytes = 64LL << 20; // decoded RGB32 output, before reduction
constexpr unsigned MaxSide = 65500; // also libjpeg-turbo's own limit
constexpr long MaxLibjpegMemory = 128L << 20; // libjpeg's working memory

// The work of one decode, against DefaultWorkBudget (about 0.4 s). The units
// are roughly nanoseconds on a small 2-core machine, measured with
// libjpeg-turbo 2.1 on the costliest files of each coding; bench_picker_layout
// times them against the budget. Work is counted as the decoder goes, each
// scan before its data is decoded:
//  - every 8 x 8 block, once: inverse DCT and colour conversion; for a
//    buffered (progressive or multi-scan) picture also its coefficient memory,
//    faulted in and cleared, and the smoothing of blocks left incomplete;
//  - every block of every scan: Huffman decoding skips a run of empty blocks
//    cheaply but still walks the band of a refinement scan; arithmetic
//    decoding may take a decision for every position of the band, and up to
//    thirty for a DC, at almost no cost in bytes: it is charged the most;
//  - every byte of entropy-coded data: a Huffman byte holds a few symbols; an
//    arithmetic one up to about 250 decisions, since a nonzero coefficient
//    costs at least a bit (its sign) but up to thirty decisions.
// Legitimate pictures cost much less than the most, arithmetic-coded ones
// about a fifth of it.
constexpr long long WorkPerScan = 20'000; // reading its header and tables
constexpr long long WorkPerBlock = 40;
constexpr long long WorkPerBufferedBlock = 500;

struct CodingCosts
{
    long long perScanBlock; // every block of a scan
    long long perBandPosition; // and every coefficient position of its band
    long long perDc; // and, if the scan holds the DC, its decisions
    long long perByte; // every byte of entropy-coded data
};
constexpr CodingCosts HuffmanCosts { 25, 0, 0, 16 };
constexpr CodingCosts ArithmeticCosts { 30, 8, 120, 900 };

Failure classify(int code)
{
    switch (code) {
    case JERR_NO_SOI:
        return Failure::NotJpeg;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return Failure::Truncated;
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
        return Failure::Unsupported;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_BAD_ALLOC_CHUNK:
        return Failure::NoMemory;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return Failure::TooLarge;
    default:
        return Failure::Library;
    }
}

[[noreturn]] void fail(j_common_ptr cinfo, Failure failure)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->failure = failure;
    std::longjmp(err->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->code = cinfo->err->msg_code;
    err->parameter = cinfo->err->msg_parm.i[0];
    fail(cinfo, classify(cinfo->err->msg_code));
}

// Warnings (level -1) make the decode fail: libjpeg carries on after them with
// made-up data, such as the grey lower part of a truncated picture. Trace
// messages (level 0 and above) are ignored.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        onError(cinfo);
    }
}

void silent(j_common_ptr) { }

long long blocksIn(const jpeg_component_info &component)
{
    return static_cast<long long>(component.width_in_blocks) * component.height_in_blocks;
}

// The blocks a scan decodes. A scan of several components is decoded in whole
// MCUs, so it also decodes the padding blocks past the picture's right and
// bottom edges: for a very thin picture, several times the blocks it shows.
long long blocksInScan(const jpeg_decompress_struct &cinfo)
{
    if (cinfo.comps_in_scan == 1) {
        return blocksIn(*cinfo.cur_comp_info[0]);
    }
    long long perMcu = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        perMcu += static_cast<long long>(cinfo.cur_comp_info[i]->h_samp_factor)
                * cinfo.cur_comp_info[i]->v_samp_factor;
    }
    const long long mcuWidth = static_cast<long long>(cinfo.max_h_samp_factor) * DCTSIZE;
    const long long mcuHeight = static_cast<long long>(cinfo.max_v_samp_factor) * DCTSIZE;
    return (cinfo.image_width + mcuWidth - 1) / mcuWidth
            * ((cinfo.image_height + mcuHeight - 1) / mcuHeight) * perMcu;
}

// Counts into the work the scans begun since the last call (each before its
// data is decoded) and the entropy-coded data read so far, and stops the
// decode once the work is over budget. libjpeg calls it at every row of
// blocks and every new scan.
void chargeWork(Decoder &d)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    const CodingCosts &costs = cinfo.arith_code ? ArithmeticCosts : HuffmanCosts;
    while (d.scansCharged < cinfo.input_scan_number) {
        if (++d.scansCharged > MaxScans) {
            fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::TooManyScans);
        }
        const long long blocks = blocksInScan(cinfo);
        const long long band = cinfo.Se - cinfo.Ss + 1;
        d.work += WorkPerScan
                + blocks
                        * (costs.perScanBlock + band * costs.perBandPosition
                           + (cinfo.Ss == 0 ? costs.perDc : 0));
    }
    const auto read = static_cast<std::size_t>(cinfo.src->next_input_byte - d.data);
    if (read > d.bytesCharged) {
        d.work += static_cast<long long>(read - d.bytesCharged) * costs.perByte;
        d.bytesCharged = read;
    }
    if (d.work > d.budget) {
        fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::TooCostly);
    }
}

void onProgress(j_common_ptr cinfo)
{
    chargeWork(*reinterpret_cast<Decoder *>(cinfo));
}

// Settles the size to decode to and the size kept: the fitted size in the
// cover, or the whole picture when it fits (or there is no cover).
void chooseScale(Decoder &d, QSize cover)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    const QSize full(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    const QSize want
            = !cover.isValid() || (full.width() <= cover.width() && full.height() <= cover.height())
            ? full
            : FittedSize(full, cover);
    d.wantWidth = static_cast<unsigned>(want.width());
    d.wantHeight = static_cast<unsigned>(want.height());
    cinfo.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo.scale_num = n;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= d.wantWidth && cinfo.output_height >= d.wantHeight) {
            break;
        }
    }
    // A reduced picture is scaled down again for display, which smooths the
    // chroma anyway: plain upsampling lets libjpeg-turbo merge it with the
    // colour conversion, and saves a good part of the decoding time.
    if (cinfo.scale_num < cinfo.scale_denom) {
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_calc_output_dimensions(&cinfo);
    }
}

} // namespace

bool readHeader(Decoder &d, const unsigned char *data, std::size_t size, QSize cover,
                long long budget)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = onError;
    d.err.pub.emit_message = onMessage;
    d.err.pub.output_message = silent;
    d.err.failure = Failure::None;
    d.err.message[0] = '\0';
    d.data = data;
    d.budget = budget < 0 ? DefaultWorkBudget : budget;
    if (setjmp(d.err.jump)) {
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = MaxLibjpegMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    const long long truePixels = static_cast<long long>(cinfo.image_width) * cinfo.image_height;
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide || truePixels > MaxTruePixels) {
        d.err.failure = Failure::TooLarge;
        return false;
    }

    d.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    d.invertedCmyk = d.cmyk && cinfo.saw_Adobe_marker;
    if (d.cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        cinfo.out_color_space = JCS_EXT_BGRA; // QImage::Format_RGB32 in memory: B, G, R, 0xff
    } else {
        cinfo.out_color_space = JCS_EXT_ARGB;
    }
    chooseScale(d, cover);

    long long blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        blocks += blocksIn(cinfo.comp_info[i]);
    }
    // A progressive or multi-scan picture is held whole, as DCT coefficients
    // (2 bytes each), until its last scan: refuse it here rather than let
    // libjpeg find out halfway.
    const bool buffered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    if (buffered && blocks * DCTSIZE2 * 2 > MaxLibjpegMemory) {
        d.err.failure = Failure::NoMemory;
        return false;
    }
    if (cinfo.output_components != 4
        || static_cast<long long>(cinfo.output_width) * cinfo.output_height * 4 > MaxDecodedBytes) {
        d.err.failure = cinfo.output_components != 4 ? Failure::Library : Failure::TooLarge;
        return false;
    }
    d.work = blocks * (WorkPerBlock + (buffered ? WorkPerBufferedBlock : 0));
    chargeWork(d); // the first scan, whose header has been read
    d.progress.progress_monitor = onProgress;
    cinfo.progress = &d.progress;
    return true;
}

} // namespace starspan::jpeg
