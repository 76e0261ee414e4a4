// Dialog templates hold a plain placeholder where a page wants one of the
// editor's own controls (tile grid, check list); the page puts its control in
// the placeholder's place when it initialises.
#pragma once

#include "platform/core/wintypes.h"

#include <functional>

class CWnd;
class QWidget;

// Creates the control on the placeholder's parent (`create` returns its widget)
// and gives it the placeholder's geometry, tooltip and layout slot; the
// placeholder is hidden, loses its control id and is deleted. FALSE, creating
// nothing, when the dialog has no such control or it has no parent.
BOOL ReplacePlaceholder(CWnd* dialog, int controlId,
                        const std::function<QWidget*(QWidget* parent)>& create);
