// Rotation and page boxes.
#pragma once

#include "model/document.h"

namespace qbhost {

qbapi::ASInt32 GetRotate(qbapi::PDPage page);
// Multiples of 90 (negative too) are stored as 0..270; anything else raises kBadRotation.
void SetRotate(qbapi::PDPage page, qbapi::ASInt32 degrees);
// Boxes in 16.16 points, top >= bottom; the crop box falls back to the media box.
void GetMediaBox(qbapi::PDPage page, qbapi::ASFixedRect* box);
void GetCropBox(qbapi::PDPage page, qbapi::ASFixedRect* box);
void SetMediaBox(qbapi::PDPage page, qbapi::ASFixedRect box);
void SetCropBox(qbapi::PDPage page, qbapi::ASFixedRect box);
void NotifyContentsDidChange(qbapi::PDPage page);

} // namespace qbhost
