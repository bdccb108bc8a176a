#pragma once
// A folder that takes no new file while the files in it stay writable: its write permission is taken away,
// and a process that should feel it gives up the privilege to override file permissions (tests may run as
// root, which no permission stops).

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Called in the child process that writes: file permissions apply to it from now on.
inline bool GiveUpPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Gives up that privilege in this process for its lifetime (it stays permitted and comes back after).
class PermissionOverrideGivenUp {
public:
    PermissionOverrideGivenUp() {
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        saved_ = ::syscall(SYS_capget, &header_, before_) == 0;
        GiveUpPermissionOverride();
    }
    ~PermissionOverrideGivenUp() {
        if (saved_) ::syscall(SYS_capset, &header_, before_);
    }
    PermissionOverrideGivenUp(const PermissionOverrideGivenUp&) = delete;
    PermissionOverrideGivenUp& operator=(const PermissionOverrideGivenUp&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct before_[2]{};
    bool saved_ = false;
};

// Takes the folder's write permission away for its lifetime.
class FolderRefusingFiles {
public:
    explicit FolderRefusingFiles(const QString& folder) : path_(QFile::encodeName(folder)) {
        struct stat st {};
        ::stat(path_.constData(), &st);
        mode_ = st.st_mode & 07777;
        ::chmod(path_.constData(), mode_ & ~0222);
    }
    ~FolderRefusingFiles() { ::chmod(path_.constData(), mode_); }
    FolderRefusingFiles(const FolderRefusingFiles&) = delete;
    FolderRefusingFiles& operator=(const FolderRefusingFiles&) = delete;

private:
    QByteArray path_;
    mode_t mode_ = 0;
};
