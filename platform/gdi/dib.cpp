#include "platform/gdi/dib.h"
