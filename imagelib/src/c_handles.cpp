/*
 * Creates and releases the read-only private mappings that FileMapping owns; Map gives an empty
 * mapping for a negative descriptor, zero size or mmap failure.
 */
#include "c_handles.h"

#include <sys/mman.h>

namespace plexi {

FileMapping FileMapping::Map(int fd, size_t size, bool populate) {
    if (fd < 0 || size == 0)
        return FileMapping();
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (data == MAP_FAILED)
        return FileMapping();
    return FileMapping(static_cast<const uint8_t*>(data), size);
}

FileMapping::~FileMapping() {
    if (data_)
        munmap(const_cast<uint8_t*>(data_), size_);
}

} // namespace plexi
