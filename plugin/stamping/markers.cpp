/*
 * Finds, adds and removes the plug-in's tagged marked-content containers among the top-level
 * elements of a page's content; sequences nested deeper are never searched. Adding builds a fresh
 * content list for the elements, wraps it in a tagged container and inserts it first or last.
 * Removal commits after each deletion and reads the content again before the next search.
 */
#include "stamping/markers.h"

#include <algorithm>

namespace qbsupport {

using namespace qbapi;

namespace {

// The tag of the element, or kNullAtom when it is not a container.
ASAtom ContainerTag(PDEElement element) {
    // Only containers carry a marked-content tag; every other element type yields kNullAtom and
    // never matches.
    if (Host().editRead->objectGetType(element) != PDEType::Container)
        return kNullAtom;
    return Host().editRead->containerGetMCTag(element);
}

// Index of the first top-level container whose tag is in tags; -1 when there is none.
ASInt32 FindMarker(PDEContent content, const std::vector<ASAtom>& tags) {
    ASInt32 count = Host().editRead->contentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i) {
        ASAtom tag = ContainerTag(Host().editRead->contentGetElem(content, i));
        if (tag != kNullAtom && std::find(tags.begin(), tags.end(), tag) != tags.end())
            return i;
    }
    return -1;
}

} // namespace

bool PageHasMarker(PDEContent content, ASAtom tag) {
    // A null atom is never treated as a marker, and no scan is made.
    return tag != kNullAtom && FindMarker(content, {tag}) >= 0;
}

bool PageHasMarker(PDPage page, const char* tag) {
    PageContent content(page);
    return PageHasMarker(content.get(), Host().core->atomFromString(tag));
}

void RemoveMarkers(PDPage page, const std::vector<ASAtom>& tags) {
    if (tags.empty())
        return;
    PageContent content(page);
    // Each pass rescans from the start, because a removal shifts the indexes and the content is
    // committed and reacquired before the next search. The loop ends on empty content or when no
    // tagged container remains.
    while (Host().editRead->contentGetNumElems(content.get()) > 0) {
        ASInt32 hit = FindMarker(content.get(), tags);
        if (hit < 0)
            break;
        Host().editWrite->contentRemoveElem(content.get(), hit);
        content.Commit();
        content.Reacquire();
    }
}

PdeRef AddMarkedStamp(PDEContent content, const char* tag, const std::vector<PDEElement>& elements,
                      StampPlace position) {
    const PDFEditWriteTable& write = *Host().editWrite;
    PdeRef list(write.contentCreate());
    for (PDEElement element : elements)
        write.contentAddElem(list.get(), kPDEAfterLast, element);
    // The new container gets no property dictionary (nullptr).
    PdeRef container(write.containerCreate(Host().core->atomFromString(tag), nullptr, false));
    write.containerSetContent(container.get(), list.get());
    write.contentAddElem(content,
                         position == StampPlace::BeforeFirst ? kPDEBeforeFirst : kPDEAfterLast,
                         container.get());
    return container;
}

} // namespace qbsupport
