// The composite stamping job's block read into the settings of its steps.
#pragma once

#include "channel/arguments.h"
#include "stamping/header_footer.h"
#include "stamping/image_stamp.h"
#include "stamping/masks.h"
#include "stamping/page_numbers.h"
#include "stamping/rotated_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qbsupport {

// The pages a step draws on: first .. last (0-based, last -1 the end), then the selection
// code tested on the page's number.
struct PageSpan {
    int64_t first = 0, last = -1, selection = 0;
    bool Picks(int64_t index) const;
};

struct CompositeJob {
    const char* path = "";
    bool includeBlankPages = false;
    std::vector<std::string> removeTags; // earlier stamps taken off every page first

    struct {
        bool on = false;
        PageSpan pages;
        bool replace = false;
        std::vector<MaskRecord> masks;
    } masks;

    struct {
        bool on = false;
        PageSpan pages;
        int64_t firstNumber = 1;
        PageNumberStyle odd, even; // fonts found at set-up from the names below
        std::string oddFont, evenFont;
        bool stampBlank = false;
    } numbers;

    struct {
        bool on = false;
        PageSpan pages;
        int32_t offset = 0;
        HeaderFooterSettings header, footer; // presence set; every present text a format
        bool includeBlank = false;
    } headers;

    struct {
        bool on = false;
        PageSpan pages;
        TextStampStyle style;
        const char* tag = "";
        bool stampBlank = false, behind = false;
    } text;

    struct {
        bool on = false;
        PageSpan pages;
        ImageStamp stamp{};
    } image;

    bool textFirst = true; // the order of the two stamp steps on each page
};

// The job the block holds. When the block cannot be one (the mask count disagrees with the
// fields present, or a mask code has no tag) returns false with the text for the caller in
// `error`.
bool ReadCompositeJob(const ArgumentFields& f, CompositeJob& job, const char** error);

} // namespace qbsupport
