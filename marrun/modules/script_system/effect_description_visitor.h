// What effects say they will do: while an effect tree describes itself it calls a visitor, and the recording
// visitor keeps the calls as a flat list of lines with block markers and each line's localisation values, for the
// game to render.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_fixed_point.h"
#include "qel_localize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Pointers given to the visitor are the caller's and only recorded; absent texts are null.
class CEffectDescriptionVisitorInterface
{
public:
    virtual ~CEffectDescriptionVisitorInterface() = default;
    virtual void AddLine(const void* first, const void* second, const void* third, const void* data, const char* key,
                         const char* secondText) = 0;
    virtual void AddLineVariant(const void* first, const void* second, const void* third, const void* data,
                                const char* key, const char* secondText) = 0;
    virtual void OpenBlock(const void* object, uint8_t value, const char* key) = 0;
    virtual void OpenBlockVariant(const void* object, uint8_t value, const char* key) = 0;
    virtual void CloseBlock() = 0;
    virtual void CloseBlockVariant() = 0;
    virtual void AddMarker(const void* object) = 0;
    virtual int32_t GetLineCount() const = 0;
    virtual int32_t GetMode() const = 0;
    virtual void RemoveLastLine() = 0;
    // Values of the last line.
    virtual void AddIntValue(const char* name, int32_t value) = 0;
    virtual void AddFixedPointValue(const char* name, CFixedPoint value) = 0;
    virtual void AddTextValue(const char* name, const std::string& text) = 0;
};

// Records nothing; the variants go to the plain operations.
class CDummyEffectDescriptionVisitor : public CEffectDescriptionVisitorInterface
{
public:
    // The mode is that of the visitor the dummy stands in for.
    explicit CDummyEffectDescriptionVisitor(int32_t mode = 0) : m_Mode(mode) {}

    void AddLine(const void*, const void*, const void*, const void*, const char*, const char*) override {}
    void AddLineVariant(const void* first, const void* second, const void* third, const void* data, const char* key,
                        const char* secondText) override
    {
        AddLine(first, second, third, data, key, secondText);
    }
    void OpenBlock(const void*, uint8_t, const char*) override {}
    void OpenBlockVariant(const void* object, uint8_t value, const char* key) override
    {
        OpenBlock(object, value, key);
    }
    void CloseBlock() override {}
    void CloseBlockVariant() override { CloseBlock(); }
    void AddMarker(const void*) override {}
    int32_t GetLineCount() const override { return 0; }
    int32_t GetMode() const override { return m_Mode; }
    void RemoveLastLine() override {}
    void AddIntValue(const char*, int32_t) override {}
    void AddFixedPointValue(const char*, CFixedPoint) override {}
    void AddTextValue(const char*, const std::string&) override {}

private:
    int32_t m_Mode;
};

// One recorded line.
struct SEffectDescriptionData
{
    const void* m_Objects[3] = {nullptr, nullptr, nullptr};
    std::string m_Key;
    std::string m_SecondText;
    const void* m_Data = nullptr;
    // Made by the first value added.
    std::unique_ptr<std::vector<CQelDataLocalizeKeyValuePair>> m_Values;
    bool m_BlockStart = false;
    bool m_BlockEnd = false;
    uint8_t m_BlockValue = 0;
    bool m_Marker = false;
    // Set by the variant operations of blocks and of lines; what they mean is the renderer's.
    bool m_BlockVariant = false;
    bool m_LineVariant = false;
};

struct SEffectDescriptionDataListStackItem
{
    const void* m_Object = nullptr;
    uint8_t m_Value = 0;
};

class CMarrunEffectDescriptionVisitor : public CEffectDescriptionVisitorInterface
{
public:
    explicit CMarrunEffectDescriptionVisitor(int32_t mode) : m_Mode(mode) {}
    CMarrunEffectDescriptionVisitor(const CMarrunEffectDescriptionVisitor&) = delete;
    CMarrunEffectDescriptionVisitor& operator=(const CMarrunEffectDescriptionVisitor&) = delete;

    void AddLine(const void* first, const void* second, const void* third, const void* data, const char* key,
                 const char* secondText) override;
    void AddLineVariant(const void* first, const void* second, const void* third, const void* data, const char* key,
                        const char* secondText) override;
    void OpenBlock(const void* object, uint8_t value, const char* key) override;
    void OpenBlockVariant(const void* object, uint8_t value, const char* key) override;
    // A close without an open block is recorded all the same.
    void CloseBlock() override;
    void CloseBlockVariant() override;
    void AddMarker(const void* object) override;
    int32_t GetLineCount() const override { return m_Lines.GetSize(); }
    int32_t GetMode() const override { return m_Mode; }
    void RemoveLastLine() override;
    // Before any line there is nothing to add to: logged and ignored.
    void AddIntValue(const char* name, int32_t value) override;
    void AddFixedPointValue(const char* name, CFixedPoint value) override;
    void AddTextValue(const char* name, const std::string& text) override;

    const CQelArray<SEffectDescriptionData>& GetLines() const { return m_Lines; }
    const CQelArray<SEffectDescriptionDataListStackItem>& GetOpenBlocks() const { return m_OpenBlocks; }

private:
    SEffectDescriptionData& AppendLine();
    void AddValue(const char* operation, const char* name, CQelDataLocalizeKeyValuePair&& pair);

    CQelArray<SEffectDescriptionData> m_Lines;
    // Room for 8 open blocks in place.
    CQelInlineBufArray<SEffectDescriptionDataListStackItem, 8> m_OpenBlocks;
    int32_t m_Mode;
};
