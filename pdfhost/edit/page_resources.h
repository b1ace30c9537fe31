// Resource names of one page for the elements written into it.
#pragma once

#include "edit/pde_objects.h"

namespace qbhost::edit {

// Reuses the name an object already has in the page's resources (so repeated commits do not
// grow them); otherwise adds it under a fresh name, after copying inherited or shared resource
// dictionaries down into the page.
class PageResources : public ResourceNamer {
public:
    explicit PageResources(QPDFObjectHandle page) : page_(std::move(page)) {}
    std::string nameFor(const char* category, QPDFObjectHandle obj) override;

private:
    QPDFObjectHandle page_;
};

} // namespace qbhost::edit
