// The picture page of an image object's property sheet, in front of the common pages:
// clipping with its shape and line, transparency with the colour picked from a live
// preview, and the one-bit conversion of a bitmap. It works on its own copy of the
// object, which the object takes back after OK.
#pragma once

#include "graphics/picture/image_obj.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"

#include <QImage>
#include <QRect>

class QObject;

class CImagePage : public CPropertyPageHelp {
public:
    explicit CImagePage(const CImageObj* edited);
    ~CImagePage() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CImageObj* GetObject() { return &m_work; }

    // The source name as the page shows it: the file name part, shortened to eight
    // characters, "..." and the extension when it is longer than twelve.
    static CString ShortSourceName(const CString& source);
    void PaintPreview();
    // The one-bit conversion: the settings dialog, then the picture converted with them.
    void OnMonoConvert();
    // A click on the preview while transparency is on picks the colour under it.
    void PickAt(const QPoint& at);
    const QImage& PreviewImage() const { return m_preview; }
    bool Converted() const { return m_bConverted; }

private:
    void UpdateEnabling();
    bool CanConvert() const;

    CImageObj m_work;
    bool m_bConverted = false;
    QImage m_preview;
    QRect m_pickRegion{0, 0, 1, 1};
    QObject* m_pPreviewFilter = nullptr;
};

// Makes the picture page the first page of an image object's properties (once, at
// start-up).
void InstallImageObjectSheet();
