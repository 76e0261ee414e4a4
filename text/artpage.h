// The values of the arranged-text property pages, which the page widgets (in the
// shell) and the tests drive: the input page (text and guide shown), the setup page
// (guide shape, orientation, spacing, order, square characters, fit) and the combined
// page that holds both. CArtObj exchanges them both ways; RenderArtPreview draws the
// live preview the input and combined pages show.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "text/artres.h"
#include "text/fontrec.h"

#include <QImage>

class CArtObj;

// The input page: the text (at most 100 characters typed) and the guide's visibility.
class CArngInputModel {
public:
    static constexpr int kMaxTextChars = 100;
    // OK is offered exactly while the text is not empty.
    bool IsOkEnabled() const { return !m_strText.IsEmpty(); }
    // The text box is editable only for an object without a merge link.
    bool IsTextEnabled() const { return !m_bLinked; }

    BOOL m_bLinked = FALSE;
    CString m_strText;
    BOOL m_bGuideShown = FALSE;
};

// The setup page. -1 marks a value not set yet.
class CArngSetupModel {
public:
    // A click on one of the page's buttons (the routed command id): the radio groups
    // set their value, the square check box inverts. FALSE for any other id.
    BOOL OnClicked(UINT id);

    int m_nGuideStyle = -1;
    BOOL m_bSquare = FALSE;
    int m_nOrientation = -1;
    int m_nSpacing = -1;
    int m_nReverse = -1;
    BOOL m_bFitFont = FALSE;
};

// The combined page: both sets of controls on one page.
class CArngModel {
public:
    // As the setup page's clicks, and the guide check box inverts guide shown.
    BOOL OnClicked(UINT id);

    CArngInputModel input;
    CArngSetupModel setup;
};

// The preview of the page values on a white image of the preview control's size
// (pixels at `dpi`): the preview object takes the values (as an object of a label, so
// nothing becomes a default and nothing is resized; fit to frame held off), stands in
// the control's rectangle shrunk by a fifth of the height (straight and curved guides)
// or a tenth of the width (rings), takes the font and is drawn in the colours, with
// its guide when the page shows it.
QImage RenderArtPreview(CArtObj& preview, const CArngInputModel& input,
                        const CArngSetupModel& setup, const FONTREC& font, COLORREF textColor,
                        COLORREF backColor, QSize size, int dpi = 96);
