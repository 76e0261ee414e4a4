// All collection classes: lists, arrays and maps.
#pragma once

#include "platform/core/coll_array.h"
#include "platform/core/coll_list.h"
#include "platform/core/coll_map.h"
