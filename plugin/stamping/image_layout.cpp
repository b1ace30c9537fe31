/*
 * Places a BMP picture on a page box in one of eleven layouts and returns an image element for it.
 * LoadPicture reads and converts the picture once per path into the PictureRun. Place turns the
 * picture for the page's rotation, then tiles it (1), stretches it (2) or sets it at natural size
 * at a point of the box (3 to 11), and builds an image stream. LayoutImage reuses that stream for
 * any later page with the same box and rotation.
 */
#include "stamping/image_layout.h"

#include "host/pump_message.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr double kInchesPerPoint = 0.0003527777778; // metres per point, really
constexpr double kMetresPerInch = 0.0254;

// Layouts 4 .. 11 on pages rotated 90, 180, 270.
constexpr int32_t kTurnedLayouts[8][3] = {
    {6, 7, 5}, {4, 6, 7}, {7, 5, 4}, {5, 4, 6}, {11, 10, 9}, {8, 11, 10}, {9, 8, 11}, {10, 9, 8},
};

bool TurnForPage(RasterImage& image, int32_t rotation) {
    switch (rotation) {
    case 90:
        return image.RotateCounterClockwise();
    case 180:
        return image.Rotate180();
    case 270:
        return image.RotateClockwise();
    default:
        return true;
    }
}

// Modes 2 to 5 take a corner pixel of the picture as loaded, before any turning. Mode 6 uses the
// given key; any other mode gives -1.
int32_t KeyColour(const RasterImage& p, const ImagePlacement& placement) {
    int32_t w = p.width() - 1, h = p.height() - 1;
    switch (placement.keyMode) {
    case 2:
        return p.GetPixel(0, 0);
    case 3:
        return p.GetPixel(w, 0);
    case 4:
        return p.GetPixel(0, h);
    case 5:
        return p.GetPixel(w, h);
    case 6:
        return placement.key;
    default:
        return -1;
    }
}

// The page box in pixels at `pelsPerMetre`.
int64_t PagePixels(int32_t pelsPerMetre, ASFixed length) {
    // At 2835 pixels per metre, about 72 dpi, a 612-point side gives 2835 × 612 × 0.000352778 ≈
    // 612.08, truncated to 612.
    return static_cast<int64_t>(pelsPerMetre * (length / 65536.0) * kInchesPerPoint);
}

bool LoadPicture(const char* path, PictureRun* run) {
    // A failed load is cached like a good one, so the same path is not read again while it stays
    // current.
    if (!run->loaded || run->path != path) {
        run->path = path;
        run->loaded = true;
        run->load = LoadBmp(path, &run->picture);
        RasterImage& p = run->picture;
        // Other bit depths are converted to 24 bits; a failed conversion is reported as too large,
        // with 0 as its number.
        if (run->load.ok() && p.bitCount() != 24 && !p.ConvertTo24Bit()) {
            p.Clear();
            run->load = BmpLoad{BmpFailure::TooLarge, 0};
        }
        // A picture without a resolution is taken as 72 dpi, so it has a size in points.
        if (run->load.ok() && (p.xPelsPerMeter() == 0 || p.yPelsPerMeter() == 0))
            p.SetResolutionDpi(72, 72);
    }
    return run->load.ok();
}

// The picture tiled over a canvas of the page's size at its resolution, turned with the page.
PlacedImage Tiled(const RasterImage& picture, int32_t rotation, ASFixed pw, ASFixed ph,
                  RasterImage* canvas) {
    PlacedImage failed;
    int64_t cw = PagePixels(picture.xPelsPerMeter(), pw);
    int64_t ch = PagePixels(picture.yPelsPerMeter(), ph);
    // The canvas is built as the reader sees the page and turned at the end, so quarter turns swap
    // its sides.
    if (rotation == 90 || rotation == 270)
        std::swap(cw, ch);
    failed.canvasWidth = cw;
    failed.canvasHeight = ch;
    failed.failure = LayoutFailure::Canvas;
    if (cw <= 0 || ch <= 0 || cw > kMaxRasterSide || ch > kMaxRasterSide ||
        !canvas->Create(static_cast<int32_t>(cw), static_cast<int32_t>(ch), picture.bitCount()))
        return failed;
    canvas->SetResolutionDpi(static_cast<int32_t>(picture.xPelsPerMeter() * kMetresPerInch),
                             static_cast<int32_t>(picture.yPelsPerMeter() * kMetresPerInch));
    // Columns and rows past the canvas would only be dropped, so the tiles stop at its edge.
    int32_t w = std::min(canvas->width(), picture.width());
    int32_t h = std::min(canvas->height(), picture.height());
    // Tiles step by the smaller of the picture and canvas sides, and the last one is clipped. For
    // example, a 250-pixel picture on a 600-pixel canvas is drawn at 0, 250 and 500, the last 100
    // wide.
    for (int32_t y = 0; y < canvas->height(); y += h) {
        for (int32_t x = 0; x < canvas->width(); x += w)
            if (!canvas->Blit(x, y, picture, 0, 0, std::min(w, canvas->width() - x),
                              std::min(h, canvas->height() - y))) {
                failed.failure = LayoutFailure::Memory;
                return failed;
            }
        PumpOneMessage();
    }
    if (!TurnForPage(*canvas, rotation)) {
        failed.failure = LayoutFailure::Memory;
        return failed;
    }
    return PlacedImage{};
}

PlacedImage Stretched(RasterImage& picture, ASFixed pw, ASFixed ph) {
    PlacedImage failed;
    // At 72 dpi the page's size in pixels comes out close to its size in points, and the picture
    // is resized to exactly that.
    picture.SetResolutionDpi(72, 72);
    int64_t w = PagePixels(picture.xPelsPerMeter(), pw);
    int64_t h = PagePixels(picture.yPelsPerMeter(), ph);
    failed.canvasWidth = w;
    failed.canvasHeight = h;
    failed.failure = LayoutFailure::Canvas;
    if (w <= 0 || h <= 0 || w > kMaxRasterSide || h > kMaxRasterSide ||
        !picture.Resize(static_cast<int32_t>(w), static_cast<int32_t>(h)))
        return failed;
    return PlacedImage{};
}

// The lower-left corner of layouts 3 .. 11 in the unrotated box.
ASFixedPoint Corner(int32_t layout, const ASFixedRect& box, ASFixed iw, ASFixed ih) {
    ASFixed pw = box.right - box.left, ph = box.top - box.bottom;
    // middleY is measured down from the top. With a 612 × 792 box at the origin and a 100 × 50
    // picture, layout 3 puts the corner at (256, 371).
    ASFixed centreX = box.left + (pw - iw) / 2, middleY = box.top - (ph + ih) / 2;
    switch (layout) {
    case 3:
        return {centreX, middleY};
    case 4:
        return {box.left, box.top - ih};
    case 5:
        return {box.right - iw, box.top - ih};
    case 6:
        return {box.left, box.bottom};
    case 7:
        return {box.right - iw, box.bottom};
    case 8:
        return {box.left, middleY};
    case 9:
        return {centreX, box.top - ih};
    case 10:
        return {box.right - iw, middleY};
    default:
        return {centreX, box.bottom};
    }
}

ASFixed FixedPoints(double points) {
    // Rounds a positive size to the nearest 16.16 fixed value, with halves going up.
    return static_cast<ASFixed>(points * 65536 + 0.5);
}

// Constant opacity through an extended graphics state; placed opaque when the host has none.
void ApplyOpacity(CosDoc doc, PDEElement element, double opacity) {
    const PDFEditWriteTable& write = *Host().editWrite;
    PdeRef ext;
    ErrorCode code = guarded([&] {
        ext = PdeRef(write.extGStateCreateNew(doc));
        auto alpha = static_cast<ASFixed>(opacity * 65536 + 0.5);
        write.extGStateSetOpacityFill(ext.get(), alpha);
        write.extGStateSetOpacityStroke(ext.get(), alpha);
    });
    // When the extended state cannot be made, the element still gets this graphics state, but
    // without the extended state flag, so it is drawn opaque.
    if (code != kErrNone)
        ext.reset();
    PdeRef rgb(write.colorSpaceCreateFromName(Host().core->atomFromString("DeviceRGB")));
    PDEGraphicState gs{};
    gs.size = sizeof gs;
    gs.fill.space = gs.stroke.space = rgb.get();
    gs.lineWidth = kFixedOne;
    gs.miterLimit = fixedFromInt(10);
    gs.flatness = kFixedOne;
    gs.renderIntent = kNullAtom;
    gs.extGState = ext.get();
    gs.wasSetFlags = kPDELineWidthSet | kPDEMiterLimitSet | kPDEFlatnessSet |
                     (ext.get() != nullptr ? kPDEExtGStateSet : 0);
    write.elementSetGState(element, &gs);
}

} // namespace

int32_t UnrotatedLayout(int32_t layout, int32_t rotation) {
    // Only layouts 4 to 11 on pages turned by 90, 180 or 270 change. For example, layout 4 at 90
    // reads row 0, column 0 and becomes 6.
    int column = rotation == 90 ? 0 : rotation == 180 ? 1 : rotation == 270 ? 2 : -1;
    if (column < 0 || layout < 4 || layout > 11)
        return layout;
    return kTurnedLayouts[layout - 4][column];
}

namespace {

// The stream and matrix of the picture on this box and rotation; failure set when none.
PlacedImage Place(CosDoc doc, const ASFixedRect& box, int32_t rotation,
                  const ImagePlacement& placement, PictureRun* run, PlacedStream* placed) {
    PlacedImage result;
    const RasterImage& loaded = run->picture;
    int32_t key = KeyColour(loaded, placement);
    // Tiling is left out because Tiled turns its whole canvas instead of the picture.
    bool turned = (rotation == 90 || rotation == 180 || rotation == 270) && placement.layout != 1;
    int32_t layout = turned ? UnrotatedLayout(placement.layout, rotation) : placement.layout;
    // Tiling only reads the picture; turning and stretching change a copy of it.
    RasterImage copy;
    // Layout 2 on a turned page stretches the copy that has already been turned.
    if ((turned || layout == 2) && !copy.CopyFrom(loaded)) {
        result.failure = LayoutFailure::Memory;
        return result;
    }
    if (turned && !TurnForPage(copy, rotation)) {
        result.failure = LayoutFailure::Memory;
        return result;
    }
    const RasterImage& picture = turned || layout == 2 ? copy : loaded;
    ASFixed pw = box.right - box.left, ph = box.top - box.bottom;
    RasterImage canvas;
    const RasterImage* drawn = &picture;
    ASFixedPoint at{box.left, box.bottom};
    if (layout == 1 || layout == 2) {
        PlacedImage made =
            layout == 1 ? Tiled(picture, rotation, pw, ph, &canvas) : Stretched(copy, pw, ph);
        if (made.failure != LayoutFailure::None)
            return made;
        drawn = layout == 1 ? &canvas : &copy;
    } else {
        // Layouts 3 to 11 keep the picture's natural size in points, using the turned sides, and
        // only choose its lower-left corner.
        at = Corner(layout, box, FixedPoints(picture.WidthInPoints()),
                    FixedPoints(picture.HeightInPoints()));
    }
    placed->stream = BuildImageXObject(*drawn, doc, key, &run->streams);
    placed->matrix = ImageMatrix(*drawn, at.h, at.v);
    if (placed->stream == nullptr)
        result.failure = LayoutFailure::Memory;
    return result;
}

bool SameBox(const ASFixedRect& a, const ASFixedRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

PlacedImage LayoutImage(CosDoc doc, const ASFixedRect& box, int32_t rotation, const char* path,
                        const ImagePlacement& placement, PictureRun* run) {
    PlacedImage result;
    // The layout is checked before the picture is read, so a bad layout never opens the file.
    if (placement.layout < 1 || placement.layout > 11) {
        result.failure = LayoutFailure::BadLayout;
        return result;
    }
    if (!LoadPicture(path, run)) {
        result.failure = LayoutFailure::Picture;
        return result;
    }
    // The box is compared field by field, together with the rotation; a match reuses the stream
    // and matrix built for an earlier page.
    auto same = std::find_if(run->placed.begin(), run->placed.end(), [&](const PlacedStream& p) {
        return p.rotation == rotation && SameBox(p.box, box);
    });
    PlacedStream placed{box, rotation, nullptr, {}};
    if (same != run->placed.end()) {
        placed = *same;
    } else {
        result = Place(doc, box, rotation, placement, run, &placed);
        // A failed placement is not cached, so the next page with the same box tries again.
        if (result.failure != LayoutFailure::None)
            return result;
        run->placed.push_back(placed);
    }
    // Each call makes a new image element, even from a cached stream.
    result.element = PdeRef(Host().editWrite->imageCreateFromCosObj(placed.stream, &placed.matrix));
    // A negative opacity means fully opaque; only values below 1 change the graphics state.
    double opacity = placement.opacity < 0 ? 1.0 : placement.opacity;
    if (opacity < 1.0)
        ApplyOpacity(doc, result.element.get(), opacity);
    return result;
}

} // namespace qbsupport
