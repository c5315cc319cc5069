#pragma once
// An extractor that hands every call to another one; a test overrides the
// calls it wants to change (a slow or failing drive over an image).
#include "cdaccess/cdextractor.h"

#include <memory>
#include <utility>

class TForwardingExtractor : public ICdExtractor {
public:
    explicit TForwardingExtractor(std::unique_ptr<ICdExtractor> inner)
        : m_inner(std::move(inner)) {}
    bool Ready() const override { return m_inner->Ready(); }
    bool IsMediaLoaded() override { return m_inner->IsMediaLoaded(); }
    int ReadToc() override { return m_inner->ReadToc(); }
    int NumTocEntries() override { return m_inner->NumTocEntries(); }
    TExtractTocEntry GetTocEntry(int index) override { return m_inner->GetTocEntry(index); }
    std::int32_t LastSessionStart() override { return m_inner->LastSessionStart(); }
    void StopPlayTrack() override { m_inner->StopPlayTrack(); }
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        return m_inner->OpenRipper(bufferSize, first, last);
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        return m_inner->RipChunk(buffer, bytes);
    }
    int PercentCompleted() override { return m_inner->PercentCompleted(); }
    void CloseRipper() override { m_inner->CloseRipper(); }
    long JitterErrors() const override { return m_inner->JitterErrors(); }
    long ReadErrors() const override { return m_inner->ReadErrors(); }
    bool IsImage() const override { return m_inner->IsImage(); }
    bool Eject() override { return m_inner->Eject(); }

private:
    std::unique_ptr<ICdExtractor> m_inner;
};
