// Helpers shared by the QR Code encoder tests: encoding through the two entry points,
// rendering symbols to PBM images and decoding them with zbarimg.
#pragma once

#include "symbol2d/zvmatrix.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrtest {

// A private temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Options {
    int model = 1;
    int level = QrEcLevelM;
    int mask = -1;
    bool structuredAppend = false;
    BYTE appendPosition = 0;
    BYTE parity = 0;
};

// The caller-side buffers of one encoding, kept together so that descriptors stay valid.
struct Encoded {
    QrSymbolRecord record{};
    std::vector<QrSegment> segments = std::vector<QrSegment>(kQrMaxSegments);
    std::vector<BYTE> copy = std::vector<BYTE>(2 * kQrMaxCharacters + 2);
    DWORD consumed = 0;
    DWORD result = 0;

    bool dark(int r, int c) const { return (record.modules[r][c >> 3] >> (c & 7)) & 1; }
};

// Runs auto_convEx and qrcodeEx over `data` (without the end byte, which is added).
std::unique_ptr<Encoded> encode(const std::string& data, const Options& options = {});

// Encodes caller-made segments with qrcodeEx only.
std::unique_ptr<Encoded> encodeSegments(const std::vector<std::pair<int, std::string>>& segments,
                                        const Options& options = {});

// Writes symbols side by side (4-module quiet zone, `scale` pixels per module) as a
// binary PBM.
void writePbm(const std::filesystem::path& file, const std::vector<const QrSymbolRecord*>& symbols,
              int scale = 4);

// Decodes an image with zbarimg (raw binary output); nullopt when zbarimg found nothing.
std::optional<std::string> zbarDecode(const std::filesystem::path& file);

// Shift JIS bytes of `count` level-1 Kanji characters (0x889F upward), in order.
std::string kanjiText(int count, int first = 0);

} // namespace qrtest
