// The simulated cameras' model table. Ids and sensor sizes follow the maker's models that the
// callers' per-model rules name, so that each rule meets a camera it applies to; the capability
// columns are chosen so that every kind of camera those rules distinguish is present.

#include <algorithm>
#include <cstring>

#include "platform/korcamapi/korcamapi_sim.h"

namespace korcam_sim {
namespace {

constexpr int32_t U2 = KORCAM_INTERFACE_USB2;
constexpr int32_t U3 = KORCAM_INTERFACE_USB3;
constexpr int32_t GE = KORCAM_INTERFACE_GIGE;

// Fills one entry from the columns that differ between cameras and gives the rest their usual
// values: sixteen_bit, low_byte_first and readout_speed on, shortest exposure 0.1 ms. A field that
// is not set here keeps what m{} gives it, so build() needs to state only the exceptions. Changing
// a default here changes each row that does not override it.
ModelInfo row(int32_t id, const char* alias, const char* name, int32_t w, int32_t h, bool colour, int32_t bits,
              float max_exposure, float still_max, std::initializer_list<float> rates, int32_t interface_type) {
  ModelInfo m{};
  m.id = id;
  m.alias = alias;
  m.name = name;
  m.width = w;
  m.height = h;
  m.colour = colour;
  m.adc_bits = bits;
  m.sixteen_bit = true;
  m.low_byte_first = true;
  m.min_exposure_ms = 0.1f;
  m.max_exposure_ms = max_exposure;
  m.still_max_ms = still_max;
  m.rate_count = 0;
  // rate_count is both the write index and the final length, so it must start at zero. The list
  // may be no longer than the rates array, as the loop has no bound of its own; each row in
  // build() passes four rates, slowest first.
  for (float r : rates) m.rates[m.rate_count++] = r;
  m.readout_speed = true;
  m.interface_type = interface_type;
  return m;
}

// Works on its own copy and returns it, so a lambda can override single fields of a row() result
// inside the push_back expression. It runs after row(), which is why its settings win over the
// defaults there.
template <class F>
ModelInfo with(ModelInfo m, F f) {
  f(m);
  return m;
}

// Ids and aliases must stay unique: both lookups below return the first match, so a second row
// with the same key could never be found. The order of the rows has no other effect on them.
std::vector<ModelInfo> build() {
  std::vector<ModelInfo> t;
  t.push_back(
      with(row(453, "colour5m", "5.0 MP colour", 2592, 1944, true, 12, 2000, 10000, {1.875f, 3.75f, 7.5f, 15}, U2),
           [](ModelInfo& m) { m.bayer_binning = true; }));
  t.push_back(row(1198, "colour5m_wide", "5.0 MP colour, square pixels", 2448, 2048, true, 12, 2000, 10000,
                  {2.5f, 5, 10, 20}, U3));
  t.push_back(row(390, "colour6m", "6.6 MP colour", 3000, 2208, true, 12, 2000, 10000, {1.25f, 2.5f, 5, 10}, U2));
  // Overrides three defaults of row(): low_byte_first is off in this row alone, and the shortest
  // exposure is 1 ms, ten times the usual 0.1 ms. Its still_max of 3000 is also below its
  // max_exposure of 5000, so neither limit can stand in for the other.
  t.push_back(
      with(row(139, "colour3m", "3.1 MP colour, older", 2048, 1536, true, 10, 5000, 3000, {3.75f, 7.5f, 15, 30}, U2),
           [](ModelInfo& m) {
             m.low_byte_first = false;
             m.min_exposure_ms = 1.0f;
             m.readout_speed = false;
           }));
  t.push_back(with(row(161, "colour1m", "1.3 MP colour", 1280, 1024, true, 10, 1000, 10000, {7.5f, 15, 30, 60}, U2),
                   [](ModelInfo& m) { m.gain_offset = true; }));
  // Same size, bit depth, exposure limits and rates as id 161 above. The two differ in pixel_shift
  // and in readout_speed, which is off here, so a rule that looks at the sensor size alone cannot
  // tell them apart.
  t.push_back(
      with(row(160, "shift1m", "1.3 MP colour, pixel shift", 1280, 1024, true, 10, 1000, 10000, {7.5f, 15, 30, 60}, U2),
           [](ModelInfo& m) {
             m.pixel_shift = true;
             m.gain_offset = true;
             m.readout_speed = false;
           }));
  t.push_back(with(
      row(425, "shift2m", "2.0 MP colour, pixel shift", 1616, 1216, true, 12, 1000, 4000, {3.75f, 7.5f, 15, 30}, U2),
      [](ModelInfo& m) { m.pixel_shift = true; }));
  t.push_back(with(row(384, "colour2m", "2.0 MP colour", 1616, 1216, true, 12, 2000, 10000, {3.75f, 7.5f, 15, 30}, U2),
                   [](ModelInfo& m) { m.bayer_binning = true; }));
  // The last rate is 15 and not 20: in the other rows each rate is twice the one before, so code
  // may not work out a rate by doubling but has to read the list.
  t.push_back(with(
      row(1271, "fast2m", "2.0 MP colour, very fast readout", 1600, 1200, true, 12, 1000, 2000, {2.5f, 5, 10, 15}, U2),
      [](ModelInfo& m) { m.very_fast = true; }));
  // The one row with sixteen_bit off, although adc_bits is 10; the two fields are independent and
  // a bit depth above 8 does not imply 16-bit frames.
  t.push_back(with(row(1015, "hd1m", "1.6 MP colour, 8-bit", 1440, 1080, true, 10, 1000, 5000, {7.5f, 15, 30, 60}, U2),
                   [](ModelInfo& m) {
                     m.sixteen_bit = false;
                     m.single_green = true;
                     m.readout_speed = false;
                   }));
  // The two interleaved rows, this and the next, have a still_max of 0 beside a max_exposure of
  // 4000.
  t.push_back(
      with(row(411, "slow3m", "3.2 MP colour, interleaved readout", 2080, 1536, true, 12, 4000, 0, {1, 2, 4, 8}, U2),
           [](ModelInfo& m) {
             m.interleaved = true;
             m.bayer_binning = true;
           }));
  // Equal to id 411 in all but id and alias, so a rule that names just one of the two ids shows up
  // as a difference in behaviour.
  t.push_back(
      with(row(420, "slow3m_b", "3.2 MP colour, interleaved readout", 2080, 1536, true, 12, 4000, 0, {1, 2, 4, 8}, U2),
           [](ModelInfo& m) {
             m.interleaved = true;
             m.bayer_binning = true;
           }));
  t.push_back(
      with(row(1809, "tap1m", "1.4 MP colour, dual tap", 1392, 1040, true, 12, 1000, 10000, {7.5f, 15, 30, 60}, U3),
           [](ModelInfo& m) { m.tap_mode = 1; }));
  t.push_back(
      with(row(1555, "tap3m", "2.8 MP colour, quad tap", 1920, 1456, true, 12, 2000, 10000, {3.75f, 7.5f, 15, 30}, U3),
           [](ModelInfo& m) {
             m.tap_mode = 4;
             m.camera_ae = true;
           }));
  t.push_back(with(
      row(1811, "tap3m_mono", "2.8 MP mono, quad tap", 1920, 1456, false, 12, 2000, 10000, {3.75f, 7.5f, 15, 30}, U3),
      [](ModelInfo& m) {
        m.tap_mode = 4;
        m.camera_ae = true;
      }));
  // The table's one GigE camera; the other rows are USB 2 or USB 3.
  t.push_back(with(
      row(1814, "tap6m", "6.0 MP mono, quad tap", 2752, 2192, false, 12, 2000, 10000, {1.875f, 3.75f, 7.5f, 15}, GE),
      [](ModelInfo& m) {
        m.tap_mode = 4;
        m.camera_ae = true;
      }));
  // The one row with cooling, and the one with a 14-bit adc_bits; the others have 10 or 12.
  t.push_back(
      with(row(421, "cool1m", "1.4 MP mono, cooled", 1392, 1040, false, 14, 4000, 60000, {3.75f, 7.5f, 15, 30}, U2),
           [](ModelInfo& m) { m.cooling = true; }));
  t.push_back(row(431, "mono1m", "1.4 MP mono", 1392, 1040, false, 12, 2000, 10000, {7.5f, 15, 30, 60}, U2));
  t.push_back(with(row(456, "mono11m", "10.7 MP mono", 4008, 2672, false, 12, 4000, 30000, {1, 2, 4, 8}, U3),
                   [](ModelInfo& m) { m.column_offsets = true; }));
  // Differs from id 456 in bayer_binning, which is set here although the sensor is mono. The flag
  // therefore does not imply colour.
  t.push_back(with(row(424, "mono11m_b", "10.7 MP mono", 4008, 2672, false, 12, 4000, 30000, {1, 2, 4, 8}, U3),
                   [](ModelInfo& m) {
                     m.column_offsets = true;
                     m.bayer_binning = true;
                   }));
  t.push_back(row(455, "mono4m", "4.2 MP mono", 2048, 2048, false, 12, 2000, 10000, {3.75f, 7.5f, 15, 30}, U2));
  t.push_back(with(row(448, "colour5m_legacy", "5.0 MP colour, legacy", 2576, 1952, true, 12, 2000, 10000,
                       {1.875f, 3.75f, 7.5f, 15}, U2),
                   [](ModelInfo& m) { m.bayer_binning = true; }));
  // Not a maker's model: a small sensor for tests that need frames, not a particular camera. Its
  // id is one that no per-model rule names, so callers treat it as an unknown model.
  t.push_back(row(9000, "small", "0.08 MP colour, test sensor", 320, 240, true, 12, 1000, 10000,
                  {15, 30, 60, 120}, U2));
  return t;
}

}  // namespace

// The table is built on the first call, and C++ guarantees that threads arriving together wait for
// that one build. It is const and lives until the program ends, so references and pointers into it
// stay valid.
const std::vector<ModelInfo>& models() {
  static const std::vector<ModelInfo> table = build();
  return table;
}

// Returns a pointer into the shared table, or null for an unknown id. The caller does not own the
// entry and must not delete it.
const ModelInfo* find_model(int32_t id) {
  const auto& t = models();
  auto it = std::find_if(t.begin(), t.end(), [&](const ModelInfo& m) { return m.id == id; });
  return it == t.end() ? nullptr : &*it;
}

// Compares the text of the whole alias, case included: "Small" does not find "small". Null means
// no such alias.
const ModelInfo* find_model(const std::string& alias) {
  const auto& t = models();
  auto it = std::find_if(t.begin(), t.end(), [&](const ModelInfo& m) { return alias == m.alias; });
  return it == t.end() ? nullptr : &*it;
}

}  // namespace korcam_sim
