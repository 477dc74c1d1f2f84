// The shared unit of both programs: schedule data, matching and rotation.
#pragma once

#include "CivilDate.h"
#include "Cp932.h"
#include "Schedule.h"
#include "WallEntry.h"
