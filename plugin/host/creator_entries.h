// The "Creator" and "Producer" entries the plug-in writes into the documents it makes.
#pragma once

#include "pdfhost/api/types.h"

#include <string>

namespace qbsupport {

// "Creator" is creatorFormat with its two "%s" replaced by major and minor, "Producer" is
// "qbsupport.api - <major>.<minor>"; each is cut to what a 100-byte buffer holds and stored as
// plain bytes. Raises the host's error.
void SetCreatorAndProducer(qbapi::PDDoc doc, const std::string& creatorFormat,
                           const std::string& major, const std::string& minor);

} // namespace qbsupport
