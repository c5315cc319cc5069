#pragma once
// Move-only owners of the libcdio and paranoia handles.
#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <string>
#include <utility>

template <typename T, void (*Free)(T*)> class TCHandle {
public:
    TCHandle() = default;
    explicit TCHandle(T* handle) : m_handle(handle) {}
    ~TCHandle() { Reset(); }
    TCHandle(const TCHandle&) = delete;
    TCHandle& operator=(const TCHandle&) = delete;
    TCHandle(TCHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    TCHandle& operator=(TCHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    T* Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset() {
        if (m_handle)
            Free(std::exchange(m_handle, nullptr));
    }

private:
    T* m_handle = nullptr;
};

namespace cdiodetail {
inline void DestroyCdio(CdIo_t* p) {
    cdio_destroy(p);
}
// The drive record borrows the libcdio handle, which has an owner of its own.
inline void CloseDrive(cdrom_drive_t* d) {
    cdio_cddap_close_no_free_cdio(d);
}
inline void FreeParanoia(cdrom_paranoia_t* p) {
    cdio_paranoia_free(p);
}
} // namespace cdiodetail

using TCdioHandle = TCHandle<CdIo_t, cdiodetail::DestroyCdio>;
using TCddaDrive = TCHandle<cdrom_drive_t, cdiodetail::CloseDrive>;
using TParanoiaHandle = TCHandle<cdrom_paranoia_t, cdiodetail::FreeParanoia>;

// Opens a device or a disc image (.cue, .toc, .nrg) through libcdio.
TCdioHandle OpenCdio(const std::string& device);
