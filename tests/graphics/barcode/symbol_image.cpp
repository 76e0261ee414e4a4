/*
 * Draws black bars into a grey raster, saves it to disk and hands the path to external decoders
 * through a shell, whose printed reading becomes the result. A separate check loads a shared
 * library and looks up symbol names in it.
 */
#include "symbol_image.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace zvtest {

// Both ends are clamped, so a rectangle partly or wholly outside is cut: x = -2, w = 5 on a width
// of 10 blackens columns 0 to 2.
void GreyImage::fill(int x, int y, int w, int h) {
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(width, x + w); ++col)
            pixels[static_cast<size_t>(row) * width + col] = 0;
}

std::string writePgm(const GreyImage& image, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "zv_barcode_tests";
    std::filesystem::create_directories(dir);
    // One name per process: test programs of several builds may run side by side.
    const auto path = (dir / (std::to_string(::getpid()) + "-" + name)).string();
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return path;
}

// The exit status is dropped, so a command that fails without printing gives the same empty string
// as a failed popen.
std::string runCommand(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), n);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// The path is quoted to survive spaces and must hold no single quote; the options stay unquoted so
// the shell splits them into arguments.
std::string decodeWithZbar(const std::string& path, const std::string& options) {
    return runCommand("zbarimg -q --raw " + options + " '" + path + "' 2>/dev/null");
}

std::string decodeWithZxing(const std::string& path, const std::string& options) {
    return runCommand("ZXingReader -bytes " + options + " '" + path + "' 2>/dev/null");
}

std::vector<std::string> missingExports(const std::string& path,
                                        const std::vector<std::string>& names) {
    // RTLD_NOW resolves function references at load, so an unresolved one fails here.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return {"<dlopen failed>"};
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (!dlsym(module, name.c_str()))
            missing.push_back(name);
    dlclose(module);
    return missing;
}

} // namespace zvtest
