/*
 * Edits pages through the host. AddBlankPage creates a page, stamps the blank-page marker into its
 * content, commits it and tells the host the contents changed. ApplyRotationCodes rewrites the
 * rotation of the first codes.size() pages.
 */
#include "assembly/page_edits.h"

#include "assembly/page_fields.h"
#include "stamping/markers.h"

namespace qbsupport {

using namespace qbapi;

AcquiredPage AddBlankPage(PDDoc doc, ASInt32 after, const ASFixedRect& box) {
    AcquiredPage page(Host().model->docCreatePage(doc, after, box));
    {
        // This block closes the content object after Commit and before the host is told the
        // contents changed.
        PageContent content(page.get());
        AddMarkedStamp(content.get(), kTagBlankPage, {}, StampPlace::AfterLast);
        content.Commit();
    }
    Host().model->pageNotifyContentsDidChange(page.get());
    return page;
}

void ApplyRotationCodes(PDDoc doc, const std::vector<int64_t>& codes) {
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // Page k is taken by its index and released at the end of each iteration.
        AcquiredPage page(doc, static_cast<ASInt32>(k));
        RotationChange change = RotationFromCode(codes[k], Host().model->pageGetRotate(page.get()));
        if (change.write)
            Host().model->pageSetRotate(page.get(), change.degrees);
    }
}

} // namespace qbsupport
