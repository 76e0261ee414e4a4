// CZvOleObj: the label object that shows an embedded or linked object. No
// object servers exist on this system: the object's data is kept byte for
// byte in its item's sub-storage and the object is drawn from the picture
// cached there. Inserting, opening or editing one reports that the feature
// is unavailable.
#pragma once

#include "document/objects/zvobj.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QImage>

class CZvItem;

// Message shown when an embedded object would need its server.

class CZvOleObj : public CZvObj {
    DECLARE_SERIAL(CZvOleObj)
public:
    CZvOleObj();
    explicit CZvOleObj(const CRect& position);
    ~CZvOleObj() override;

    // Record after the head: WORD 0, DWORD cx, DWORD cy (0.01 mm), then the
    // item as an object reference. Reading refuses an item that another
    // object already shows.
    void Serialize(CArchive& ar) override;
    DWORD GetAttrMask(DWORD mask) const override;
    void GetTypeName(CString& out) const override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL MoveTo(const RECT& rect) override;
    // Both report that embedded objects cannot be opened here.
    BOOL OnOpen(IObjView* view) override;
    BOOL OnEditProperties() override;
    // Deletes the item and its storage from the document, then the object.
    void Remove() override;

    // Reports that inserting or activating embedded objects is unavailable.
    static void ReportUnavailable();

    // The cached picture of the item's sub-storage (null when it has none
    // that can be read).
    QImage LoadCachedPicture() const;

    CZvItem* m_pItem = nullptr;
    CSize m_extent;

private:
    mutable QImage m_picture;
    mutable bool m_pictureLoaded = false;
};

// Reads the picture of a presentation stream ("\002OlePres000"): the DIB
// form is decoded; other forms give a null image. Every length is checked
// against the stream.
QImage DecodePresentationStream(const std::vector<BYTE>& stream);
