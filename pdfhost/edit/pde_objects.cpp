/*
 * Implements the handle reference counts of PDE objects and the element index of content lists. A
 * handle's first reference stores a shared_ptr to the object in its own keep field, so the object
 * stays alive while plug-ins hold handles even if nothing else owns it; the last release drops it.
 * A ContentList's items are either elements or raw state-operator runs. Element indices count only
 * the items that hold an element, and they map to item positions through an index that is rebuilt
 * lazily and invalidated by each insert or remove.
 */
#include "edit/pde_objects.h"

namespace qbhost::edit {

using namespace qbapi;

// Only the step from 0 to 1 sets keep; later references only add to the count.
PDEObject GiveHandle(const ObjectPtr& obj) {
    if (obj->handleRefs++ == 0)
        obj->keep = obj;
    return obj.get();
}

// shared_from_this returns the owning pointer, so the object must already live in a shared_ptr.
void AddHandleRef(PDEObject obj) {
    if (obj == nullptr)
        Raise(err::kBadParameter);
    if (obj->handleRefs++ == 0)
        obj->keep = obj->shared_from_this();
}

// Null handles and handles with no references left are ignored, so an extra release does nothing.
void ReleaseHandle(PDEObject obj) {
    if (obj == nullptr || obj->handleRefs <= 0)
        return;
    if (--obj->handleRefs == 0) {
        // The object may go with this reset: move it out first.
        ObjectPtr last = std::move(obj->keep);
    }
}

const StateTrace& Element::trace() const {
    static const StateTrace none;
    return none;
}

ASInt32 ContentList::elementCount() const {
    reindex();
    return static_cast<ASInt32>(index_.size());
}

// Example: items [state, A, state, B] give the index [1, 3], so element 1 is item 3.
size_t ContentList::itemOfElement(ASInt32 index) const {
    reindex();
    if (index < 0 || static_cast<size_t>(index) >= index_.size())
        Raise(err::kCosBadIndex);
    return index_[static_cast<size_t>(index)];
}

const ElementPtr& ContentList::element(ASInt32 index) const {
    return items[itemOfElement(index)].element;
}

// kPDEBeforeFirst inserts ahead of any leading state run and kPDEAfterLast appends after the last
// item. Any other index inserts right after that element's item, before any state run that follows
// it.
void ContentList::insertAfter(ASInt32 afterIndex, ElementPtr element) {
    if (!element)
        Raise(err::kBadParameter);
    size_t at;
    if (afterIndex == kPDEBeforeFirst)
        at = 0;
    else if (afterIndex == kPDEAfterLast)
        at = items.size();
    else
        at = itemOfElement(afterIndex) + 1;
    Item item;
    item.element = std::move(element);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    // Inserting shifts item positions, so the index must be rebuilt before the next lookup.
    changed();
}

void ContentList::remove(ASInt32 index) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(itemOfElement(index)));
    changed();
}

void ContentList::reindex() const {
    if (indexValid_)
        return;
    index_.clear();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].element)
            index_.push_back(i);
    indexValid_ = true;
}

// A source element writes its stored bytes back unchanged, one element per line, and does not use
// the namer.
void SourceElement::write(std::string& out, ResourceNamer&) const {
    out += raw_;
    out += '\n';
}

} // namespace qbhost::edit
