// The updater's only form: the whole update runs while it is first shown.
#pragma once

#include "framework.h"

#include <functional>
#include <string>

namespace qbupdate {

// Where the updater finds things; the defaults are the registry file in use and the folder of
// the program itself. Tests point them at fake installations.
struct UpdateSettings {
    std::string registryPath;
    std::string updateFolder; // ends with "/"
    // The shell's "open" action for the read-me file.
    std::function<void(const std::string&)> openDocument;

    static UpdateSettings Defaults();
};

class TForm1 : public TForm {
public:
    TForm1(TApplication& application, UpdateSettings settings);

    void FormCreate() override;
    void FormShow() override;

private:
    bool runUpdate(); // false after a message that ends the run
    bool copyStep(const std::string& installFolder);
    void message(uint32_t id);

    TApplication& application_;
    UpdateSettings settings_;
    std::string readmePath_;
};

} // namespace qbupdate
