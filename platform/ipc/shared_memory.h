// Named shared memory between processes of one user: POSIX shared memory objects,
// created with mode 0600 by the writer and mapped whole by readers. An object that
// belongs to another user is never opened.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zv::ipc {

class SharedMemory {
public:
    // Creates a new object `name` ("/name", no other '/') of `size` bytes, zero-filled,
    // mapped for reading and writing. Fails (errno in *error) when it exists already.
    // The creator removes the name when the object is destroyed.
    static std::unique_ptr<SharedMemory> Create(const std::string& name, std::size_t size,
                                                int* error = nullptr);
    // Opens an existing object for reading and writing and maps all of it. Fails with
    // EACCES when another user owns it, ENOENT when it does not exist.
    static std::unique_ptr<SharedMemory> Open(const std::string& name, int* error = nullptr);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    const std::string& Name() const { return m_name; }

private:
    SharedMemory() = default;
    static std::unique_ptr<SharedMemory> Wrap(const std::string& name, void* data, std::size_t size,
                                              bool owner);
    std::string m_name;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_owner = false;
};

} // namespace zv::ipc
