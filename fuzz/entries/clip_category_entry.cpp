#include "fuzz/entries/fuzz_entries.h"

#include "graphics/picture/clip_category.h"

#include <cstdlib>

int ZvFuzzClipCategory(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    CClipCategory category;
    category.m_nKind = CClipCategory::kindPreview; // remembers nothing in the settings
    if (!ReadClipCategoryBytes(data, size, category))
        return 0;
    // What was read must hold together: a name per item, and a thumbnail per item
    // whenever the thumbnails could be read.
    if (category.m_nCount < 0 || category.m_nCount > CClipCategory::kMaxItems ||
        category.m_names.GetCount() != category.m_nCount ||
        (category.m_pThumbnails && category.m_pThumbnails->GetCount() != category.m_nCount))
        std::abort();
    for (int i = 0; i < category.m_nCount; ++i)
        (void)CClipCategory::GetDisplayName(category.GetItemName(i));
    category.m_nKind = CClipCategory::kindPreview;
    return 0;
}
