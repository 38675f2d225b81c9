// HSV conversions. The byte forms follow the double formulas step by step, so
// the fast loops below give bit for bit what RgbToHsvBytes and HsvToRgbBytes
// give for each pixel.
#include "image/hsv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

namespace kp {

namespace {

// Per-byte constants of the conversions, each computed with the same double
// expression the formula uses.
struct HsvTables {
    double unit[256];     // i / 255
    int sextant[256];     // floor(6 h) of hue byte i (hue 255 counts as 0)
    double fraction[256]; // 6 h - floor(6 h)
    HsvTables() {
        for (int i = 0; i < 256; ++i) unit[i] = i / 255.0;
        for (int i = 0; i < 256; ++i) {
            double h = unit[i];
            if (h == 1.0) h = 0.0;
            const double u = 6.0 * h;
            const double fl = std::floor(u);
            sextant[i] = static_cast<int>(fl);
            fraction[i] = u - fl;
        }
    }
};
const HsvTables kTables;

inline std::uint8_t ToByte(double x) { return static_cast<std::uint8_t>(static_cast<int>(x * 255.0)); }

// Hue in 0..1 of a pixel whose maximum mx exceeds its minimum mn.
inline double Hue(double r, double g, double b, double mx, double mn) {
    const double d = mx - mn;
    double h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    h *= 60.0;
    if (h < 0.0) h += 360.0;
    return h / 360.0;
}

inline void RgbToHsvByteKernel(int R, int G, int B, std::uint8_t& H, std::uint8_t& S, std::uint8_t& V) {
    const int MX = std::max(R, std::max(G, B));
    const int MN = std::min(R, std::min(G, B));
    // trunc((MX / 255) * 255) == MX for every byte, and S is 0 exactly when
    // MX == MN (including black).
    V = static_cast<std::uint8_t>(MX);
    if (MX == MN) {
        S = 0;
        H = 0;
        return;
    }
    const double* u = kTables.unit;
    const double mx = u[MX], mn = u[MN];
    S = ToByte((mx - mn) / mx);
    H = ToByte(Hue(u[R], u[G], u[B], mx, mn));
}

inline void HsvToRgbByteKernel(int H, int S, int V, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
    if (S == 0) {
        R = G = B = static_cast<std::uint8_t>(V);
        return;
    }
    const double s = kTables.unit[S], v = kTables.unit[V];
    const double f = kTables.fraction[H];
    const std::uint8_t P = ToByte(v * (1.0 - s));
    const std::uint8_t Q = ToByte(v * (1.0 - s * f));
    const std::uint8_t T = ToByte(v * (1.0 - s * (1.0 - f)));
    const std::uint8_t W = static_cast<std::uint8_t>(V);
    switch (kTables.sextant[H]) {
        case 0: R = W, G = T, B = P; break;
        case 1: R = Q, G = W, B = P; break;
        case 2: R = P, G = W, B = T; break;
        case 3: R = P, G = Q, B = W; break;
        case 4: R = T, G = P, B = W; break;
        default: R = W, G = P, B = Q; break;
    }
}

// Pixels per parallel chunk: large enough that a chunk streams well.
constexpr std::size_t kChunk = 64 * 1024;

template <typename Fn>
void ForChunks(std::size_t count, Fn fn) {
    const int chunks = static_cast<int>((count + kChunk - 1) / kChunk);
    if (chunks <= 1) {
        fn(std::size_t{0}, count);
        return;
    }
    cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
        const std::size_t begin = static_cast<std::size_t>(r.start) * kChunk;
        const std::size_t end = std::min(count, static_cast<std::size_t>(r.end) * kChunk);
        fn(begin, end);
    });
}

}  // namespace

void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    v = mx;
    s = mx == 0.0 ? 0.0 : (mx - mn) / mx;
    h = s == 0.0 ? 0.0 : Hue(r, g, b, mx, mn);
}

void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
    if (s == 0.0) {
        r = g = b = v;
        return;
    }
    if (h == 1.0) h = 0.0;
    const double u = 6.0 * h;
    const double fl = std::floor(u);
    const double f = u - fl;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (static_cast<int>(fl)) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
}

void RgbToHsvBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& h, std::uint8_t& s,
                   std::uint8_t& v) {
    RgbToHsvByteKernel(r, g, b, h, s, v);
}

void HsvToRgbBytes(std::uint8_t h, std::uint8_t s, std::uint8_t v, std::uint8_t& r, std::uint8_t& g,
                   std::uint8_t& b) {
    HsvToRgbByteKernel(h, s, v, r, g, b);
}

void RgbPaletteToHsv(const std::uint8_t* in, std::uint8_t* out) {
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t b = in[4 * i], g = in[4 * i + 1], r = in[4 * i + 2];
        std::uint8_t h, s, v;
        RgbToHsvByteKernel(r, g, b, h, s, v);
        out[4 * i] = v;
        out[4 * i + 1] = s;
        out[4 * i + 2] = h;
        out[4 * i + 3] = 0;
    }
}

void HsvPaletteToRgb(const std::uint8_t* in, std::uint8_t* out) {
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t v = in[4 * i], s = in[4 * i + 1], h = in[4 * i + 2];
        std::uint8_t r, g, b;
        HsvToRgbByteKernel(h, s, v, r, g, b);
        out[4 * i] = b;
        out[4 * i + 1] = g;
        out[4 * i + 2] = r;
        out[4 * i + 3] = 0;
    }
}

void MakeIdentityLut(std::uint8_t* lut) {
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(i);
}

int MakeGammaLut(std::uint8_t* lut, int gamma) {
    if (gamma <= 0) return 0;
    const double exponent = 100.0 / gamma;
    for (int i = 0; i < 256; ++i) lut[i] = ToByte(std::pow(i / 255.0, exponent));
    return 1;
}

void MapRgbThroughHsv(const std::uint8_t* srcRgb, std::uint8_t* dstRgb, std::size_t count,
                      const std::uint8_t* valueTable, const std::uint8_t* saturationTable,
                      const std::uint8_t* hueTable) {
    std::uint8_t identity[256];
    MakeIdentityLut(identity);
    const std::uint8_t* vt = valueTable ? valueTable : identity;
    const std::uint8_t* st = saturationTable ? saturationTable : identity;
    const std::uint8_t* ht = hueTable ? hueTable : identity;
    ForChunks(count, [&](std::size_t begin, std::size_t end) {
        const std::uint8_t* sr = srcRgb;
        const std::uint8_t* sg = srcRgb + count;
        const std::uint8_t* sb = srcRgb + 2 * count;
        std::uint8_t* dr = dstRgb;
        std::uint8_t* dg = dstRgb + count;
        std::uint8_t* db = dstRgb + 2 * count;
        for (std::size_t i = begin; i < end; ++i) {
            std::uint8_t h, s, v;
            RgbToHsvByteKernel(sr[i], sg[i], sb[i], h, s, v);
            HsvToRgbByteKernel(ht[h], st[s], vt[v], dr[i], dg[i], db[i]);
        }
    });
}

CHsvImage::CHsvImage(int width, int height, const std::uint8_t* rgb)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_data(3 * PlaneSize()) {
    const std::size_t n = PlaneSize();
    if (!rgb || n == 0) return;
    std::uint8_t* V = GetPlane(kValue);
    std::uint8_t* S = GetPlane(kSaturation);
    std::uint8_t* H = GetPlane(kHue);
    ForChunks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            RgbToHsvByteKernel(rgb[i], rgb[n + i], rgb[2 * n + i], H[i], S[i], V[i]);
    });
}

void CHsvImage::ToRgb(std::uint8_t* rgb) const {
    const std::size_t n = PlaneSize();
    if (!rgb || n == 0) return;
    const std::uint8_t* V = GetPlane(kValue);
    const std::uint8_t* S = GetPlane(kSaturation);
    const std::uint8_t* H = GetPlane(kHue);
    ForChunks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            HsvToRgbByteKernel(H[i], S[i], V[i], rgb[i], rgb[n + i], rgb[2 * n + i]);
    });
}

CBytePlane CHsvImage::PlaneToByte(int index) const {
    if (index < 0 || index > 2) return CBytePlane(m_width, m_height);
    return CBytePlane(m_width, m_height, GetPlane(index));
}

void CHsvImage::PlaneFromByte(const CBytePlane& plane, int index) {
    if (index < 0 || index > 2 || plane.GetWidth() != m_width || plane.GetHeight() != m_height) return;
    plane.CopyTo(GetPlane(index));
}

}  // namespace kp
