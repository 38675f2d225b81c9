#pragma once
// The synthetic specimen: a brightfield slide of stained cells on a textured background, rendered
// once per sensor size, sensor kind and seed, as the light each sensor site receives. It is
// periodic in both directions, so a moving stage is a wrapped shift of the same map.

#include <cstdint>
#include <memory>
#include <vector>

namespace korcam {

struct Specimen {
  int32_t width = 0, height = 0;  // the sensor size: the map's period
  // Per sensor site, row-major from the sensor's top-left, the light the site receives at the
  // reference exposure as a fraction of full scale x 65535 (colour: through the site's RGGB
  // filter, with the sensor's colour sensitivities).
  std::vector<uint16_t> light;
};

// The specimen for a sensor, made on first use and shared afterwards (thread-safe).
std::shared_ptr<const Specimen> specimen_for(int32_t width, int32_t height, bool colour, uint32_t seed);

// Exposure in ms at which a site's light value 65535 reaches full scale at gain 1.
constexpr float kReferenceExposureMs = 60.0f;

// Deterministic 32-bit mixing used for every pseudo-random choice of the simulation.
uint32_t mix32(uint32_t x);

}  // namespace korcam
