// Owners for the host's content-editing handles, so that every path releases them.
#pragma once

#include "host/host_services.h"

namespace qbsupport {

// One reference to a content-editing object, given back to the host when the owner goes.
class PdeRef {
public:
    PdeRef() = default;
    explicit PdeRef(qbapi::PDEObject obj) : obj_(obj) {}
    PdeRef(PdeRef&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    PdeRef& operator=(PdeRef&& other) noexcept;
    ~PdeRef() { reset(); }
    PdeRef(const PdeRef&) = delete;
    PdeRef& operator=(const PdeRef&) = delete;

    qbapi::PDEObject get() const { return obj_; }
    void reset();

private:
    qbapi::PDEObject obj_ = nullptr;
};

// A page's editable content, acquired for this plug-in and released when the owner goes.
class PageContent {
public:
    // Raises the host's error.
    explicit PageContent(qbapi::PDPage page);
    ~PageContent();
    PageContent(const PageContent&) = delete;
    PageContent& operator=(const PageContent&) = delete;

    qbapi::PDEContent get() const { return content_; }
    // Writes the content back into the page's content stream.
    void Commit();
    // Releases and acquires afresh, as after every removal.
    void Reacquire();

private:
    qbapi::PDPage page_;
    qbapi::PDEContent content_ = nullptr;
};

// An acquired page, released when the owner goes.
class PageRef {
public:
    // Raises the host's error (a page outside the document among them).
    PageRef(qbapi::PDDoc doc, qbapi::ASInt32 index);
    // Takes over a page the caller has already acquired (a page just created, say).
    explicit PageRef(qbapi::PDPage acquired) : page_(acquired) {}
    ~PageRef();
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
    qbapi::PDPage get() const { return page_; }

private:
    qbapi::PDPage page_ = nullptr;
};

} // namespace qbsupport
