// Measuring and rendering 100 000 mixed Latin and Japanese characters, characters
// per second; compared with nothing (goal: none set; bench_text holds the text
// engine to the raw text output).
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fonts/fontcatalog.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zvfont;

namespace {

// 100 000 characters: Latin letters and digits mixed with kana and kanji.
const std::string& MixedText() {
    static const std::string text = [] {
        std::string unit =
            Utf8ToCodePage("Label 2026 ラベル印刷 テープ幅 12mm 東京都 ABCxyz ").str();
        std::string t;
        int chars = 0;
        while (chars < 100000) {
            for (size_t i = 0; i < unit.size() && chars < 100000; ++chars) {
                size_t n = (BYTE(unit[i]) >= 0x81 && i + 1 < unit.size()) ? 2 : 1;
                t.append(unit, i, n);
                i += n;
            }
        }
        return t;
    }();
    return text;
}

LOGFONT Font(int height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "IPAGothic");
    return lf;
}

void BM_MeasureMixed(benchmark::State& state) {
    auto fi = FontInstance::Get(Font(-32));
    const std::string& text = MixedText();
    for (auto _ : state) {
        CSize size = fi->TextExtent(text.data(), int(text.size()));
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MeasureMixed)->Unit(benchmark::kMillisecond);

void BM_RenderMixedMono(benchmark::State& state) {
    auto fi = FontInstance::Get(Font(-32));
    const std::string& text = MixedText();
    FontInstance::Image img;
    for (auto _ : state) {
        for (size_t i = 0; i < text.size();) {
            UINT ch = BYTE(text[i]);
            size_t n = 1;
            if (ch >= 0x81 && i + 1 < text.size()) {
                ch = (ch << 8) | BYTE(text[i + 1]);
                n = 2;
            }
            fi->RenderGlyph(ch, true, img);
            benchmark::DoNotOptimize(img.coverage.data());
            i += n;
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RenderMixedMono)->Unit(benchmark::kMillisecond);

// Drawing the same text through a device context onto a one-bit 360 DPI band,
// 100 characters per TextOut.
void BM_DrawMixedOnBand(benchmark::State& state) {
    const std::string& text = MixedText();
    QImage band(2000, 600, QImage::Format_Mono);
    band.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    band.fill(1);
    CDC dc;
    dc.CreateImageDC(&band);
    dc.SetBkMode(TRANSPARENT);
    LOGFONT lf = Font(-32);
    CFont font;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    // Line starts at character boundaries, about 100 characters apart.
    std::vector<size_t> starts{0};
    for (size_t i = 0, n = 0; i < text.size(); ++n) {
        if (n && n % 100 == 0)
            starts.push_back(i);
        i += (BYTE(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    }
    starts.push_back(text.size());
    for (auto _ : state) {
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            dc.TextOut(10, int(40 + (k % 14) * 40), text.data() + starts[k],
                       int(starts[k + 1] - starts[k]));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DrawMixedOnBand)->Unit(benchmark::kMillisecond);

} // namespace
