#include "group4_fields.h"
#include "tiff_layout.h"

#include <vector>

namespace plexi {

Group4Fields Group4FieldsOf(TIFF* tiff) {
    Group4Fields fields;
    fields.page = ReadTiffPageInfo(tiff);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fields.fillOrder);
    TIFFGetField(tiff, TIFFTAG_GROUP4OPTIONS, &fields.group4Options);
    fields.strips = TIFFNumberOfStrips(tiff);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (fields.strips > 0 && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts) {
        fields.stripOffset = offsets[0];
        fields.stripLength = counts[0];
    }
    return fields;
}

namespace {

// Far more than a scan's directory holds; a larger one is left to libtiff, which refuses some
// such as not likely to be a directory at all.
constexpr uint64_t kMaxEntries = 1024;

// One entry of a directory, its value field still in the file's byte order.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint64_t count;
    const uint8_t* value; // the value itself when it fits, else the offset of it
};

class DirectoryReader {
public:
    DirectoryReader(TIFF* tiff, const KeptFileView& file)
        : file_(file), bigTiff_(TIFFIsBigTIFF(tiff) != 0), layout_(DirectoryLayout::Of(bigTiff_)),
          bigEndian_(TIFFIsBigEndian(tiff) != 0) {}

    // The directory's entries; false when it cannot be read whole.
    bool Read(uint64_t offset) {
        uint8_t raw[8];
        if (!file_.ReadAt(offset, raw, layout_.countBytes))
            return false;
        uint64_t entries = number(raw, layout_.countBytes);
        if (entries == 0 || entries > kMaxEntries)
            return false;
        bytes_.resize(static_cast<size_t>(entries) * layout_.entryBytes);
        return file_.ReadAt(offset + layout_.countBytes, bytes_.data(), bytes_.size());
    }

    size_t size() const { return bytes_.size() / layout_.entryBytes; }

    Entry operator[](size_t i) const {
        const uint8_t* at = bytes_.data() + i * layout_.entryBytes;
        return Entry{static_cast<uint16_t>(number(at, 2)), static_cast<uint16_t>(number(at + 2, 2)),
                     number(at + 4, layout_.wordBytes), at + 4 + layout_.wordBytes};
    }

    // A field of one whole number of the usual types: SHORT, LONG, and LONG8 in a BigTIFF.
    std::optional<uint64_t> Whole(const Entry& entry) const {
        if (entry.count != 1)
            return std::nullopt;
        switch (entry.type) {
        case TIFF_SHORT:
            return number(entry.value, 2);
        case TIFF_LONG:
            return number(entry.value, 4);
        case TIFF_LONG8:
            return bigTiff_ ? std::optional<uint64_t>(number(entry.value, 8)) : std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // A RATIONAL field of one value, as libtiff gives it; nothing for a zero denominator.
    std::optional<float> Rational(const Entry& entry) const {
        if (entry.count != 1 || entry.type != TIFF_RATIONAL)
            return std::nullopt;
        uint8_t raw[8];
        const uint8_t* pair = entry.value;
        if (!bigTiff_) {
            if (!file_.ReadAt(number(entry.value, layout_.wordBytes), raw, sizeof raw))
                return std::nullopt;
            pair = raw;
        }
        uint64_t numerator = number(pair, 4), denominator = number(pair + 4, 4);
        if (denominator == 0)
            return std::nullopt;
        return static_cast<float>(static_cast<double>(numerator) /
                                  static_cast<double>(denominator));
    }

private:
    uint64_t number(const uint8_t* raw, size_t bytes) const {
        return NumberFromBytes(raw, bytes, bigEndian_);
    }

    const KeptFileView& file_;
    bool bigTiff_;
    DirectoryLayout layout_;
    bool bigEndian_;
    std::vector<uint8_t> bytes_;
};

// Each field the reader takes, once, and the largest value libtiff takes as it stands (none for
// the ratios); any other field is left as libtiff would leave it for these pages. The tile
// fields send the page to libtiff.
enum Field : unsigned {
    kWidth,
    kHeight,
    kBits,
    kCompression,
    kPhotometric,
    kFillOrder,
    kStripOffsets,
    kSamples,
    kRowsPerStrip,
    kStripByteCounts,
    kXResolution,
    kYResolution,
    kGroup4Options,
    kFieldCount
};
struct FieldInfo {
    uint16_t tag;
    uint64_t largest;
};
constexpr FieldInfo kFields[kFieldCount] = {{TIFFTAG_IMAGEWIDTH, UINT32_MAX},
                                            {TIFFTAG_IMAGELENGTH, UINT32_MAX},
                                            {TIFFTAG_BITSPERSAMPLE, UINT16_MAX},
                                            {TIFFTAG_COMPRESSION, UINT16_MAX},
                                            {TIFFTAG_PHOTOMETRIC, UINT16_MAX},
                                            {TIFFTAG_FILLORDER, UINT16_MAX},
                                            {TIFFTAG_STRIPOFFSETS, UINT64_MAX},
                                            {TIFFTAG_SAMPLESPERPIXEL, UINT16_MAX},
                                            {TIFFTAG_ROWSPERSTRIP, UINT32_MAX},
                                            {TIFFTAG_STRIPBYTECOUNTS, UINT64_MAX},
                                            {TIFFTAG_XRESOLUTION, 0},
                                            {TIFFTAG_YRESOLUTION, 0},
                                            {TIFFTAG_GROUP4OPTIONS, UINT32_MAX}};

std::optional<Field> fieldOf(uint16_t tag) {
    for (unsigned i = 0; i < kFieldCount; ++i)
        if (kFields[i].tag == tag)
            return static_cast<Field>(i);
    return std::nullopt;
}

bool isTileField(uint16_t tag) {
    return tag == TIFFTAG_TILEWIDTH || tag == TIFFTAG_TILELENGTH || tag == TIFFTAG_TILEOFFSETS ||
           tag == TIFFTAG_TILEBYTECOUNTS;
}

} // namespace

std::optional<Group4Fields> ReadGroup4Fields(TIFF* tiff, const KeptFileView& file,
                                             uint64_t offset) {
    DirectoryReader directory(tiff, file);
    if (!directory.Read(offset))
        return std::nullopt;
    std::optional<uint64_t> whole[kFieldCount];
    std::optional<float> ratio[kFieldCount]; // the resolutions
    for (size_t i = 0; i < directory.size(); ++i) {
        Entry entry = directory[i];
        if (isTileField(entry.tag))
            return std::nullopt;
        std::optional<Field> field = fieldOf(entry.tag);
        if (!field)
            continue;
        if (whole[*field] || ratio[*field])
            return std::nullopt; // named twice
        if (*field == kXResolution || *field == kYResolution)
            ratio[*field] = directory.Rational(entry);
        else if (std::optional<uint64_t> value = directory.Whole(entry);
                 value && *value <= kFields[*field].largest)
            whole[*field] = value;
        if (!whole[*field] && !ratio[*field])
            return std::nullopt; // not a plain value
    }
    // What libtiff would have to supply, estimate or mend is left to it.
    for (Field needed :
         {kWidth, kHeight, kCompression, kPhotometric, kStripOffsets, kStripByteCounts})
        if (!whole[needed])
            return std::nullopt;
    uint64_t height = *whole[kHeight];
    if (*whole[kWidth] == 0 || height == 0 || *whole[kStripOffsets] == 0 ||
        *whole[kStripByteCounts] == 0 || *whole[kCompression] != COMPRESSION_CCITTFAX4 ||
        whole[kRowsPerStrip].value_or(UINT32_MAX) < height || whole[kBits].value_or(1) != 1 ||
        whole[kSamples].value_or(1) != 1)
        return std::nullopt;
    Group4Fields fields;
    fields.page.width = static_cast<uint32_t>(*whole[kWidth]);
    fields.page.height = static_cast<uint32_t>(height);
    fields.page.bitsPerSample = 1;
    fields.page.samplesPerPixel = 1;
    fields.page.photometric = static_cast<uint16_t>(*whole[kPhotometric]);
    fields.page.compression = COMPRESSION_CCITTFAX4;
    fields.page.rowsPerStrip = fields.page.height;
    fields.page.xResolution = ratio[kXResolution].value_or(0.0f);
    fields.page.yResolution = ratio[kYResolution].value_or(0.0f);
    fields.fillOrder = static_cast<uint16_t>(whole[kFillOrder].value_or(FILLORDER_MSB2LSB));
    fields.group4Options = static_cast<uint32_t>(whole[kGroup4Options].value_or(0));
    fields.strips = 1;
    fields.stripOffset = *whole[kStripOffsets];
    fields.stripLength = *whole[kStripByteCounts];
    return fields;
}

} // namespace plexi
