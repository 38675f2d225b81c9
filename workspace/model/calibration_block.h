#pragma once
// The application's calibration block lives with the measuring code.
#include "measure/model/calibration.h"
