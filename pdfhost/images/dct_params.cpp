/*
 * Turns an optional DCT parameter dictionary into DctSettings for an image of known size. Colors,
 * Columns and Rows may be absent, but if present they must equal the image's own values. QFactor
 * becomes a percentage table scale, and HSamples/VSamples override the default sampling factors
 * per component. An unsupported component count raises kNotImplemented, and every other rejection
 * raises kBadParameter.
 */
#include "images/dct_params.h"

#include "core/error_text.h"

#include <cmath>

namespace qbhost::images {
namespace {

using qbapi::err::kBadParameter;

// An absent key passes; a present key must be an integer equal to expected.
void expectInteger(QPDFObjectHandle params, const char* key, long long expected) {
    QPDFObjectHandle v = params.getKey(key);
    if (!v.isNull() && (!v.isInteger() || v.getIntValue() != expected))
        Raise(kBadParameter);
}

// Sampling factors for the first components from an array such as [2 1 1 2].
void readSamples(QPDFObjectHandle params, const char* key, int components, int* out) {
    QPDFObjectHandle v = params.getKey(key);
    if (v.isNull())
        return;
    // Entries beyond components are ignored, and too few entries raise.
    if (!v.isArray() || v.getArrayNItems() < components)
        Raise(kBadParameter);
    for (int i = 0; i < components; ++i) {
        QPDFObjectHandle f = v.getArrayItem(i);
        if (!f.isInteger() || f.getIntValue() < 1 || f.getIntValue() > 4)
            Raise(kBadParameter);
        out[i] = static_cast<int>(f.getIntValue());
    }
}

} // namespace

DctSettings DctSettingsFrom(QPDFObjectHandle params, std::uint32_t width, std::uint32_t height,
                            int components) {
    if (components != 1 && components != 3)
        Raise(qbapi::err::kNotImplemented);
    DctSettings s;
    s.width = width;
    s.height = height;
    s.components = components;
    if (params.isNull())
        return s;
    if (!params.isDictionary())
        Raise(kBadParameter);
    expectInteger(params, "/Colors", components);
    expectInteger(params, "/Columns", width);
    expectInteger(params, "/Rows", height);
    // QFactor scales the standard quantisation tables, as libjpeg's linear quality does.
    QPDFObjectHandle q = params.getKey("/QFactor");
    if (!q.isNull()) {
        if (!q.isNumber())
            Raise(kBadParameter);
        // Example: QFactor 0.5 gives 50, while 0.004 rounds to 0 and is rejected. The negated
        // range test also rejects NaN.
        double scale = std::round(q.getNumericValue() * 100.0);
        if (!(scale >= 1.0 && scale <= 5000.0))
            Raise(kBadParameter);
        s.tableScale = static_cast<int>(scale);
    }
    readSamples(params, "/HSamples", components, s.hSamples);
    readSamples(params, "/VSamples", components, s.vSamples);
    return s;
}

} // namespace qbhost::images
