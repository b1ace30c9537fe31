// The list of running processes (unit EnumProc).
#pragma once

#include "framework.h"

namespace qbupdate {

class TEnumProcesses : public TComponent {
public:
    // Lower-case image names of the running processes: program paths, and the command names
    // under which programs of a compatibility layer run.
    TStringList Processes;

    // Clears Processes and lists the processes anew; raises Exception when the system's process
    // table cannot be read.
    void Refresh();

protected:
    // This platform's enumeration: /proc.
    virtual void EnumProcFs();
};

} // namespace qbupdate
