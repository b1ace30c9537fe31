// Owners for the host's page and content-editing handles, so that every path releases them.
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

// A page acquired by index (or taken over once acquired), released when the owner goes; errors
// while releasing are dropped.
class AcquiredPage {
public:
    AcquiredPage() = default;
    // Raises the host's error (a page outside the document among them).
    AcquiredPage(qbapi::PDDoc doc, qbapi::ASInt32 index);
    // Takes over a page the caller has already acquired (a page just created, say).
    explicit AcquiredPage(qbapi::PDPage acquired) : page_(acquired) {}
    ~AcquiredPage() { Release(); }
    AcquiredPage(AcquiredPage&& other) noexcept : page_(other.page_) { other.page_ = nullptr; }
    AcquiredPage& operator=(AcquiredPage&& other) noexcept;
    AcquiredPage(const AcquiredPage&) = delete;
    AcquiredPage& operator=(const AcquiredPage&) = delete;
    qbapi::PDPage get() const { return page_; }
    void Release();

private:
    qbapi::PDPage page_ = nullptr;
};

// A read stream of the host, closed when the owner goes; errors while closing are dropped.
class StreamHold {
public:
    explicit StreamHold(qbapi::ASStm stream) : stream_(stream) {}
    ~StreamHold() {
        (void)qbapi::guarded([&] { Host().support->streamClose(stream_); });
    }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;
    qbapi::ASStm get() const { return stream_; }

private:
    qbapi::ASStm stream_;
};

} // namespace qbsupport
