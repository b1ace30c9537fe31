/*
 * Builds one line of text turned to any angle, centres it on a page's crop box and places it in a
 * tagged sequence. StampTextOnPage reads the page's rotation and crop box, skips marked blank
 * pages and calls BuildRotatedText. BuildRotatedText sets the colours, opacity and render mode,
 * then measures the turned text with MeasureRotatedText. From that measurement it computes the
 * matrix that puts the text's centre on the box's centre. Host errors raised inside guarded become
 * error text in the reply, and PdeRef owners release temporary host objects on every path.
 */
#include "stamping/rotated_text.h"

#include "host/host_handles.h"
#include "stamping/markers.h"
#include "stamping/stamp_matrix.h"
#include "stamping/text_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qbsupport {

using namespace qbapi;

namespace {

// The measuring and the turning have always used different values of pi.
constexpr double kMeasureRadiansPerDegree = 0.01745329252;
constexpr double kTurnRadiansPerDegree = 0.017444444444444446;

// A colour component as the host's 16.16 quotient c / 255.
ASFixed component(uint32_t colour, int shift) {
    // Picks one byte of 0x00BBGGRR (shift 0 is red, 8 green, 16 blue). For example, 0xFF gives 255
    // / 255, which is 1.0 in 16.16.
    ASFixed c = fixedFromInt(static_cast<int32_t>((colour >> shift) & 0xFF));
    return Host().support->fixedDiv(c, fixedFromInt(255));
}

void setColour(PDEColorSpec& target, PDEColorSpace rgb, uint32_t colour) {
    target.space = rgb;
    target.value[0] = component(colour, 0);
    target.value[1] = component(colour, 8);
    target.value[2] = component(colour, 16);
}

// The opacity state; an empty owner when the host cannot make one (drawn opaque then).
PdeRef makeOpacity(PDDoc doc, int32_t transparency) {
    // Outside 0 .. 100 the opacity would leave the range a PDF may hold.
    float alpha = static_cast<float>(100 - std::clamp(transparency, 0, 100)) * 0.01f;
    // Rounds into 16.16. Transparency 30 gives alpha 0.7, and 0.7 × 65536 + 0.5 = 45875.7 is
    // truncated to 45875.
    ASFixed opacity = static_cast<ASFixed>(alpha * 65536.0f + 0.5f);
    PdeRef state;
    // The guarded result is ignored: when creation raises, the owner stays empty.
    guarded([&] {
        state = PdeRef(Host().editWrite->extGStateCreateNew(Host().model->docGetCosDoc(doc)));
        Host().editWrite->extGStateSetOpacityFill(state.get(), opacity);
        Host().editWrite->extGStateSetOpacityStroke(state.get(), opacity);
    });
    return state;
}

ASFixedMatrix scaleRotateTranslate(double size, int angle, ASFixed h, ASFixed v) {
    const double theta = angle * kTurnRadiansPerDegree;
    const ASFixed cosT = StampFixed(std::cos(theta)), sinT = StampFixed(std::sin(theta));
    const ASFixed s = StampFixed(size);
    ASFixedMatrix scale{s, 0, 0, s, 0, 0};
    ASFixedMatrix rotate{cosT, sinT, -sinT, cosT, 0, 0};
    ASFixedMatrix translate{kFixedOne, 0, 0, kFixedOne, h, v};
    ASFixedMatrix turned{}, matrix{};
    // Rotation and translation are combined first, and the scale is then combined in front of that
    // result, both through the host's matrix concatenation.
    Host().support->fixedMatrixConcat(&turned, &rotate, &translate);
    Host().support->fixedMatrixConcat(&matrix, &scale, &turned);
    return matrix;
}

} // namespace

HalfExtent MeasureRotatedText(const char* text, PDEFont font, double size, double angleRadians,
                              const PDEGraphicState& gstate) {
    const ASFixed s = StampFixed(size);
    ASFixedMatrix matrix{s, 0, 0, s, 0, 0};
    // A scratch element at the origin, scaled but not turned, yields the unturned box. Its owner
    // releases it on return.
    PdeRef element(Host().editWrite->textCreate());
    Host().editWrite->textAdd(element.get(), kPDETextRun, 0, text,
                              static_cast<ASInt32>(std::strlen(text)), font, &gstate,
                              sizeof(gstate), nullptr, 0, &matrix, nullptr);
    ASFixedRect box{};
    Host().editRead->textRunGetBBox(element.get(), 0, &box);
    const double w = (static_cast<double>(box.right) - box.left) / 65536.0;
    const double h = (static_cast<double>(box.top) - box.bottom) / 65536.0;
    // Half the box diagonal, turned by the angle, points from the origin to the box's centre. For
    // example, w 30, h 40 and angle 0 give d 50 and a half-extent of (15, 20).
    const double d = std::sqrt(w * w + h * h);
    const double phi = angleRadians + std::atan2(h, w);
    // Both parts truncate toward zero to whole points.
    return {static_cast<int32_t>(d / 2 * std::cos(phi)),
            static_cast<int32_t>(d / 2 * std::sin(phi))};
}

PDEText BuildRotatedText(PDDoc doc, const ASFixedRect& box, PDEFont font, int rotation,
                         const TextStampStyle& style, ReplyBlock reply) {
    // Made outside guarded so that it lives until the return. An empty owner leaves the text
    // opaque.
    PdeRef opacity = makeOpacity(doc, style.transparency);
    PDEText element = nullptr;
    ErrorCode code = guarded([&] {
        PdeRef rgb(
            Host().editWrite->colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
        PDEGraphicState gs{};
        gs.size = sizeof(gs);
        setColour(gs.fill, rgb.get(), style.fillColour);
        setColour(gs.stroke, rgb.get(), style.strokeColour);
        gs.lineWidth = kFixedOne;
        gs.miterLimit = fixedFromInt(10);
        gs.flatness = kFixedOne;
        gs.renderIntent = kNullAtom;
        gs.extGState = opacity.get();
        // The ExtGState flag is set only when an opacity state exists.
        gs.wasSetFlags = kPDELineWidthSet | kPDEMiterLimitSet | kPDEFlatnessSet |
                         (opacity.get() ? kPDEExtGStateSet : 0);
        PDETextState ts{};
        ts.size = sizeof(ts);
        ts.renderMode = style.renderMode;
        ts.wasSetFlags = kPDERenderModeSet;

        // Adding the page's rotation keeps the text at style.angle as the reader sees the page.
        const int angle = style.angle + rotation;
        HalfExtent half =
            MeasureRotatedText(style.text, font, style.size, angle * kMeasureRadiansPerDegree, gs);
        // Whole-point half-extents are scaled into 16.16 here. For example, a box from 0 to 612
        // points wide with half.x 15 gives h = 306 − 15 = 291 points, so the turned centre lands
        // on the box's centre.
        const ASFixed h = box.left - half.x * 65536 + (box.right - box.left) / 2;
        const ASFixed v = box.bottom - half.y * 65536 + (box.top - box.bottom) / 2;
        ASFixedMatrix matrix = scaleRotateTranslate(style.size, angle, h, v);
        element = Host().editWrite->textCreate();
        AddTurnedRun(element, style.text, font, gs, &ts, matrix, 0, 0);
    });
    if (code != kErrNone) {
        // Takes over an element created before the raise so that it is released. The element is
        // still nullptr when the raise came earlier.
        PdeRef made(element);
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
        return nullptr;
    }
    return element;
}

bool StampTextOnPage(PDPage page, PDDoc doc, PDEFont font, const char* tag,
                     const TextStampStyle& style, bool stampBlank, ReplyBlock reply, bool behind) {
    bool done = false;
    ErrorCode code = guarded([&] {
        int rotation = Host().model->pageGetRotate(page);
        // Any rotation other than 90, 180 or 270 is treated as 0.
        if (rotation != 90 && rotation != 180 && rotation != 270)
            rotation = 0;
        ASFixedRect box{};
        Host().model->pageGetCropBox(page, &box);
        PageContent content(page);
        if (!stampBlank &&
            PageHasMarker(content.get(), Host().core->atomFromString(kTagBlankPage))) {
            // A marked blank page counts as done without drawing.
            done = true;
            return;
        }
        PdeRef element(BuildRotatedText(doc, box, font, rotation, style, reply));
        // BuildRotatedText has already written its error into reply. Here done stays false and
        // code stays kErrNone, so the function returns false with that text.
        if (!element.get())
            return;
        PdeRef container = AddMarkedStamp(content.get(), tag, {element.get()},
                                          behind ? StampPlace::BeforeFirst : StampPlace::AfterLast);
        content.Commit();
        done = true;
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
        return false;
    }
    return done;
}

} // namespace qbsupport
