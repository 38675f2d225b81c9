#pragma once
// The annotation styles and tag settings between the application's profile
// model (CKp9Settings) and the drawing model the objects read (DrawStyles,
// DrawTagSettings). The profile model is what is written at exit, so every
// change made through a sheet or the "Project" dialog goes back there too.
//
// GUI thread only; the live document's objects read the drawing model under
// the document lock.
#include "measure/model/draw_obj.h"
#include "workspace/model/settings.h"

namespace kp {

// Profile -> drawing model (styles and tags).
void AdoptAnnotationSettings(const CKp9Settings& settings);
// Drawing model -> profile (styles, and the tag settings the profile keeps).
void StoreAnnotationSettings(CKp9Settings& settings);
// The tag settings of the "Project" dialog as the tag objects read them;
// the capture fields, the clock and the scale are left as they are.
void TagSettingsFromProject(const ProjectSettings& project, TagSettings& tags);
ProjectSettings ProjectFromTagSettings(const TagSettings& tags, ProjectSettings base);
// The capture options the file-name tag shows and the micrometres per pixel
// the scale bar follows (the calibration block's sampling interval).
void TagSettingsFromCapture(const CaptureOptions& capture, double micronsPerPixel, TagSettings& tags);

}  // namespace kp
