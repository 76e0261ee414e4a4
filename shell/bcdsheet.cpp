#include "shell/bcdsheet.h"

#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/framework/msgbox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

BOOL CBcdSheetDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    m_protocols = CBcdProtocolPage::OfferedProtocols();
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_PROTOCOL))) {
        list->clear();
        int current = 0;
        for (size_t i = 0; i < m_protocols.size(); ++i) {
            CBcdProtocolPage page;
            page.protocol = m_protocols[i];
            page.BuildDescription();
            list->addItem(QString::fromLocal8Bit(page.description.c_str()));
            if (m_protocols[i] == m_pages.protocol->protocol)
                current = int(i);
        }
        list->setCurrentIndex(current);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_BCD_DATA)))
        edit->setText(QString::fromLocal8Bit(m_pages.data->text.c_str()));
    return TRUE;
}

void CBcdSheetDlg::DoDataExchange(CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate)
        return;
    auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_BCD_PROTOCOL));
    const int i = list ? list->currentIndex() : -1;
    if (i >= 0 && size_t(i) < m_protocols.size())
        m_pages.protocol->protocol = m_protocols[size_t(i)];
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_BCD_DATA)))
        m_pages.data->text = edit->text().toLocal8Bit().constData();
    // Markers of the chosen protocol: the data page's text is read with them.
    CBcdPanel* panel = CBcdPanel::Get();
    CBcdObj::GetMarkers(m_pages.protocol->protocol, panel && panel->alternativeMarkers,
                        m_pages.data->openMarker, m_pages.data->closeMarker);
    m_pages.data->protocol = m_pages.protocol->protocol;
    if (UINT message = m_pages.data->Validate(m_object)) {
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

BOOL RunBarcodeSheetDialog(CBcdObj& object, const CString& caption, CBcdPages& pages) {
    CBcdSheetDlg dlg(object, pages);
    (void)caption;
    return dlg.DoModal() == IDOK;
}
