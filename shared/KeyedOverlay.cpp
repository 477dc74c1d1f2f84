#include "KeyedOverlay.h"
