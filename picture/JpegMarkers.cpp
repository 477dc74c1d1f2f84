#include "picture/JpegMarkers.h"

#include "picture/Exif.h"

#include <algorithm>
#include <cstdio>

namespace tokinoe {

namespace {

constexpr std::uint8_t Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, App1 = 0xE1;

std::string Hex(std::uint8_t code)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// Markers that may follow the first frame header between scans (tables,
// restart interval, line count, application data, comments).
bool TableOrSegment(std::uint8_t code)
{
    return code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDC || code == 0xDD || code == 0xFE ||
           (code >= 0xE0 && code <= 0xEF);
}

// A frame header (SOF0 to SOF15 without DHT, JPG and DAC).
bool FrameHeader(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

TJpegLayout ReadJpegLayout(const std::uint8_t* data, std::size_t size)
{
    TJpegLayout layout;
    const std::string cut = "ファイルが途中で切れています";
    if (size < 2 || data[0] != 0xFF || data[1] != Soi) {
        layout.Problem = "JPEG ファイルではありません";
        return layout;
    }
    bool scanned = false;
    // The blocks of each component, by its identifier.
    long long components[256] = {};
    std::size_t at = 2;
    for (;;) {
        // A marker: 0xFF (any number of fill bytes), then its code.
        if (at >= size) {
            layout.Problem = cut;
            return layout;
        }
        if (data[at] != 0xFF) {
            layout.Problem = "マーカーがあるべき位置にありません";
            return layout;
        }
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size) {
            layout.Problem = cut;
            return layout;
        }
        const std::uint8_t code = data[at++];
        if (code == Eoi) {
            if (!scanned)
                layout.Problem = "画像データがありません";
            return layout;
        }
        if (!FrameHeader(code) && !TableOrSegment(code) && code != Sos) {
            layout.Problem = "不正なマーカー " + Hex(code);
            return layout;
        }
        // The segment's big-endian length counts itself.
        if (size - at < 2) {
            layout.Problem = cut;
            return layout;
        }
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || length > size - at) {
            layout.Problem = length < 2 ? "不正なマーカー長" : cut;
            return layout;
        }
        if (FrameHeader(code) && layout.Width == 0 && length >= 8) {
            // Precision, then the height and the width, big-endian, and the
            // components: identifier, sampling factors, table.
            layout.Height = data[at + 3] << 8 | data[at + 4];
            layout.Width = data[at + 5] << 8 | data[at + 6];
            layout.Progressive = (code & 3) == 2;
            const int count = std::min<int>(data[at + 7], int(length - 8) / 3);
            int maxH = 1, maxV = 1;
            for (int i = 0; i < count; ++i) {
                maxH = std::max(maxH, data[at + 9 + 3 * i] >> 4);
                maxV = std::max(maxV, data[at + 9 + 3 * i] & 15);
            }
            for (int i = 0; i < count; ++i) {
                const int h = std::max(1, data[at + 9 + 3 * i] >> 4), v = std::max(1, data[at + 9 + 3 * i] & 15);
                const long long across = (1LL * layout.Width * h + maxH - 1) / maxH;
                const long long down = (1LL * layout.Height * v + maxV - 1) / maxV;
                components[data[at + 8 + 3 * i]] = ((across + 7) / 8) * ((down + 7) / 8);
                layout.PictureBlocks += components[data[at + 8 + 3 * i]];
            }
        }
        if (code == Sos && length >= 3) {
            ++layout.Scans;
            const int count = std::min<int>(data[at + 2], int(length - 3) / 2);
            for (int i = 0; i < count; ++i)
                layout.ScanBlocks += components[data[at + 3 + 2 * i]];
        }
        if (code == App1 && !scanned && layout.Orientation == 1)
            layout.Orientation = ExifOrientation(data + at + 2, length - 2);
        at += length;
        if (code != Sos)
            continue;
        scanned = true;
        // Entropy-coded data: a 0xFF in it is followed by a stuffed zero or a
        // restart marker; anything else ends the scan.
        for (;;) {
            if (at + 1 >= size) {
                layout.Problem = cut;
                return layout;
            }
            if (data[at] != 0xFF) {
                ++at;
                continue;
            }
            const std::uint8_t next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {  // a fill byte before a marker
                ++at;
                continue;
            }
            break;
        }
    }
}

}  // namespace tokinoe
