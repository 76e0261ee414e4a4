#include "text/zvstring.h"
void CZvString::DrawGlyphs(CDC*) {}
void CZvString::DrawEffectBitmap(CDC*) {}
