// The second layout of the driver's private settings: option bits at fixed offsets, a
// colour word and a counted list of 73-byte media entries.
#include "document/printers/label_printer_info.h"
#include "document/printers/private_layouts.h"

#include <cstring>

// Entries are appended to m_model.media, so what is already listed there stays. Ids follow the
// position: the third entry gets 306 + 2 = 308. The tape table has to be filled first, because the
// stored entry holds no width and FindTape supplies it.
void CLabelPrinterInfo::ReadMediaSecondLayout() {
    const int count = m_devMode.Private8(P2_MEDIA_COUNT);
    for (int i = 0; i < count; ++i) {
        const std::size_t off = P2_MEDIA + std::size_t(i) * P2_MEDIA_SIZE;
        if (off + P2_MEDIA_SIZE > m_devMode.PrivateSize())
            break; // a count the private part cannot hold is not trusted
        BYTE raw[P2_MEDIA_SIZE];
        m_devMode.PrivateBytes(off, P2_MEDIA_SIZE, raw);
        MediaEntry m;
        m.id = SHORT(306 + i);
        std::memcpy(m.mmName, raw, 63);
        std::memcpy(m.inchName, raw, 63);
        // Numbers are stored low byte first and put together by hand, since some start at odd
        // offsets; bytes 0x2C, 0x01 give 300.
        m.tapeId = SHORT(raw[64] | (raw[65] << 8));
        m.length = SHORT(raw[66] | (raw[67] << 8));
        m.autoLength = raw[68];
        m.value138 = SHORT(raw[69] | (raw[70] << 8));
        m.repeat = 1;
        m.width = FindTape(m.tapeId).width;
        m_model.media.push_back(m);
    }
}

void CLabelPrinterInfo::ReadOptionsSecondLayout() {
    const BYTE b = m_devMode.Private8(P2_OPTION_BYTE);
    // One stored bit stands for both 0x1 and 0x2, and the other bits of m_chosen are kept. A byte
    // of 0xC0 therefore turns on all of 0x7.
    m_chosen = (b & 0x40) ? (m_chosen | 0x3) : (m_chosen & ~0x3u);
    m_chosen = (b & 0x80) ? (m_chosen | 0x4) : (m_chosen & ~0x4u);
}

void CLabelPrinterInfo::WriteOptionsSecondLayout() {
    WORD w = m_devMode.Private16(P2_OPTION_WORD);
    w = (m_chosen & 0x1) ? (w | 0x40) : (w & ~0x40);
    w = (m_chosen & 0x2) ? (w | 0x40) : (w & ~0x40);
    w = (m_chosen & 0x4) ? (w | 0x80) : (w & ~0x80);
    m_devMode.SetPrivate16(P2_OPTION_WORD, w);
    // Only the lowest bit follows m_chosen; the rest of the word is written back as read.
    WORD c = m_devMode.Private16(P2_COLOR);
    m_devMode.SetPrivate16(P2_COLOR, (m_chosen & 0x40) ? (c | 1) : (c & ~1));
    m_devMode.SetPrivate32(P2_FLAGS, m_devMode.Private32(P2_FLAGS) | 0x28);
}

// The tape's size is the starting point, and each dimension the public fields mark as set replaces
// it. In landscape the public width becomes p.length. The resolution follows the destination: 620
// tenths of a millimetre at 300 dots per inch in y give a length of 732 dots.
void CLabelPrinterInfo::PaperFromSecondLayout(PaperSettings& p, const TapeRecord& t, DWORD f) {
    p.width = t.width;
    p.length = t.length;
    const bool landscape = p.orientation == DMORIENT_LANDSCAPE;
    if (f & DM_PAPERWIDTH)
        (landscape ? p.length : p.width) =
            DotsFromTenthMm(m_devMode.Short(DevModeBlob::kPaperWidth), landscape);
    if (f & DM_PAPERLENGTH)
        (landscape ? p.width : p.length) =
            DotsFromTenthMm(m_devMode.Short(DevModeBlob::kPaperLength), !landscape);
}

void CLabelPrinterInfo::WriteChangesSecondLayout(DWORD bits, const PaperSettings& s) {
    // Orientation comes from the blob, not from `s`, so a new orientation has to be in the blob
    // before sizes are written.
    const bool landscape = m_devMode.Short(DevModeBlob::kOrientation) == DMORIENT_LANDSCAPE;
    const DWORD sizeBits = bits & (CHANGE_PAPER | CHANGE_WIDTH | CHANGE_LENGTH);
    if (sizeBits == CHANGE_PAPER) {
        m_devMode.SetShort(DevModeBlob::kPaperSize, s.paperId);
        m_devMode.AddFields(DM_PAPERSIZE);
    } else if (sizeBits == (CHANGE_PAPER | CHANGE_LENGTH)) {
        m_devMode.SetShort(DevModeBlob::kPaperSize, s.paperId);
        m_devMode.SetShort(landscape ? DevModeBlob::kPaperWidth : DevModeBlob::kPaperLength,
                           SHORT(TenthMmFromDots(s.length, !landscape)));
        m_devMode.AddFields(DM_PAPERSIZE | (landscape ? DM_PAPERWIDTH : DM_PAPERLENGTH));
    } else if (sizeBits & (CHANGE_WIDTH | CHANGE_LENGTH)) {
        // Both dimensions are written together here, so one that did not change is taken from the
        // paper settings in force.
        const LONG w = (bits & CHANGE_WIDTH) ? s.width : m_paper.width;
        const LONG l = (bits & CHANGE_LENGTH) ? s.length : m_paper.length;
        m_devMode.SetShort(DevModeBlob::kPaperWidth,
                           SHORT(TenthMmFromDots(landscape ? l : w, landscape)));
        m_devMode.SetShort(DevModeBlob::kPaperLength,
                           SHORT(TenthMmFromDots(landscape ? w : l, !landscape)));
        m_devMode.AddFields(DM_PAPERWIDTH | DM_PAPERLENGTH);
        // The size is now given by its dimensions, so the paper id no longer counts as set.
        m_devMode.ClearFields(DM_PAPERSIZE);
    }
}
