/*
 * Move-only owners for host page, page-content, content-object and stream handles, each handing
 * its handle back to the host when it goes. Release clears the stored handle before calling the
 * host inside guarded. A host error while releasing is therefore dropped, and a later release, or
 * the destructor of a moved-from owner, finds null and does nothing. Move assignment releases the
 * current handle before taking the other's.
 */
#include "host/host_handles.h"

namespace qbsupport {

using namespace qbapi;

PdeRef& PdeRef::operator=(PdeRef&& other) noexcept {
    if (this != &other) {
        reset();
        obj_ = other.obj_;
        other.obj_ = nullptr;
    }
    return *this;
}

void PdeRef::reset() {
    if (obj_ != nullptr) {
        PDEObject obj = obj_;
        obj_ = nullptr;
        guarded([&] { Host().editWrite->release(obj); });
    }
}

PageContent::PageContent(PDPage page) : page_(page) {
    content_ = Host().pageContent->acquirePageContent(page, Process().extension);
}

PageContent::~PageContent() {
    if (content_ != nullptr)
        guarded([&] { Host().pageContent->releasePageContent(page_, Process().extension); });
}

void PageContent::Commit() {
    Host().pageContent->setPageContent(page_, Process().extension);
}

void PageContent::Reacquire() {
    // Cleared first so that if releasing or acquiring raises, the destructor does not release the
    // content a second time.
    content_ = nullptr;
    Host().pageContent->releasePageContent(page_, Process().extension);
    content_ = Host().pageContent->acquirePageContent(page_, Process().extension);
}

AcquiredPage::AcquiredPage(PDDoc doc, ASInt32 index)
    : page_(Host().model->docAcquirePage(doc, index)) {}

AcquiredPage& AcquiredPage::operator=(AcquiredPage&& other) noexcept {
    if (this != &other) {
        Release();
        page_ = other.page_;
        other.page_ = nullptr;
    }
    return *this;
}

void AcquiredPage::Release() {
    if (!page_)
        return;
    PDPage page = page_;
    page_ = nullptr;
    ErrorCode ignored = guarded([&] { Host().model->pageRelease(page); });
    (void)ignored;
}

} // namespace qbsupport
