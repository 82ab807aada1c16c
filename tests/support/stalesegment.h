#pragma once

// A System V shared-memory segment that nobody holds, left on the key that a shared-memory
// key's next key file will be given: what a killed process leaves behind once its key file is
// gone too (its temporary folder removed) and a later key file gets the freed inode, since the
// segment's key comes from that inode.

#include <QByteArray>
#include <QFile>
#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

#include <cerrno>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

class StaleSegmentOnReusedKey
{
public:
    // Stages the segment for the shared-memory key `key`; see isReady().
    explicit StaleSegmentOnReusedKey(const QString &key)
        : keyFile(QFile::encodeName(QSharedMemory(key).nativeKey())),
          // The lock guarding the segment keeps its own key file; made now, it leaves the
          // segment's key file as the next new file, the one that takes the freed inode.
          lockOfKey(key, 1)
    {
        if (!makeKeyFile()) {
            why = "cannot make the key file";
            return;
        }
        ipcKey = ::ftok(keyFile.constData(), 'Q');
        id = ::shmget(ipcKey, 4096, IPC_CREAT | IPC_EXCL | 0600);
        const int shmgetError = errno;
        ::unlink(keyFile.constData());
        if (id == -1) {
            why = shmgetError == EEXIST ? "another segment already uses the key" : "shmget failed";
            return;
        }
        // The next key file must reach the segment's key: the file system has to give the freed
        // inode straight back, as ext4 does.
        if (!makeKeyFile()) {
            why = "cannot make the key file again";
            return;
        }
        const key_t next = ::ftok(keyFile.constData(), 'Q');
        ::unlink(keyFile.constData());
        if (next != ipcKey) {
            why = "the file system did not give the freed inode back; the collision cannot be staged";
            return;
        }
        ready = true;
    }

    ~StaleSegmentOnReusedKey()
    {
        if (address)
            ::shmdt(address);
        // Only the segment made here, if nothing reaped it: created by this process, on its key,
        // held by nobody.
        shmid_ds state{};
        if (id != -1 && ::shmctl(id, IPC_STAT, &state) == 0 && state.shm_cpid == ::getpid() &&
            state.shm_perm.__key == ipcKey && state.shm_nattch == 0) {
            ::shmctl(id, IPC_RMID, nullptr);
            ::unlink(keyFile.constData());
        }
    }

    StaleSegmentOnReusedKey(const StaleSegmentOnReusedKey &) = delete;
    StaleSegmentOnReusedKey &operator=(const StaleSegmentOnReusedKey &) = delete;

    // The segment exists, the key file does not, and the next key file gets the segment's key.
    bool isReady() const { return ready; }
    const char *reason() const { return why.constData(); }

    bool exists() const
    {
        shmid_ds state{};
        return id != -1 && ::shmctl(id, IPC_STAT, &state) == 0;
    }

    // Whether the key file now there has the segment's key. Another file made on the machine
    // in the meantime can take the freed inode, and then the key file misses the segment.
    bool keyFileReachesIt() const { return ::ftok(keyFile.constData(), 'Q') == ipcKey; }

    // Holds the segment as a running process would.
    bool hold()
    {
        void *at = ::shmat(id, nullptr, SHM_RDONLY);
        if (at == reinterpret_cast<void *>(-1))
            return false;
        address = at;
        return true;
    }

private:
    bool makeKeyFile() const
    {
        const int fd = ::open(keyFile.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0640);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    QByteArray keyFile;
    QSystemSemaphore lockOfKey;
    key_t ipcKey = -1;
    int id = -1;
    void *address = nullptr;
    bool ready = false;
    QByteArray why;
};
