#pragma once

// A full disk for the test process alone: RLIMIT_FSIZE caps how far any file may grow, and with
// SIGXFSZ ignored a write past the cap fails with EFBIG instead of ending the process. Files
// that already exist keep their size; only writing beyond the cap fails.

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

namespace qm::test {

inline constexpr bool CAN_LIMIT_FILE_SIZE = true;

class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const noexcept { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

}  // namespace qm::test

#else

namespace qm::test {

inline constexpr bool CAN_LIMIT_FILE_SIZE = false;

class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long) {}
    bool ok() const noexcept { return false; }
};

}  // namespace qm::test

#endif
