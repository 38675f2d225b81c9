#pragma once
// A fast preview of intensity, saturation, hue and gamma changes: the image
// is quantised once to 256 colours, and each change rewrites only the 256
// palette entries; the 8-bit index image stays as it is.
#include <array>
#include <cstdint>
#include <vector>

namespace kp {

class CAdjustPreview {
 public:
  // Quantises w x h pixels (blue, green, red, rows of 3 x w bytes, no
  // padding) with the Wu quantiser. False (and empty) when w or h is not
  // positive or the quantiser fails.
  bool Setup(int w, int h, const std::uint8_t* source);
  bool IsReady() const { return m_w > 0; }

  // Palette from the HSV palette with hue + offset (modulo 256), saturation
  // and intensity + offset (each clamped to 0..255).
  void SetHsiOffsets(int hue, int saturation, int intensity);
  // Palette from the HSV palette with each intensity v replaced by table[v].
  void ApplyIntensityTable(const std::uint8_t* table);

  int Width() const { return m_w; }
  int Height() const { return m_h; }
  const std::vector<std::uint8_t>& Index() const { return m_index; }
  // 256 entries of blue, green, red, 0.
  const std::array<std::uint8_t, 1024>& Palette() const { return m_palette; }
  const std::array<std::uint8_t, 1024>& HsvPalette() const { return m_hsv; }
  // The preview as packed blue, green, red rows (3 x w bytes each).
  std::vector<std::uint8_t> Render() const;
  int HueOffset() const { return m_hue; }
  int SaturationOffset() const { return m_saturation; }
  int IntensityOffset() const { return m_intensity; }

  // The image fitted into a client area keeping its aspect (width, height).
  static std::array<int, 2> FitDisplay(int w, int h, int clientW, int clientH);

 private:
  int m_w = 0, m_h = 0;
  std::vector<std::uint8_t> m_index;
  // Apply: the palette from an adjusted HSV palette; entries left unchanged
  // keep their quantised colour (the byte HSV round trip is not exact).
  void Apply(const std::array<std::uint8_t, 1024>& hsv);
  std::array<std::uint8_t, 1024> m_palette{}, m_hsv{}, m_quantised{};
  int m_hue = 0, m_saturation = 0, m_intensity = 0;
};

}  // namespace kp
