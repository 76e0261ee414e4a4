// Windows metafiles (behind a placeable header) and enhanced metafiles, read record by
// record and played on the drawing layer. Every record's length is checked against
// the block before it is read; a metafile whose records leave the block, or that ends
// before its end record, is refused as a whole.
#pragma once

#include "platform/gdi/gdidefs.h"

#include <cstddef>
#include <memory>
#include <vector>

class CDC;

class CMetafilePicture {
public:
    // Null when the bytes are not a complete enhanced metafile.
    static std::unique_ptr<CMetafilePicture> FromEnhanced(const void* data, std::size_t size);
    // A Windows metafile behind its 22-byte placeable header; null when not complete.
    static std::unique_ptr<CMetafilePicture> FromPlaceable(const void* data, std::size_t size);

    // Plays the picture stretched into the rectangle (logical units of the context);
    // the context's own state is restored afterwards.
    BOOL Play(CDC* dc, const RECT& rect) const;

    bool IsEnhanced() const { return m_enhanced; }
    std::size_t RecordCount() const { return m_records.size(); }
    // The header's frame in 0.01 mm (enhanced) or the placeable box (Windows).
    const RECT& Frame() const { return m_frame; }

private:
    struct Record {
        DWORD type;
        const BYTE* params; // the record's parameters (after type and size)
        std::size_t size;   // bytes of parameters
    };
    CMetafilePicture() = default;
    void PlayWmf(CDC* dc, const RECT& rect) const;
    void PlayEmf(CDC* dc, const RECT& rect) const;

    std::vector<BYTE> m_data;
    std::vector<Record> m_records;
    bool m_enhanced = false;
    RECT m_frame{};
    // Enhanced: the reference device's pixels and millimetres.
    SIZE m_device{}, m_millimetres{};
    int m_handles = 0;
};

// The enhanced metafile made from a placeable Windows metafile (the block holds the
// placeable header and the Windows metafile behind it); null when not complete.
std::unique_ptr<CMetafilePicture> PlaceableToEnhMetafile(const void* data, std::size_t size);
