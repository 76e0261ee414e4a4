#include "text/zvstring.h"
void CZvString::DrawOutlined(CDC* dc, DWORD) { DrawGlyphs(dc); }
