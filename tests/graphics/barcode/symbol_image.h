// Helpers of the barcode tests: images of symbols written as PGM files and read back
// by the command-line decoders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

// An 8-bit grey image, 255 = white.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GreyImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 255) {}
    void fill(int x, int y, int w, int h); // black rectangle, clipped
};

// Writes the image as binary PGM to a file of the test's temporary folder; returns its path.
std::string writePgm(const GreyImage& image, const std::string& name);

// Output of a command (stdout only), trailing line ends removed.
std::string runCommand(const std::string& command);

// The decoders' readings of the image file (empty when nothing was found).
std::string decodeWithZbar(const std::string& path, const std::string& options = "");
std::string decodeWithZxing(const std::string& path, const std::string& options = "");

// The names among `names` that the shared library at `path` does not export, looked up
// with dlopen/dlsym only; "<dlopen failed>" when the library cannot be loaded.
std::vector<std::string> missingExports(const std::string& path,
                                        const std::vector<std::string>& names);

} // namespace zvtest
