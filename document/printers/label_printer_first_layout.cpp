// The first layout of the driver's private settings: a size word that tells the
// layout's version, the tape, feed, repeat and length the driver was asked for, the
// option bits and up to twenty media entries of 150 bytes.
#include "document/printers/label_printer_info.h"
#include "document/printers/private_layouts.h"

#include <algorithm>

// Three sizes pass: the two fixed ones, and the one that fits the entry count exactly, so three
// entries need 30 + 150 * 3 = 480. The length test comes first because the words read below lie
// before P1_MEDIA.
bool CLabelPrinterInfo::PrivateValid() const {
    if (PrivateLayout() != 1 || m_devMode.PrivateSize() < P1_MEDIA)
        return false;
    const WORD size = m_devMode.Private16(P1_SIZE);
    return size == 3030 || size == 4530 || size == 30 + 150 * m_devMode.Private16(P1_MEDIA_COUNT);
}

// Needs a filled tape table, because each entry's tape id is resolved against it.
void CLabelPrinterInfo::ReadMediaFirstLayout() {
    const int count = m_devMode.Private16(P1_MEDIA_COUNT);
    m_model.media.resize(std::size_t(count));
    for (int i = 0; i < count && i < kMaxMediaFromDriver; ++i) {
        BYTE raw[144];
        // Entries lie 150 bytes apart, but just the first 144 bytes of each are read.
        m_devMode.PrivateBytes(P1_MEDIA + std::size_t(i) * 150, 144, raw);
        MediaEntry m = MediaEntry::FromBytes(raw);
        // FindTapeByBase compares the repeat exactly, so a zero here would miss a tape whose
        // repeat is 1.
        if (m.repeat == 0)
            m.repeat = 1;
        // The driver gives base tape and repeat separately; the entry keeps the id of the tape
        // record that has both.
        const TapeRecord t = FindTapeByBase(m.tapeId, m.repeat);
        m.tapeId = t.id;
        if (m.width == 0)
            m.width = t.width;
        m_model.media[std::size_t(i)] = m;
    }
}

void CLabelPrinterInfo::ReadOptionsFirstLayout() {
    const DWORD word = m_devMode.Private32(P1_OPTIONS);
    for (DWORD bit : {0x1u, 0x2u, 0x4u, 0x40u, 0x80u, 0x100u, 0x200u})
        m_chosen = (word & bit) ? (m_chosen | bit) : (m_chosen & ~bit);
    m_chosen = m_devMode.Short(DevModeBlob::kColor) == DMCOLOR_COLOR ? (m_chosen | 0x8)
                                                                     : (m_chosen & ~0x8u);
    // These bits form one choice: the lowest of 0x1000, 0x2000 and 0x4000 that is set wins, so
    // 0x6000 gives 0x2000. Adding the group to m_features lets the choice survive the mask in
    // ReadDriverOptions and be written back later.
    if (word & 0xF000) {
        m_chosen &= ~0xF000u;
        m_model.capabilities |= PRINTER_CAP_FEATURE_CHOICE;
        m_features |= 0xF000;
        for (DWORD bit : {0x1000u, 0x2000u, 0x4000u})
            if (word & bit) {
                m_chosen |= bit;
                break;
            }
    }
}

void CLabelPrinterInfo::WriteOptionsFirstLayout() {
    m_devMode.SetPrivate16(P1_REQUEST, m_devMode.Private16(P1_REQUEST) | 0x8);
    DWORD word = m_devMode.Private32(P1_OPTIONS);
    // Option bits outside m_features keep the value the driver stored.
    for (DWORD bit : {0x1u, 0x2u, 0x4u, 0x40u, 0x80u, 0x100u, 0x200u})
        if (m_features & bit)
            word = (m_chosen & bit) ? (word | bit) : (word & ~bit);
    // 0x2000 stands for the whole group, since reading adds all of 0xF000 to m_features at once.
    if (m_features & 0x2000) {
        word &= ~0xF000u;
        for (DWORD bit : {0x1000u, 0x2000u, 0x4000u})
            if (m_chosen & bit) {
                word |= bit;
                break;
            }
    }
    m_devMode.SetPrivate32(P1_OPTIONS, word);
}

// Takes the size from the first source that applies: the media entry with this paper id, the
// public fields if the private part is not valid, or the private words that P1_STATE marks as set.
// The caller goes on to use t for offsets and flags, so t has to match the paper chosen here.
void CLabelPrinterInfo::PaperFromFirstLayout(PaperSettings& p, TapeRecord& t, DWORD f,
                                             LONG plAsLength) {
    const MediaEntry m = FindMedia(p.paperId);
    if (m.id != 0) {
        t = FindTape(m.tapeId);
        p.length = m.length;
        p.width = m.width;
    } else if (!PrivateValid()) {
        p.width = t.width;
        p.length = (f & DM_PAPERLENGTH) ? plAsLength : t.length;
    } else {
        const WORD state = m_devMode.Private16(P1_STATE);
        p.width = t.width;
        p.length = t.length;
        if (state & 0x1) {
            const int repeat = (state & 0x20) ? m_devMode.Private16(P1_REPEAT) : 1;
            t = FindTapeByBase(m_devMode.Private16(P1_TAPE), repeat ? repeat : 1);
            p.paperId = t.id;
            p.width = t.width;
            p.length = t.length;
        }
        // Has to follow the tape step, which sets the length to the tape's own.
        if (state & 0x2)
            p.length = LONG(m_devMode.Private32(P1_LENGTH));
        if (state & 0x10) {
            const FeedRecord fd = FindFeedById(m_devMode.Private16(P1_FEED));
            // A feed can raise a margin but not lower it: with a feed of 35, a margin of 20
            // becomes 35 and one of 50 stays.
            p.margins.top = std::max<LONG>(p.margins.top, fd.length);
            p.margins.bottom = std::max<LONG>(p.margins.bottom, fd.length);
        }
    }
}

// Collects in req one bit for each kind of field written: 0x1 tape, 0x2 length, 0x10 feed, 0x20
// repeat. The final assignment replaces the old request word, so bits of an earlier change do not
// linger.
void CLabelPrinterInfo::WriteChangesFirstLayout(DWORD bits, const PaperSettings& s,
                                                bool mediaMode) {
    WORD req = 0;
    if (!mediaMode) {
        TapeRecord t;
        if (bits & CHANGE_PAPER)
            t = FindTape(s.paperId);
        else
            FindTapeBySize((bits & CHANGE_WIDTH) ? s.width : m_paper.width,
                           (bits & CHANGE_LENGTH) ? s.length : m_paper.length, 4, 2, t, 1);
        req = 0x1;
        m_devMode.SetPrivate16(P1_TAPE, WORD(t.id));
    } else {
        if (bits & CHANGE_MEDIA) {
            const MediaEntry m = FindMedia(s.paperId);
            m_devMode.SetPrivate16(P1_TAPE, WORD(FindBaseTape(m.tapeId).baseId));
            m_devMode.SetPrivate16(P1_REPEAT, WORD(m.repeat ? m.repeat : 1));
            m_devMode.SetPrivate32(P1_LENGTH, DWORD(m.length));
            req |= 0x23;
        } else if (bits & CHANGE_PAPER) {
            m_devMode.SetPrivate16(P1_TAPE, WORD(FindBaseTape(s.paperId).baseId));
            m_devMode.SetPrivate16(P1_REPEAT, WORD(FindTape(s.paperId).repeat));
            req |= 0x21;
        } else if (bits & CHANGE_WIDTH) {
            const MediaEntry me = FindMedia(s.paperId);
            const TapeRecord c = FindTape(me.id ? me.tapeId : s.paperId);
            TapeRecord fnd;
            FindTapeBySize(s.width, 0, 2, 2, fnd, (bits & CHANGE_REPEAT_FILTER) ? s.repeat : 0);
            // Several tapes can share a width and the search returns the first of them, so the
            // current tape is kept if it is just as wide.
            if (c.id != 0 && c.id != fnd.id && c.width == fnd.width)
                fnd = c;
            m_devMode.SetPrivate16(P1_TAPE, WORD(fnd.baseId));
            m_devMode.SetPrivate16(P1_REPEAT, WORD(fnd.repeat));
            req |= 0x21;
        }
        if (!(bits & CHANGE_MEDIA) && (bits & CHANGE_LENGTH)) {
            m_devMode.SetPrivate32(P1_LENGTH, DWORD(s.length));
            req |= 0x2;
        }
        if (bits & CHANGE_MARGINS) {
            m_devMode.SetPrivate16(P1_FEED, FindFeedForMargin(s.margins).id);
            req |= 0x10;
        }
    }
    m_devMode.SetPrivate16(P1_REQUEST, req);
}

void CLabelPrinterInfo::WriteTapeToDriverData() {
    if (!(m_model.capabilities & PRINTER_CAP_MEDIA)) {
        m_devMode.SetPrivate16(P1_REQUEST, 0x1);
        m_devMode.SetPrivate16(P1_TAPE, WORD(FindTape(m_paper.paperId).id));
    } else {
        m_devMode.SetPrivate16(P1_TAPE, WORD(FindBaseTape(m_paper.paperId).baseId));
        m_devMode.SetPrivate16(P1_REPEAT, WORD(FindTape(m_paper.paperId).repeat));
        m_devMode.SetPrivate32(P1_LENGTH, DWORD(m_paper.length));
        m_devMode.SetPrivate16(P1_FEED, FindFeedForMargin(m_paper.margins).id);
        m_devMode.SetPrivate16(P1_REQUEST, 0x33);
    }
    // Comes last because it may add 0x8 to the request word, making 0x33 into 0x3B; the plain
    // assignments above would wipe that bit.
    WriteOptionsToDevMode();
}
