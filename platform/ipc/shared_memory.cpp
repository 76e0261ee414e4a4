/*
 * Creates or opens a POSIX shared memory object, maps it whole and hands it out in a SharedMemory
 * that unmaps it when destroyed. Create and Open both end in Wrap, whose owner flag decides who
 * removes the name. The descriptor is closed right after mmap, since a mapping stays valid without
 * it. Failures return null with an errno value through the optional error pointer; success writes
 * 0.
 */
#include "platform/ipc/shared_memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::ipc {
namespace {

bool IsValidName(const std::string& name) {
    // From 2 to 249 characters, the slash included: "/a" passes, "/" does not.
    return name.size() > 1 && name.size() < 250 && name[0] == '/' &&
           name.find('/', 1) == std::string::npos && name.find('\0') == std::string::npos;
}

void SetError(int* error, int value) {
    if (error)
        *error = value;
}

} // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, std::size_t size,
                                                   int* error) {
    if (!IsValidName(name) || size == 0) {
        SetError(error, EINVAL);
        return nullptr;
    }
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, errno);
        return nullptr;
    }
    // The mode is given again without the umask's say: the status of a job is the user's.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0) {
        // Saved first, as close and shm_unlink may overwrite errno. The name is removed too, or
        // the next Create of it would fail with EEXIST.
        const int e = errno;
        close(fd);
        shm_unlink(name.c_str());
        SetError(error, e);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int e = errno;
    close(fd);
    if (data == MAP_FAILED) {
        shm_unlink(name.c_str());
        SetError(error, e);
        return nullptr;
    }
    SetError(error, 0);
    return Wrap(name, data, size, true);
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, int* error) {
    if (!IsValidName(name)) {
        SetError(error, EINVAL);
        return nullptr;
    }
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        SetError(error, EACCES);
        return nullptr;
    }
    // Create makes the object first and sizes it afterwards, so an Open in between sees size 0 and
    // gets EINVAL.
    if (st.st_size <= 0) {
        close(fd);
        SetError(error, EINVAL);
        return nullptr;
    }
    const std::size_t size = std::size_t(st.st_size);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int e = errno;
    close(fd);
    if (data == MAP_FAILED) {
        SetError(error, e);
        return nullptr;
    }
    SetError(error, 0);
    return Wrap(name, data, size, false);
}

std::unique_ptr<SharedMemory> SharedMemory::Wrap(const std::string& name, void* data,
                                                 std::size_t size, bool owner) {
    std::unique_ptr<SharedMemory> m(new SharedMemory);
    m->m_name = name;
    m->m_data = data;
    m->m_size = size;
    m->m_owner = owner;
    return m;
}

SharedMemory::~SharedMemory() {
    if (m_data)
        munmap(m_data, m_size);
    // Removing the name leaves existing mappings usable; the memory is freed once nothing maps it
    // or holds it open.
    if (m_owner)
        shm_unlink(m_name.c_str());
}

} // namespace zv::ipc
