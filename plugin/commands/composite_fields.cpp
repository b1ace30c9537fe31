/*
 * Reads the flat argument fields of the composite stamping job into a CompositeJob.
 * ReadCompositeJob fills the path, the blank-page flag and the removal tags, then the page-number,
 * header and stamp settings, and reads the masks last. Only the mask step can fail: it does when
 * the mask count disagrees with the number of fields present, or when ReadMasks refuses a record.
 * Fixed settings sit at the positions in Field, and mask records follow from field 90, five fields
 * each. PageSpan::Picks joins a 0-based index range with a selection code.
 */
#include "commands/composite_fields.h"

#include "commands/stamp_arguments.h"
#include "commands/stamp_fields.h"
#include "resources/string_table.h"
#include "stamping/markers.h"
#include "stamping/text_stamp.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace qbsupport {

namespace {

// Where each setting starts, counted from 0.
enum Field : std::size_t {
    // Gaps give the width of a setting: kOddStyle runs over fields 6 to 12, and kHeaderBand over
    // 28 to 36, because the next setting starts at 13 and 37.
    kPath = 0,
    kIncludeBlank = 1,
    kNumbers = 2,
    kFirstNumber = 3,
    kNumbersFirst = 4,
    kNumbersLast = 5,
    kOddStyle = 6,
    kEvenStyle = 13,
    kNumberBlank = 20,
    kNumbersSelection = 21,
    kHeaders = 22,
    kHeadersFirst = 23,
    kHeadersLast = 24,
    kHeaderOffset = 25,
    kHeadersSelection = 26,
    kHeaderBand = 28,
    kFooterBand = 37,
    kHeadersBlank = 46,
    kText = 47,
    kTextStyle = 48,
    kTextTag = 56,
    kTextBlank = 57,
    kTextPages = 58,
    kImage = 61,
    kImageStamp = 62,
    kImageBlank = 68,
    kImagePages = 69,
    kRemovals = 72,
    kTextBehind = 81,
    kImageBehind = 82,
    kThirdLayer = 83,
    kMasks = 84,
    kMaskPages = 85,
    kReplaceMasks = 88,
    kMaskCount = 89,
    kFirstMask = 90,
};

// With N masks the block holds exactly 90 + 5N fields, so two masks need 100 fields.
constexpr std::size_t kMaskFields = 5;

// Only the exact text "1" counts, so "01" or " 1" read as off; other switches here use number() !=
// 0 instead.
bool isOne(const ArgumentFields& f, std::size_t index) {
    return std::string_view(f.text(index)) == "1";
}

PageSpan spanAt(const ArgumentFields& f, std::size_t first, std::size_t last,
                std::size_t selection) {
    return PageSpan{f.number(first), f.number(last), f.number(selection)};
}

// Fields 73 .. 81 in order; the last two remove the job's own text and picture stamps.
std::vector<std::string> removalTags(const ArgumentFields& f) {
    // Flag field kRemovals + k selects fixed[k]; field 67 (kImageStamp + 5) lies inside the
    // picture stamp's fields.
    const std::string fixed[] = {
        kTagPageNumber,
        TextStampTag(kBandHeader, kPositionLeft),
        TextStampTag(kBandHeader, kPositionCentre),
        TextStampTag(kBandHeader, kPositionRight),
        TextStampTag(kBandFooter, kPositionLeft),
        TextStampTag(kBandFooter, kPositionCentre),
        TextStampTag(kBandFooter, kPositionRight),
        f.text(kTextTag),
        f.text(kImageStamp + 5),
    };
    // When no flag is set the list stays empty and no earlier stamp is taken off.
    std::vector<std::string> tags;
    for (std::size_t k = 0; k < std::size(fixed); ++k)
        if (f.number(kRemovals + k) != 0)
            tags.push_back(fixed[k]);
    return tags;
}

bool readMasks(const ArgumentFields& f, CompositeJob& job, const char** error) {
    // The count is tested for a negative value before it is cast. For example, a count of 3 passes
    // only with exactly 105 fields.
    const int64_t count = f.number(kMaskCount);
    // The count is the caller's word; the fields are what it really sent.
    if (count < 0 || f.count() != kFirstMask + kMaskFields * static_cast<std::size_t>(count)) {
        *error = LoadResourceText(kStrCountsDisagree);
        return false;
    }
    if (!ReadMasks(f, kFirstMask, count, &job.masks.masks)) {
        *error = LoadResourceText(kStrBadMaskCode);
        return false;
    }
    // These settings are set only after every record has been read; on a refusal they keep their
    // defaults.
    job.masks.on = f.number(kMasks) != 0;
    // Fields 85, 86 and 87 hold the first index, the last index and the selection code.
    job.masks.pages = spanAt(f, kMaskPages, kMaskPages + 1, kMaskPages + 2);
    job.masks.replace = f.number(kReplaceMasks) != 0;
    return true;
}

void readNumbers(const ArgumentFields& f, CompositeJob& job) {
    auto& n = job.numbers;
    n.on = isOne(f, kNumbers);
    n.firstNumber = f.number(kFirstNumber);
    n.pages = spanAt(f, kNumbersFirst, kNumbersLast, kNumbersSelection);
    n.odd = ReadPageNumberStyle(f, kOddStyle);
    n.even = ReadPageNumberStyle(f, kEvenStyle);
    n.oddFont = PageNumberFontName(f, kOddStyle);
    n.evenFont = PageNumberFontName(f, kEvenStyle);
    n.stampBlank = isOne(f, kNumberBlank);
}

void readHeaders(const ArgumentFields& f, CompositeJob& job) {
    auto& h = job.headers;
    h.on = f.number(kHeaders) != 0;
    h.pages = spanAt(f, kHeadersFirst, kHeadersLast, kHeadersSelection);
    // The offset is clamped before it is narrowed, so 3000000000 becomes 2147483647 rather than
    // wrapping.
    h.offset =
        static_cast<int32_t>(std::clamp<int64_t>(f.number(kHeaderOffset), INT32_MIN, INT32_MAX));
    h.header = ReadHeaderFooterBand(f, kHeaderBand);
    h.footer = ReadHeaderFooterBand(f, kFooterBand);
    // Presence is worked out from both bands together, and the same value is stored in each.
    h.header.presence = h.footer.presence = HeaderFooterPresence(h.header, h.footer);
    h.includeBlank = isOne(f, kHeadersBlank);
}

void readStamps(const ArgumentFields& f, CompositeJob& job) {
    auto& t = job.text;
    t.on = isOne(f, kText);
    t.style = ReadTextStampStyle(f, kTextStyle);
    t.tag = f.text(kTextTag);
    t.stampBlank = isOne(f, kTextBlank);
    t.pages = spanAt(f, kTextPages, kTextPages + 1, kTextPages + 2);
    t.behind = f.number(kTextBehind) != 0;

    auto& i = job.image;
    i.on = f.number(kImage) != 0;
    i.stamp = ReadImageStamp(f, kImageStamp);
    i.stamp.stampBlankPages = isOne(f, kImageBlank);
    i.stamp.behind = f.number(kImageBehind) != 0;
    i.pages = spanAt(f, kImagePages, kImagePages + 1, kImagePages + 2);

    // Equal layer values keep the text first; any difference puts the picture first.
    const int64_t textLayer = f.number(kTextBehind);
    // For example, layer values 1, 1, 1 keep text first, while 0, 1, 1 put the picture first.
    job.textFirst = textLayer == f.number(kImageBehind) && textLayer == f.number(kThirdLayer);
}

} // namespace

bool PageSpan::Picks(int64_t index) const {
    // A last of -1 sets no upper bound. With first 2 and last -1, index 1 is refused and index 5
    // goes on to the selection test.
    if (index < first || (last != -1 && index > last))
        return false;
    return PicksPageNumber(selection, index);
}

// On false the job may be partly filled, because the masks are read after every other setting.
bool ReadCompositeJob(const ArgumentFields& f, CompositeJob& job, const char** error) {
    job.path = f.text(kPath);
    job.includeBlankPages = isOne(f, kIncludeBlank);
    job.removeTags = removalTags(f);
    readNumbers(f, job);
    readHeaders(f, job);
    readStamps(f, job);
    // The refusal text is set only here, so every earlier setting has already been read.
    return readMasks(f, job, error);
}

} // namespace qbsupport
