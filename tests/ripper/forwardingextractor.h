#pragma once
// An extractor that hands every call to another one; a test overrides the
// calls it wants to change (a slow or failing drive over an image). It
// stands for a drive unless made as an image: a drive is no image, has no
// sheet or files and refuses nothing, whatever the extractor under it is.
// The disc's extras are handed on either way.
#include "cdaccess/cdextractor.h"

#include <memory>
#include <utility>

class TForwardingExtractor : public ICdExtractor {
public:
    explicit TForwardingExtractor(std::unique_ptr<ICdExtractor> inner, bool image = false)
        : m_inner(std::move(inner)), m_image(image) {}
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
    bool IsImage() const override { return m_image && m_inner->IsImage(); }
    bool Eject() override { return m_inner->Eject(); }
    TDiscExtras Extras() override { return m_inner->Extras(); }
    TImageError Refusal() const override { return m_image ? m_inner->Refusal() : TImageError{}; }
    std::string SheetPath() const override {
        return m_image ? m_inner->SheetPath() : std::string();
    }
    std::vector<std::string> ImageFiles() const override {
        return m_image ? m_inner->ImageFiles() : std::vector<std::string>();
    }

private:
    std::unique_ptr<ICdExtractor> m_inner;
    bool m_image;
};
