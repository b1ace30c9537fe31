// The files of the installation the update knows: where the installation is recorded, the files
// it must hold, the files the update removes and those it brings.
#pragma once

namespace qbupdate {

constexpr const char* kProductKey = "Software\\Korv\\SheetlineQuillboard";
constexpr const char* kInstallFolderValue = "InstallFolder";
constexpr const char* kReadme = "はじめにお読み下さい.txt";
constexpr const char* kProductProgram = "QB.exe";
// The product's process name, compared letter case aside.
constexpr const char* kProductProcess = "qb.exe";

// Checked in this order; every one must exist, be free and not hidden.
constexpr const char* kRequiredFiles[] = {
    "ユーザーズマニュアル.pdf",
    kReadme,
    kProductProgram,
    "QB.chm",
    "Plexi.dll",
    "slqSupport.dll",
    "kSupport.dll",
    "AcroPlugin/Plexi.dll",
    "AcroPlugin/Acrobat/4x/qbsupport.Api",
    "AcroPlugin/Acrobat/5x/qbsupport.Api",
};

// Deleted, when present, before anything is copied.
constexpr const char* kObsoleteFiles[] = {"picbind.dll", "kPdfCore.dll"};

struct CopyEntry {
    const char* file;  // relative to both the update folder and the installation folder
    bool createFolder; // the destination folder is created first
};

constexpr CopyEntry kCopyList[] = {
    {"ユーザーズマニュアル.pdf", false},
    {"AcroPlugin/Acrobat/6x/qbsupport.Api", true},
    {kReadme, false},
    {"QB.chm", false},
    {"Plexi.dll", false},
    {"AcroPlugin/Plexi.dll", true},
    {"AcroPlugin/Acrobat/4x/qbsupport.Api", true},
    {"AcroPlugin/Acrobat/5x/qbsupport.Api", true},
};

} // namespace qbupdate
