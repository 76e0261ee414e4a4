// The monitor windows' picture controls (state picture, tape and file pictures,
// progress bar) are labels showing an image. Drawing on one goes through a canvas: a
// device context over the control's current picture, shown again when the canvas ends.
#pragma once

#include "platform/core/geometry.h"
#include "platform/gdi/dc.h"

#include <QImage>

class QLabel;
class QWidget;

namespace zv::monitor {

// The child of `window` whose "ctrlId" property is `id`; null when there is none.
QWidget* FindControl(QWidget* window, int id);

class ControlCanvas {
public:
    // `control` must be a label; otherwise the canvas is not valid and draws nothing.
    explicit ControlCanvas(QWidget* control);
    ~ControlCanvas();
    ControlCanvas(const ControlCanvas&) = delete;
    ControlCanvas& operator=(const ControlCanvas&) = delete;

    bool IsValid() const { return m_label != nullptr; }
    CDC* DC() { return IsValid() ? &m_dc : nullptr; }
    CSize Size() const { return CSize(m_image.width(), m_image.height()); }
    // Fills the whole control with the button-face colour.
    void Erase();

private:
    QLabel* m_label = nullptr;
    QImage m_image;
    CDC m_dc;
};

} // namespace zv::monitor
