// The font of the record grid, its cell editor and the record form: one
// description for the process, taken from the stock GUI font when the
// database template starts. Windows made after a change take the new font.
#pragma once

#include "platform/gdi/fonts/fontdefs.h"

class QFont;

const LOGFONT& DBGetListFont();
void DBSetListFont(const LOGFONT& font);
// The description as a font for the Qt controls (the editor, the form's
// fields): its face, pixel height, weight, slant and underline.
QFont DBListQFont();
