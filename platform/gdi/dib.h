#pragma once
#include "platform/gdi/dc.h"
