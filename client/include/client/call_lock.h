// There is one call area per runtime dir, so callers take turns: each holds an exclusive lock
// on <runtime dir>/qbcall.lock for the whole of its call. The kernel drops the lock of a caller
// that dies.
#pragma once

#include <string>

namespace qbclient {

class CallLock {
public:
    CallLock() = default;
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;
    ~CallLock() { Release(); }

    // Waits for the lock (`wait`), or gives up at once when another caller holds it.
    bool Acquire(const std::string& runtimeDir, bool wait, std::string* error);
    void Release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace qbclient
