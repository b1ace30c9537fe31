#include "commands/image_import.h"

#include "channel/arguments.h"
#include "host/host_services.h"
#include "imaging/image_file_import.h"

namespace qbsupport {

using namespace qbapi;

// 2055: an image file imported page by page and saved as a new PDF file.
int32_t CmdImageToPdf(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* imagePath = fields.text(0);
    const char* outputPath = fields.text(1);
    OpenDocument doc(ImportImageFile(imagePath, reply));
    if (!doc)
        return 0;
    ErrorCode code = guarded([&] {
        HostPath target(outputPath);
        PDDocSaveParams params{};
        params.size = sizeof params;
        params.saveFlags = kSaveFull | kSaveLinearized | kSaveBinaryOK | kSaveCollectGarbage;
        params.newPath = target.get();
        params.fileSys = nullptr;
        params.major = 1;
        params.minor = 4;
        Host().model->docSaveWithParams(doc.get(), &params);
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data, reply.size);
        return 0;
    }
    doc.Close();
    return 1;
}

} // namespace qbsupport
