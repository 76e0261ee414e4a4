/*
 * Finds a window's controls by id and lets callers draw on a label through an off-screen image.
 * The constructor copies the label's picture or makes a blank one, and the destructor hands the
 * result back, so drawing becomes visible only when the canvas is destroyed.
 */
#include "monitor/control_canvas.h"

#include "platform/gdi/brush.h"
#include "platform/gdi/syscolors.h"

#include <QLabel>
#include <QPixmap>

namespace zv::monitor {

QWidget* FindControl(QWidget* window, int id) {
    if (!window)
        return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QVariant v = w->property("ctrlId");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    return nullptr;
}

ControlCanvas::ControlCanvas(QWidget* control) : m_label(qobject_cast<QLabel*>(control)) {
    if (!m_label)
        return;
    const QSize size = m_label->size().expandedTo(QSize(1, 1));
    const QPixmap current = m_label->pixmap();
    // A picture of another size is dropped, not scaled; the canvas then starts as plain button
    // face.
    if (!current.isNull() && current.size() == size) {
        m_image = current.toImage().convertToFormat(QImage::Format_RGB32);
    } else {
        m_image = QImage(size, QImage::Format_RGB32);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        m_image.fill(QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    }
    m_dc.CreateImageDC(&m_image);
}

ControlCanvas::~ControlCanvas() {
    if (!m_label)
        return;
    // The context draws into m_image, so it is closed before the image is read.
    m_dc.DeleteDC();
    m_label->setPixmap(QPixmap::fromImage(m_image));
}

void ControlCanvas::Erase() {
    if (!m_label)
        return;
    CBrush face(GetSysColor(COLOR_BTNFACE));
    CRect all(0, 0, m_image.width(), m_image.height());
    m_dc.FillRect(&all, &face);
}

} // namespace zv::monitor
