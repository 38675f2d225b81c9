// kp_cv_convert PICTURE...: the batch conversion's peer as a whole process,
// an OpenCV imread / imwrite loop writing each picture beside itself as
// NAME.cv.jpg at quality 95, one after the other. Exit status 0 on success.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

int main(int argc, char** argv) {
  const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, 95};
  for (int i = 1; i < argc; ++i) {
    const cv::Mat m = cv::imread(argv[i], cv::IMREAD_COLOR);
    std::filesystem::path out(argv[i]);
    out.replace_extension(".cv.jpg");
    if (m.empty() || !cv::imwrite(out.string(), m, params)) {
      std::fprintf(stderr, "kp_cv_convert: cannot convert %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
