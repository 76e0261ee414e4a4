#include "text/zvstring.h"
void CZvString::DrawAlongGuide(CDC*, DWORD) {}
