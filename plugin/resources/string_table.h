// The plug-in's string table (English and Japanese) and the one routine that reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbsupport {

enum StringId : uint32_t {
    kStrDisplayName = 1,
    kStrWindowFailed = 2,
    kStrAboutMenuTitle = 3, // "%s" stands for the display name
    kStrReturnToApp = 4,
    kStrAlternateFont = 5,
    kStrDefaultFont = 6,
    kStrCreator = 7, // two "%s": major and minor version
    kStrMajorVersion = 8,
    kStrMinorVersion = 9,
    kStrLanguageCode = 10,
    kStrFontType = 11,
    kStrJapaneseCMap = 12,
    kStrReplyTooLarge = 13,
    kStrReplyNeedsBytes = 14, // two "%zu": the bytes needed, the bytes the area leaves
    kStrRelativePath = 15,
    kStrOutputIsInput = 16,
    kStrImagePageFailed = 17, // "%d": the page, counted from 1
    kStrFontNameTooLong = 18,
    kStrCountsDisagree = 19,
    kStrBadPageScript = 20,
    kStrPagesDisagree = 21,
    kStrTextLayerLanguages = 22, // "%s": the languages as given
    kStrTextLayerEngine = 23,    // "%s": the languages
    // The picture stamp; "%s" is the picture's path, "%lld" a number the text names.
    kStrPictureCannotOpen = 190,
    kStrPictureDamaged = 191,
    kStrPictureTooLarge = 192, // "%s", "%lld": the pixels
    kStrPictureNotBmp = 193,
    kStrPictureHeader = 194,      // "%s", "%lld": the header size
    kStrPictureDepth = 195,       // "%s", "%lld": the bits per pixel
    kStrPictureCompression = 196, // "%s", "%lld": the compression code
    kStrPictureLayout = 197,      // "%d": the layout
    kStrPictureCanvas = 198,      // "%s", two "%lld": width and height
    kStrPictureMemory = 199,
    kStrNothingStamped = 200,
    kStrBadMaskCode = 201,
    kStrNoPages = 202,
    kStrNoMasks = 203,
};

constexpr std::size_t kResourceTextSize = 512;

// Reads the text of `id` in the user's language, in the host code page, into one shared buffer
// of 512 bytes and returns it; a missing id reads as empty. The next call overwrites the buffer.
const char* LoadResourceText(uint32_t id);

} // namespace qbsupport
