// Bookmarks and article threads that come along with inserted pages. qpdf's foreign-object
// copy maps each source page to the copy made when the page was inserted, so destinations and
// beads point at the new pages.
#include "model/pages.h"

#include <set>

namespace qbhost {

void AppendOutlines(DocState& target, DocState& source) {
    QPDFObjectHandle sourceOutlines = source.qpdf->getRoot().getKey("/Outlines");
    if (!sourceOutlines.isDictionary() || !sourceOutlines.getKey("/First").isDictionary())
        return;
    QPDFObjectHandle root = target.qpdf->getRoot();
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    if (!outlines.isDictionary()) {
        outlines = target.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
        outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        root.replaceKey("/Outlines", outlines);
    }
    QPDFObjectHandle last = outlines.getKey("/Last");
    long long added = 0;
    // Walk the source's top level; a loop in its /Next chain ends the walk.
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = sourceOutlines.getKey("/First");
         item.isDictionary() && seen.insert(item.getObjGen()).second; item = item.getKey("/Next")) {
        QPDFObjectHandle copy = target.qpdf->copyForeignObject(item);
        copy.replaceKey("/Parent", outlines);
        copy.removeKey("/Next");
        if (last.isDictionary()) {
            last.replaceKey("/Next", copy);
            copy.replaceKey("/Prev", last);
        } else {
            copy.removeKey("/Prev");
            outlines.replaceKey("/First", copy);
        }
        last = copy;
        ++added;
    }
    outlines.replaceKey("/Last", last);
    long long count =
        outlines.getKey("/Count").isInteger() ? outlines.getKey("/Count").getIntValue() : 0;
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count + added));
}

void AppendThreads(DocState& target, DocState& source) {
    QPDFObjectHandle threads = source.qpdf->getRoot().getKey("/Threads");
    if (!threads.isArray() || threads.getArrayNItems() == 0)
        return;
    QPDFObjectHandle root = target.qpdf->getRoot();
    QPDFObjectHandle targetThreads = root.getKey("/Threads");
    if (!targetThreads.isArray()) {
        targetThreads = target.qpdf->makeIndirectObject(QPDFObjectHandle::newArray());
        root.replaceKey("/Threads", targetThreads);
    }
    for (QPDFObjectHandle thread : threads.aitems())
        if (thread.isIndirect())
            targetThreads.appendItem(target.qpdf->copyForeignObject(thread));
}

} // namespace qbhost
