// The editor's side of bench_picture's whole-process comparison: reads a BMP
// file, converts it to one bit (error diffusion, or ordered dither with
// --ordered) and writes the result as a BMP file, the work ImageMagick's
// `convert IN -dither FloydSteinberg -monochrome BMP3:OUT` does with the same file.
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    const bool ordered = argc == 4 && std::strcmp(argv[1], "--ordered") == 0;
    if (argc != 3 && !ordered) {
        std::fprintf(stderr, "usage: bench_mono_convert [--ordered] IN.bmp OUT.bmp\n");
        return 2;
    }
    const char* in = argv[argc - 2];
    const char* out = argv[argc - 1];
    std::ifstream file(in, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    BYTE* picture = CheckPackedPicture(bytes.data(), bytes.size());
    if (!picture) {
        std::fprintf(stderr, "bench_mono_convert: %s is no picture\n", in);
        return 1;
    }
    MonoConvertParams params;
    params.method = ordered ? 0u : 1u;
    CMonoConverter::SetParams(params, nullptr);
    CMonoConverter converter;
    BYTE* mono = converter.Convert(picture);
    FreePackedPicture(picture);
    if (!mono)
        return 1;
    std::ofstream result(out, std::ios::binary);
    result.write(reinterpret_cast<const char*>(mono), std::streamsize(DibBlockSize(mono)));
    FreePackedPicture(mono);
    return result ? 0 : 1;
}
