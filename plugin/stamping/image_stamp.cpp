/*
 * Stamps the run's BMP picture on one page. Inside a guarded call it skips pages marked blank,
 * lays the picture out against the page's crop box and rotation, and wraps the element in a
 * sequence tagged stamp.tag in front of or behind the content before committing. The PictureRun
 * passed from page to page carries the loaded picture and the stored streams, so later pages reuse
 * them. A host error is reported with the host's own text; a layout failure is reported with a
 * resource text.
 */
#include "stamping/image_stamp.h"

#include "resources/string_table.h"
#include "stamping/markers.h"

#include <cstdio>

namespace qbsupport {

using namespace qbapi;

namespace {

struct FailureText {
    BmpFailure failure;
    StringId text;
};

// Resource text for each BMP load failure. Each text is formatted with the picture's path and the
// load's detail number.
constexpr FailureText kPictureTexts[] = {
    {BmpFailure::CannotOpen, kStrPictureCannotOpen},
    {BmpFailure::NotBmp, kStrPictureNotBmp},
    {BmpFailure::Damaged, kStrPictureDamaged},
    {BmpFailure::TooLarge, kStrPictureTooLarge},
    {BmpFailure::UnsupportedHeader, kStrPictureHeader},
    {BmpFailure::UnsupportedDepth, kStrPictureDepth},
    {BmpFailure::UnsupportedCompression, kStrPictureCompression},
};

// The text of a failed placement, formatted into the reply.
void WriteFailure(const PlacedImage& placed, const ImageStamp& stamp, const PictureRun& run,
                  ReplyBlock reply) {
    // Nothing is written into a reply with no room. snprintf cuts the text to size and always ends
    // it with a terminator.
    std::size_t size = std::min(reply.size, kHostErrorTextSize);
    if (size == 0)
        return;
    switch (placed.failure) {
    case LayoutFailure::Picture:
        for (const FailureText& t : kPictureTexts)
            if (t.failure == run.load.failure)
                std::snprintf(reply.data, size, LoadResourceText(t.text), stamp.path,
                              static_cast<long long>(run.load.detail));
        break;
    case LayoutFailure::BadLayout:
        std::snprintf(reply.data, size, LoadResourceText(kStrPictureLayout),
                      stamp.placement.layout);
        break;
    case LayoutFailure::Canvas:
        std::snprintf(reply.data, size, LoadResourceText(kStrPictureCanvas), stamp.path,
                      static_cast<long long>(placed.canvasWidth),
                      static_cast<long long>(placed.canvasHeight));
        break;
    // LayoutFailure::Memory, and any value not handled above, gets the out-of-memory text.
    default:
        std::snprintf(reply.data, size, LoadResourceText(kStrPictureMemory), stamp.path);
        break;
    }
}

} // namespace

bool StampImageOnPage(PDPage page, const ImageStamp& stamp, ReplyBlock reply, PictureRun* run) {
    bool placed = false;
    PlacedImage image;
    // image is captured by reference, so a failure recorded by LayoutImage is still readable after
    // the guarded call returns.
    ErrorCode code = guarded([&] {
        PageContent content(page);
        // A marked blank page counts as done: true is returned, and the content is never
        // committed.
        if (!stamp.stampBlankPages &&
            PageHasMarker(content.get(), Host().core->atomFromString(kTagBlankPage))) {
            placed = true;
            return;
        }
        ASFixedRect box{};
        Host().model->pageGetCropBox(page, &box);
        ASInt32 rotation = Host().model->pageGetRotate(page);
        CosDoc doc = Host().model->docGetCosDoc(Host().model->pageGetDoc(page));
        image = LayoutImage(doc, box, rotation, stamp.path, stamp.placement, run);
        // A null element means LayoutImage recorded why in image.failure. placed stays false, and
        // WriteFailure formats that reason after the guarded call.
        if (!image.element.get())
            return;
        PdeRef container =
            AddMarkedStamp(content.get(), stamp.tag, {image.element.get()},
                           stamp.behind ? StampPlace::BeforeFirst : StampPlace::AfterLast);
        content.Commit();
        placed = true;
    });
    // A host error takes precedence: its text is written and any layout failure goes unreported.
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, std::min(reply.size, kHostErrorTextSize));
        return false;
    }
    if (!placed)
        WriteFailure(image, stamp, *run, reply);
    return placed;
}

} // namespace qbsupport
