#include "commands/image_import.h"

#include "channel/arguments.h"
#include "host/host_services.h"
#include "host/host_setting.h"
#include "imaging/image_file_import.h"
#include "recognition/text_layer_languages.h"
#include "resources/string_table.h"

#include <cstdio>
#include <optional>
#include <string>

namespace qbsupport {

using namespace qbapi;

namespace {

// The text layer's languages: the call's optional third field when it has one, else the host
// owner's [Import] TextLayer setting, read now; "" for none. Nullopt for a value that is not
// a language list, with a text saying so.
std::optional<std::string> textLayerLanguages(const ArgumentFields& fields, ReplyBlock reply) {
    std::string given = fields.text(2);
    if (given.empty())
        given = HostSetting("Import", "TextLayer").value_or("");
    std::optional<std::string> languages = ParseTextLayerLanguages(given);
    if (!languages) {
        char text[kResourceTextSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, LoadResourceText(kStrTextLayerLanguages),
                      given.substr(0, kMaxLanguagesLength).c_str());
#pragma GCC diagnostic pop
        PutText(reply, text);
    }
    return languages;
}

} // namespace

// 2055: an image file imported page by page and saved as a new PDF file. An optional third
// field names text layer languages for this import ("eng+jpn", or "off"); callers that send
// two fields get what the host's settings say.
int32_t CmdImageToPdf(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    const char* imagePath = fields.text(0);
    const char* outputPath = fields.text(1);
    std::optional<std::string> languages = textLayerLanguages(fields, reply);
    if (!languages)
        return 0;
    OpenDocument doc(ImportImageFile(imagePath, *languages, reply));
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
