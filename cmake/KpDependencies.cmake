# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# OpenCV: only the module packages we use are installed, so locate them directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
set(KP_OPENCV_LIBS)
foreach(m core imgproc features2d calib3d flann)
  find_library(OPENCV_${m}_LIB opencv_${m} REQUIRED)
  list(APPEND KP_OPENCV_LIBS ${OPENCV_${m}_LIB})
endforeach()
add_library(kp_opencv INTERFACE)
target_include_directories(kp_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(kp_opencv INTERFACE ${KP_OPENCV_LIBS})

pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# libjpeg(-turbo), the coder FreeImage and OpenCV use too: JPEG pictures coded straight from and into our buffers.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIB freeimage REQUIRED)
add_library(kp_freeimage INTERFACE)
target_include_directories(kp_freeimage SYSTEM INTERFACE ${FREEIMAGE_INCLUDE_DIR})
target_link_libraries(kp_freeimage INTERFACE ${FREEIMAGE_LIB})

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# Screen gamma on X11 (platform/xgamma).
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr x11)

find_package(Qt6 COMPONENTS Core Gui Widgets PrintSupport Sql Test)

if(KP_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KP_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
