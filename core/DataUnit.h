// The shared unit of both programs: schedule data, matching and rotation.
#pragma once

#include "core/CivilDate.h"
#include "platform/Cp932.h"
#include "core/Schedule.h"
#include "core/WallEntry.h"
