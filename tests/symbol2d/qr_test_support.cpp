/*
 * Gives the QR Code tests a round trip: text or ready-made segments go through the library into a
 * symbol record, records are drawn into a PBM image, and zbarimg run as a child process reads the
 * image back. Both encoding functions hand back a heap object that owns each buffer the library
 * was given, so records and segment descriptors can be inspected after the call. The image is
 * passed on as a file, which a test would usually place in the temporary folder class defined
 * here.
 */
#include "qr_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace qrtest {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zvmatrix-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call. A throw here skips the destructor, and no folder exists then.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

void fillRecord(QrSymbolRecord& r, const Options& o) {
    r.model = BYTE(o.model);
    r.ecLevel = BYTE(o.level);
    r.mask = SHORT(o.mask);
    r.structuredAppend = o.structuredAppend ? 1 : 0;
    r.parity = o.parity;
}

} // namespace

std::unique_ptr<Encoded> encode(const std::string& data, const Options& options) {
    auto e = std::make_unique<Encoded>();
    fillRecord(e->record, options);
    std::string input = data;
    // auto_convEx gets no length, so this byte marks the end of the text.
    input.push_back(char(0xFF));
    e->consumed = auto_convEx(e->segments.data(), reinterpret_cast<const BYTE*>(input.data()),
                              e->copy.data(), &e->record, options.appendPosition);
    e->result = qrcodeEx(e->segments.data(), &e->record);
    return e;
}

std::unique_ptr<Encoded> encodeSegments(const std::vector<std::pair<int, std::string>>& segments,
                                        const Options& options) {
    auto e = std::make_unique<Encoded>();
    fillRecord(e->record, options);
    // Sets the append position held by the library, as the editor's call order does.
    const BYTE end = 0xFF;
    // Must run before the loop, which then overwrites segments and copy with the caller's own.
    auto_convEx(e->segments.data(), &end, e->copy.data(), &e->record, options.appendPosition);
    size_t offset = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        // Payloads are packed one after another in copy without a bounds check: together they must
        // fit its 2 * kQrMaxCharacters + 2 bytes, in at most kQrMaxSegments segments.
        std::memcpy(e->copy.data() + offset, segments[i].second.data(), segments[i].second.size());
        e->segments[i].mode = BYTE(segments[i].first);
        e->segments[i].length = INT(segments[i].second.size());
        e->segments[i].data = e->copy.data() + offset;
        offset += segments[i].second.size();
    }
    e->record.segmentCount = SHORT(segments.size());
    e->result = qrcodeEx(e->segments.data(), &e->record);
    return e;
}

void writePbm(const std::filesystem::path& file, const std::vector<const QrSymbolRecord*>& symbols,
              int scale) {
    const int quiet = 4;
    int widthModules = quiet;
    int heightModules = 0;
    for (const QrSymbolRecord* s : symbols) {
        // Neighbours share one quiet zone: two symbols of 21 modules take 4 + 25 + 25 = 54
        // modules, at scale 4 216 pixels or 27 bytes a row.
        widthModules += s->moduleCount + quiet;
        heightModules = std::max(heightModules, s->moduleCount + 2 * quiet);
    }
    const int width = widthModules * scale;
    const int height = heightModules * scale;
    const int rowBytes = (width + 7) / 8;
    std::vector<unsigned char> pixels(size_t(rowBytes) * height, 0);
    int x0 = quiet;
    for (const QrSymbolRecord* s : symbols) {
        for (int r = 0; r < s->moduleCount; ++r)
            for (int c = 0; c < s->moduleCount; ++c) {
                // Modules are stored lowest bit first, PBM pixels highest bit first: column 10 is
                // bit 2 of byte 1 here, while pixel 10 is mask 0x20 of byte 1.
                if (!((s->modules[r][c >> 3] >> (c & 7)) & 1))
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = (x0 + c) * scale + dx;
                        const int y = (quiet + r) * scale + dy;
                        pixels[size_t(y) * rowBytes + x / 8] |= BYTE(0x80 >> (x % 8));
                    }
            }
        x0 += s->moduleCount + quiet;
    }
    std::ofstream out(file, std::ios::binary);
    out << "P4\n" << width << " " << height << "\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

std::optional<std::string> zbarDecode(const std::filesystem::path& file) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // zbarimg reports unrelated desktop-bus noise on stderr.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = file.string();
    char* const argv[] = {const_cast<char*>("zbarimg"),    const_cast<char*>("--raw"),
                          const_cast<char*>("-q"),         const_cast<char*>("-Sbinary"),
                          const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "zbarimg", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the loop, or read would never report the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting only after the pipe is drained keeps a child with much output from blocking on a
    // full pipe.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

std::string kanjiText(int count, int first) {
    // Level-1 Kanji run from 0x889F to 0x9872; trail bytes skip 0x7F and end at 0xFC.
    std::string out;
    int lead = 0x88;
    int trail = 0x9F;
    // Skipped characters are stepped through too, since the gaps rule out simple arithmetic: lead
    // 0x88 has 94 trail bytes from 0x9F, so first = 94 starts at 0x8940.
    for (int i = 0; i < first + count; ++i) {
        if (i >= first) {
            out.push_back(char(lead));
            out.push_back(char(trail));
        }
        ++trail;
        if (trail == 0x7F)
            ++trail;
        if (trail > 0xFC) {
            ++lead;
            trail = 0x40;
        }
        // After 0x9872 the sequence starts again at 0x889F, so large counts repeat characters.
        if (lead == 0x98 && trail > 0x72) {
            lead = 0x88;
            trail = 0x9F;
        }
    }
    return out;
}

} // namespace qrtest
