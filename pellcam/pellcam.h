#pragma once
// The exported interface of the camera library libpellcam.so.
#include "pellcam/pellcam_export.h"
#include "pellcam/pellcam_types.h"
#include "pellcam/live_lut.h"
#include "pellcam/histogram.h"
#include "pellcam/bitmap_overlay.h"
#include "pellcam/imaging_parameters.h"
#include "pellcam/camera.h"
