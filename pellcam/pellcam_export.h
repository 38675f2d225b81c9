#pragma once
// Marks the classes and functions that libpellcam.so exports; everything else
// in the library is built with hidden visibility.
#define PELLCAM_API __attribute__((visibility("default")))
